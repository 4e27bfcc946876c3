// A phone paired from the window: the real main window over a coordinator on fakes, with its own services,
// so its first showing starts the real server (on a free port) and the outputs. Pairing is opened with the
// pairing panel's button, the phone reads the code off the panel, pairs over a socket and plays a song.

#include "Networking/RurireServer.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Settings/PairingPanel.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Shell/RurireWindowServices.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

using Op = ScriptableProToolsClient::Operation;

// Keeps the main window and the server's port for the requests a test sends. The port stays 0
// until the test has seen the server running and stored it, so post() must not be called before
// that.
class WindowPairingTest : public CoordinatorFixture
{
protected:
    // The port and thread settings come before build(), and the window last, since it works on the
    // state that build() sets up.
    void SetUp() override
    {
        httpPort = 0;
        useWorkerThread = true;
        build();
        window = std::make_unique<MainWindowView>(state(), nullptr, nullptr);
        window->resize(1100, 760);
        window->show();
    }

    // Destroys the window while the fixture's state, which it was given by reference, still
    // exists.
    void TearDown() override { window.reset(); }

    // Searches the whole window at any depth. The result is null while no such widget exists, so
    // callers check it first.
    template <typename T> T* child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }

    // Without a token no Authorization header is sent, as in the pairing request, which comes
    // before there is one.
    HTTPReply post(const char* path, const QByteArray& body, const QByteArray& token = {})
    {
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        if (!token.isEmpty())
            headers.emplace_back("Authorization", "Bearer " + token);
        return exchange(port, requestBytes(QStringLiteral("POST"), QLatin1String(path), body, headers));
    }

    std::unique_ptr<MainWindowView> window;
    quint16 port = 0;
};

} // namespace

TEST_F(WindowPairingTest, APhonePairsWithTheCodeThePanelShowsAndTriggersASong)
{
    // The wait runs the event loop, which lets the server's start go on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().httpServerStatus().startsWith("Running"); }, 5000))
        << state().httpServerStatus().toStdString();
    // httpPort was 0, so the real port has to be asked of the running server.
    port = state().rurireServer()->port();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().midiStatus() == MidiRunState::active; }, 5000))
        << rurire::midiRunStateText(state().midiStatus()).toStdString();

    // The button counts as visible only once its tab is selected.
    window->selectTab(RurireMainTab::settings);
    auto* enable = child<TaviButton>("pairing.enable");
    ASSERT_TRUE(enable);
    ASSERT_TRUE(enable->isVisible());
    QTest::mouseClick(enable, Qt::LeftButton);
    rurire::finishEventLoopPasses();
    ASSERT_TRUE(state().pairing().isPairingEnabled());

    auto* codeLabel = child<LineLimitedLabel>("pairing.code");
    ASSERT_TRUE(codeLabel);
    ASSERT_TRUE(codeLabel->isVisible());
    const QString code = codeLabel->text();
    // The code goes into the JSON below unescaped, which six plain digits allow.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code).hasMatch()) << code.toStdString();

    const HTTPReply paired = post("/api/pair",
        R"j({"pairingCode":")j" + code.toUtf8()
            + R"j(","clientDeviceId":"phone-1","deviceName":"Stage Phone"})j");
    ASSERT_EQ(paired.status, 200) << paired.body.constData();
    const QByteArray token = paired.json().value(QStringLiteral("token")).toString().toUtf8();
    ASSERT_FALSE(token.isEmpty());
    // The panel lists the phone that has just paired.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up anew on each pass, because the label may not exist yet.
            const auto* name = child<LineLimitedLabel>("pairing.device.name");
            return name && name->fullText() == QStringLiteral("Stage Phone");
        },
        2000));

    const HTTPReply synced = post("/api/song-library-sync",
        R"j({"songs":[{"songId":"s1","title":"Intro","memoryLocation":3,)j"
        R"j("midi":{"enabled":true,"note":60,"channel":2,"velocity":100,"durationMs":20}}]})j",
        token);
    ASSERT_EQ(synced.status, 200) << synced.body.constData();

    const auto cues = [&] {
        const std::vector<Op> operations = client->operations();
        return std::count(operations.begin(), operations.end(), Op::cue);
    };
    // Counts taken before the trigger, so that cues and messages from the start do not count.
    const auto cuesBefore = cues();
    const QStringList sentBefore = midiBackend->sent();
    const HTTPReply triggered = post("/api/song-trigger", R"j({"songId":"s1"})j", token);
    EXPECT_EQ(triggered.status, 200) << triggered.body.constData();
    EXPECT_EQ(triggered.json().value(QStringLiteral("songTitle")).toString(), QStringLiteral("Intro"));
    EXPECT_EQ(cues(), cuesBefore + 1);
    const QStringList sent = midiBackend->sent();
    // Exactly one new message, which also keeps last() off an empty list.
    ASSERT_EQ(sent.size(), sentBefore.size() + 1);
    // 91 is a note-on for channel 2 (channels count from 0 on the wire), 3C is note 60 and 64 is
    // velocity 100.
    EXPECT_EQ(sent.last(), QStringLiteral("91 3C 64"));
    // The synced duration is 20 ms, so moving the scheduler on by 20 brings the note-off, 81, for
    // the same note.
    midiScheduler->advance(20);
    EXPECT_EQ(midiBackend->sent().last(), QStringLiteral("81 3C 00"));
}
