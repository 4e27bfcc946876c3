// What the phone's health polls say in lastError while errors come and go: the real server, routes and
// coordinator, with Pro Tools work held by the manual executor so that each poll's status refresh comes back
// before the next poll. An error that stands is never wiped by a poll, a refresh or a retried MIDI start.

#include "Networking/RurireServer.h"
#include "support/CoordinatorFixture.h"
#include "support/HeadPolicies.h"
#include "support/RecordingRequestHandler.h"
#include "support/RemoteBridge.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonValue>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Op = ScriptableProToolsClient::Operation;

const QString midiDown = QStringLiteral("Could not start Tavi Doruri MIDI.");
const QString oneWaiting = QStringLiteral("Pro Tools is not answering; 1 request is waiting.");
// What a paired phone's sync may hold here: a refused sync need not be the real limit's size.
constexpr qsizetype pairedSyncLimit = 300'000;

// One bridge through a case: its harness, its port (none while another holds it), the phone's token, and a
// request still waiting for its answer.
struct Bridge
{
    CoordinatorHarness harness;
    quint16 port = 0;
    QByteArray token;
    std::unique_ptr<SocketClient> waiting;
    QString refusedSync; // the lastError of the refused sync, once sent

    RurireState& state() { return harness.state(); }

    HTTPReply send(const char* method, const char* path, const QByteArray& body = {})
    {
        return exchange(port, rurire::phoneRequest(method, path, body, token));
    }
    // A cue that waits for Pro Tools, answered once the work is let go.
    void cueAndWait(int location)
    {
        waiting = std::make_unique<SocketClient>(port);
        ASSERT_TRUE(waiting->send(rurire::phoneRequest(
            "POST", "/api/cue", R"({"memoryLocation":)" + QByteArray::number(location) + "}", token)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.executor->pending() > 0; }, 5000));
    }
    // A cue that waits until Pro Tools counts as not answering.
    void cueUntilTheNotice()
    {
        cueAndWait(3);
        (void)QTest::qWaitFor([&] { return state().lastError() == oneWaiting; }, 2000);
    }
    // Lets every job run and reads the waiting request's answer.
    void letProToolsWork()
    {
        harness.executor->runAll();
        if (waiting) {
            EXPECT_EQ(parseReply(waiting->readUntilClosed()).status, 200);
        }
        waiting.reset();
    }

    // What the phone's health says in lastError. Each poll comes a second after the one before, so its
    // status refresh is due again; the refresh it starts comes back before the next poll. Without a server
    // (its port is another's) the same route runs on the coordinator.
    std::optional<QString> poll()
    {
        harness.now = harness.now.addMSecs(1100);
        const std::size_t queued = harness.executor->pending();
        std::optional<QString> lastError;
        if (state().rurireServer()) {
            const HTTPReply reply = exchange(port, requestBytes("GET", "/api/health"));
            EXPECT_EQ(reply.status, 200);
            const QJsonValue shown = reply.json().value(QLatin1String("lastError"));
            if (shown.isString())
                lastError = shown.toString();
        } else {
            lastError = state().healthFromAPI().lastError;
            state().refreshProToolsStatusForHealth();
        }
        // Only the refresh it may have started: a cue that waits stays waiting.
        if (harness.executor->pending() > queued)
            harness.executor->runAll();
        return lastError;
    }
};

struct Stage
{
    std::string name;
    std::function<void(Bridge&)> act;
    // What lastError says at once and after two more polls; a function of the bridge where the text holds
    // something only the case knows.
    std::function<std::optional<QString>(Bridge&)> shown;
};

std::function<std::optional<QString>(Bridge&)> text(std::optional<QString> expected)
{
    return [expected](Bridge&) { return expected; };
}

struct StandingCase
{
    std::string name;
    bool proToolsEnabled = true;
    bool midiEnabled = true;
    bool defaultSwitches = false; // none stored: both on
    bool midiServerMissing = false;
    bool pairPhone = true; // a pairing is a command that goes through
    std::function<void(Bridge&)> prepare = {}; // before the bridge is built
    std::vector<Stage> stages;
};

void sendRefusedSync(Bridge& b)
{
    const QByteArray body
        = R"({"type":"song_library_sync","songs":[)" + QByteArray(pairedSyncLimit + 100000, ' ') + "]}";
    b.refusedSync = QStringLiteral("A sync from the phone was refused: ") + QString::number(body.size())
        + QStringLiteral(" bytes is more than the bridge accepts.");
    SocketClient sync(b.port);
    std::thread sender([&] {
        sync.sendInWifiPieces(rurire::phoneRequest("POST", "/api/song-library-sync", body, b.token));
    });
    const HTTPReply reply = parseReply(sync.readUntilClosed());
    sender.join();
    EXPECT_EQ(reply.status, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.state().lastError() == b.refusedSync; }, 5000));
}

// The window's start: the server, then the connect that follows 0.8 s later and its result; and the phone's
// pairing.
void startAsTheWindowDoes(Bridge& b, bool pairPhone)
{
    b.state().serverHost().startHTTPServer();
    if (b.state().rurireServer()) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return b.state().httpServerStatus().startsWith("Running"); }, 5000));
        b.port = b.state().rurireServer()->port();
    }
    b.state().connect();
    b.harness.executor->runAll();
    if (pairPhone && b.port) {
        const std::optional<QByteArray> token = rurire::pairOverHTTP(b.harness, b.port);
        ASSERT_TRUE(token);
        b.token = *token;
    }
}

std::vector<StandingCase> standingCases()
{
    return {
        {.name = "a paired-devices file unreadable at start",
            .pairPhone = false,
            .prepare =
                [](Bridge& b) {
                    QFile file(b.harness.dataPath("paired-devices.json"));
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(R"([{"deviceId":"A","deviceName":)");
                },
            .stages = {{"after the connect", [](Bridge&) {},
                text(QStringLiteral("Could not read paired devices."))}}},
        {.name = "a refused sync",
            .stages
            = {{"after the sync", sendRefusedSync, [](Bridge& b) { return std::optional(b.refusedSync); }}}},
        {.name = "the port in use, with the default switches",
            .defaultSwitches = true,
            .pairPhone = false,
            .stages = {{"3 s after start", [](Bridge&) {},
                [](Bridge& b) {
                    return std::optional(
                        QStringLiteral("Another copy of Tavi Rera Doruri is already using port ")
                        + QString::number(b.harness.httpPort) + QLatin1Char('.'));
                }}}},
        {.name = "the notice over a failed MIDI start",
            .midiServerMissing = true,
            .stages = {{"before", [](Bridge&) {}, text(midiDown)},
                {"while a cue waits", [](Bridge& b) { b.cueUntilTheNotice(); }, text(oneWaiting)},
                {"once it is answered", [](Bridge& b) { b.letProToolsWork(); }, text(midiDown)}}},
        {.name = "a MIDI note during the notice",
            .stages = {{"while a cue waits", [](Bridge& b) { b.cueUntilTheNotice(); }, text(oneWaiting)},
                {"after a MIDI note",
                    [](Bridge& b) {
                        EXPECT_EQ(b.send("POST", "/api/midi-note-trigger",
                                       R"({"note":60,"channel":1,"velocity":100,"durationMs":50})")
                                      .status,
                            200);
                    },
                    text(oneWaiting)},
                {"once the cue is answered", [](Bridge& b) { b.letProToolsWork(); }, text(std::nullopt)}}},
        {.name = "the MIDI start retried without a MIDI server after a refused sync",
            .midiServerMissing = true,
            .stages
            = {{"after the sync", sendRefusedSync, [](Bridge& b) { return std::optional(b.refusedSync); }},
                {"after a command goes through",
                    [](Bridge& b) { EXPECT_EQ(b.send("POST", "/api/arm").status, 200); }, text(midiDown)}}},
        {.name = "a failed cue, then a refresh that goes through, then a cue that goes through",
            .stages = {{"after the failed cue and the refreshes",
                           [](Bridge& b) {
                               b.harness.client->pushResult(Op::cue,
                                   CoordinatorHarness::failure(QStringLiteral("Pro Tools Not Running"),
                                       QStringLiteral("Pro Tools is not running."),
                                       ProToolsClientErrorCode::proToolsNotRunning));
                               b.cueAndWait(3);
                               b.harness.executor->runAll();
                               EXPECT_EQ(parseReply(b.waiting->readUntilClosed()).status, 500);
                               b.waiting.reset();
                           },
                           text(QStringLiteral("Pro Tools is not running."))},
                {"after a cue that goes through",
                    [](Bridge& b) {
                        b.cueAndWait(3);
                        b.letProToolsWork();
                    },
                    text(std::nullopt)}}},
    };
}

TEST(StandingError, LastErrorShowsTheErrorThatStandsAtEveryPoll)
{
    for (const StandingCase& c : standingCases()) {
        SCOPED_TRACE(c.name);
        Bridge b;
        b.harness.httpPort = 0;
        b.harness.headPolicy = rurire::routesWithPairedLimit(pairedSyncLimit);

        b.harness.proToolsWaits.notAnsweringAfter = 50ms;
        if (!c.defaultSwitches)
            b.harness.storeSwitches(c.proToolsEnabled, c.midiEnabled);
        if (c.midiServerMissing) {
            b.harness.midiBackend->serviceMissing = true;
            b.harness.midiBackend->clientFailure = QStringLiteral("no MIDI server");
        }
        if (c.prepare)
            c.prepare(b);
        // Another listener on the port, for the bridge to find it in use.
        RecordingRequestHandler other;
        std::unique_ptr<RurireServer> holder;
        if (c.defaultSwitches) {
            holder = std::make_unique<RurireServer>(0, other.handlers());
            holder->start();
            b.harness.httpPort = holder->port();
        }
        b.harness.build();
        startAsTheWindowDoes(b, c.pairPhone);
        for (const Stage& stage : c.stages) {
            SCOPED_TRACE(stage.name);
            stage.act(b);
            const std::optional<QString> expected = stage.shown(b);
            for (int poll = 0; poll < 3; ++poll)
                EXPECT_EQ(b.poll(), expected) << "poll " << poll + 1;
        }
        b.state().serverHost().stopHTTPServer();
    }
}

} // namespace
