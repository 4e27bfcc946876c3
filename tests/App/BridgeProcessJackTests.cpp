// The built program as a person runs it: under a real X server (Xvfb), with its data, settings and runtime
// folders in temporary directories, MIDI on the test JACK server and Pro Tools through the scripting
// simulator. Needs the JACK server that scripts/test starts; skipped without it or without Xvfb and xdotool.

#include "ProTools/PtslNames.h"
#include "support/FakeScriptingServer.h"
#include "support/JackReader.h"
#include "support/LoopbackPorts.h"
#include "support/PrivateJackServer.h"
#include "support/ScopedEnvironment.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Runs a tool to its end (or kills it after `timeoutMs`) and returns what it printed.
QString output(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    int timeoutMs = 5000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

// Whether a new listener could take the port (as a server does, past connections in TIME_WAIT).
bool canListen(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound
        = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return bound;
}

// A private X server on a display it picks itself (it prints the number on standard output).
class XServer
{
public:
    bool start()
    {
        m_process.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
        if (!m_process.waitForStarted(5000))
            return false;
        QByteArray line;
        QDeadlineTimer deadline(10000);
        while (!line.contains('\n') && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            line += m_process.readAllStandardOutput();
        }
        bool ok = false;
        const int display = line.trimmed().toInt(&ok);
        if (!ok)
            return false;
        m_display = QStringLiteral(":%1").arg(display);
        return true;
    }
    ~XServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Terminated, not killed, so it removes its socket and lock file.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    const QString& display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// A phone's token planted in the data folder, as pairing would have stored it: only its SHA-256 is kept.
const QByteArray plantedToken = "planted-phone-token-for-the-process-test-0001";

void plantPairedDevice(const QString& dataHome)
{
    const QString folder = dataHome + QStringLiteral("/TaviRurire");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(folder + QStringLiteral("/paired-devices.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write("[{\"deviceId\":\"planted-phone\",\"deviceName\":\"Planted Phone\",\"tokenHash\":\""
        + QCryptographicHash::hash(plantedToken, QCryptographicHash::Sha256).toHex()
        + "\",\"pairedAt\":\"2026-01-02T20:00:00Z\",\"lastSeenAt\":\"2026-01-02T21:00:00Z\"}]");
}

// The built program under its own X server, with the scripting simulator and its folders, started and
// waited for until its window maps and its server answers.
class BridgeProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "jack_lsp"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        if (!qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER"))
            GTEST_SKIP() << "no test JACK server (scripts/test starts one)";
        // PipeWire's JACK lists no ports of its own: the lister's status tells whether it reached the server.
        QProcess lister;
        lister.start(QStringLiteral("jack_lsp"), {});
        if (!lister.waitForFinished(5000) || lister.exitStatus() != QProcess::NormalExit
            || lister.exitCode() != 0)
            GTEST_SKIP() << "the JACK server does not answer";
        ASSERT_TRUE(x.start());
        // Pro Tools through the simulator on a port of its own, so that a simulator or another run on the
        // service's usual port is left alone.
        ASSERT_TRUE(simulator.start());
        simulator.setSessionName(QStringLiteral("Process Show"));
        simulator.setMemoryLocations({{3, QStringLiteral("Intro")}});
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        port = quint16(freeLoopbackPort());
        environment = base;
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("TAVI_RURIRE_PROTOOLS_CLIENT"));
        environment.insert(QStringLiteral("DISPLAY"), x.display());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("TAVI_RURIRE_MIDI_API"), QStringLiteral("jack"));
        environment.insert(QStringLiteral("TAVI_RURIRE_HTTP_PORT"), QString::number(port));
        environment.insert(QStringLiteral("TAVI_RURIRE_PROTOOLS_PORT"), QString::number(simulator.port()));
    }

    void TearDown() override
    {
        if (bridge.state() != QProcess::NotRunning) {
            bridge.kill();
            bridge.waitForFinished();
        }
    }

    // Starts the program and waits for its window and its health route.
    void startBridge()
    {
        bridge.setProcessEnvironment(environment);
        bridge.setProcessChannelMode(QProcess::MergedChannels);
        bridge.start(QStringLiteral(RURIRE_APP_PATH));
        ASSERT_TRUE(bridge.waitForStarted(5000));

        ASSERT_TRUE(waitFor(
            [&] {
                window = output(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^Tavi Rera Doruri$")},
                    environment, 2000)
                             .section(QLatin1Char('\n'), 0, 0)
                             .trimmed();
                return !window.isEmpty();
            },
            15000))
            << bridge.readAll().constData();

        HTTPReply health;
        ASSERT_TRUE(waitFor(
            [&] {
                try {
                    health
                        = exchange(port, requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health")));
                } catch (const std::exception&) {
                    return false;
                }
                return health.status != 0;
            },
            5000));
        EXPECT_EQ(health.status, 200) << health.head.constData();
    }

    bool sourceListed() const
    {
        return output(QStringLiteral("jack_lsp"), {}, environment)
            .contains(QStringLiteral("Tavi Doruri MIDI"));
    }

    // Closes the window through the window system (focus, then the quit shortcut) and waits for the end.
    void closeThroughTheWindowSystem()
    {
        output(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window},
            environment);
        output(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")}, environment);
        ASSERT_TRUE(bridge.waitForFinished(8000)) << "the bridge did not end after its window closed";
        EXPECT_EQ(bridge.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(bridge.exitCode(), 0) << bridge.readAll().constData();
        EXPECT_TRUE(canListen(port));
        EXPECT_FALSE(sourceListed());
    }

    // The planted phone's program, its MIDI source read back by `reader`. The reader proves its connection
    // with silent probe notes that the phone's note route sends.
    void startWithPlantedPhoneAndReader(JackReader& reader)
    {
        ASSERT_NO_FATAL_FAILURE(plantPairedDevice(data.path()));
        ASSERT_NO_FATAL_FAILURE(startBridge());
        ASSERT_TRUE(waitFor([&] { return sourceListed(); }, 5000));
        ASSERT_TRUE(reader.reachesServer());
        ASSERT_TRUE(reader.connectTo([&] {
            phone("POST", "/api/midi-note-trigger",
                R"j({"note":0,"channel":16,"velocity":0,"durationMs":1})j", plantedToken);
        }));
    }

    HTTPReply phone(const char* method, const char* path, const QByteArray& body, const QByteArray& token)
    {
        return exchange(port,
            requestBytes(
                QLatin1String(method), QLatin1String(path), body, {{"Authorization", "Bearer " + token}}));
    }

    const QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    XServer x;
    FakeScriptingServer simulator;
    QTemporaryDir data, config, runtime;
    quint16 port = 0;
    QProcessEnvironment environment;
    QProcess bridge;
    QString window;
};

} // namespace

TEST_F(BridgeProcessTest, StartsWithItsWindowServesAndStopsCleanlyWhenTheWindowCloses)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    EXPECT_TRUE(waitFor([&] { return sourceListed(); }, 5000));
    closeThroughTheWindowSystem();
}

TEST_F(BridgeProcessTest, APlantedPhoneSyncsAndTriggersASongThatReachesProToolsAndJACK)
{
    JackReader reader;
    ASSERT_NO_FATAL_FAILURE(startWithPlantedPhoneAndReader(reader));

    EXPECT_EQ(phone("POST", "/api/song-library-sync", "{\"songs\":[]}", "not-the-planted-token").status, 401);
    const HTTPReply synced = phone("POST", "/api/song-library-sync",
        R"j({"songs":[{"songId":"s1","title":"Intro","memoryLocation":3,)j"
        R"j("midi":{"enabled":true,"note":60,"channel":2,"velocity":100,"durationMs":20}}]})j",
        plantedToken);
    ASSERT_EQ(synced.status, 200) << synced.body.constData();

    simulator.clearReceived();
    const HTTPReply triggered = phone("POST", "/api/song-trigger", R"j({"songId":"s1"})j", plantedToken);
    EXPECT_EQ(triggered.status, 200) << triggered.body.constData();
    EXPECT_EQ(triggered.json().value(QStringLiteral("memoryLocation")).toInteger(), 3);
    EXPECT_EQ(triggered.json().value(QStringLiteral("songTitle")).toString(), QStringLiteral("Intro"));

    // The cue as the simulated Pro Tools received it.
    std::vector<QString> cues;
    for (const FakeRequest& request : simulator.received()) {
        if (request.command == PTSLCommandID::selectMemoryLocation)
            cues.push_back(request.body);
    }
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(
        QJsonDocument::fromJson(cues[0].toUtf8()).object().value(QStringLiteral("number")).toInteger(), 3)
        << cues[0].toStdString();

    // The song's note on, then its note off, on JACK.
    ASSERT_TRUE(reader.waitFor(2));
    const std::vector<JackReader::Received> received = reader.received();
    EXPECT_EQ(received[0].bytes, (Bytes{0x91, 60, 100}));
    EXPECT_EQ(received[1].bytes, (Bytes{0x81, 60, 0}));

    closeThroughTheWindowSystem();
}

// A quit while a note sounds: the note's off goes out first, and the program is gone within a second, with
// the real scripting client and with the stub. A sanitizer's instrumentation makes every thread of the
// program several times slower, its quit too, so such a build is given three.
TEST_F(BridgeProcessTest, QuittingSendsTheSoundingNotesOffAndEndsWithinASecond)
{
    constexpr qint64 quitLimitMs = std::string_view(RURIRE_SANITIZE).empty() ? 1000 : 3000;
    for (const bool stub : {false, true}) {
        SCOPED_TRACE(stub ? "stub client" : "real client");
        if (stub)
            environment.insert(QStringLiteral("TAVI_RURIRE_PROTOOLS_CLIENT"), QStringLiteral("stub"));
        JackReader reader;
        ASSERT_NO_FATAL_FAILURE(startWithPlantedPhoneAndReader(reader));
        const std::size_t before = reader.received().size();
        const HTTPReply sent = phone("POST", "/api/midi-note-trigger",
            R"j({"note":64,"channel":1,"velocity":90,"durationMs":60000})j", plantedToken);
        ASSERT_EQ(sent.status, 200) << sent.body.constData();
        ASSERT_TRUE(reader.waitFor(before + 1));

        QElapsedTimer quitting;
        quitting.start();
        bridge.terminate();
        ASSERT_TRUE(bridge.waitForFinished(8000));
        EXPECT_LT(quitting.elapsed(), quitLimitMs) << "the bridge lived on after it was told to quit";
        EXPECT_EQ(bridge.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(bridge.exitCode(), 0) << bridge.readAll().constData();
        ASSERT_TRUE(reader.waitFor(before + 2));
        EXPECT_EQ(reader.received()[before + 1].bytes, (Bytes{0x80, 64, 0}));
    }
}

// The MIDI server dies under the running program and comes back: the phone's next note is refused at once
// with 409 MIDI_SEND_FAILED, and once the server is back a note reaches a receiver within a few seconds
// while health reads "Active" again.
TEST_F(BridgeProcessTest, ANoteIsRefusedAtOnceWhileTheMidiServerIsDeadAndGoesOutOnceItIsBack)
{
    PrivateJackServer server("process");
    ASSERT_TRUE(server.start()) << server.output().constData();
    const ScopedJackClients clients(server);
    for (const auto& [name, value] : server.clientEnvironment())
        environment.insert(QLatin1String(name), QString::fromUtf8(value));
    ASSERT_NO_FATAL_FAILURE(plantPairedDevice(data.path()));
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const QByteArray note = R"j({"note":0,"channel":16,"velocity":0,"durationMs":1})j";
    const auto midiStatus = [&] {
        return exchange(port, requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health")))
            .json()
            .value(QStringLiteral("midiStatus"))
            .toString();
    };
    ASSERT_TRUE(waitFor([&] { return midiStatus() == QStringLiteral("Active"); }, 5000));

    server.signal(SIGKILL);
    server.waitForEnd();
    QElapsedTimer answered;
    answered.start();
    const HTTPReply refused = phone("POST", "/api/midi-note-trigger", note, plantedToken);
    EXPECT_LT(answered.elapsed(), 1000);
    EXPECT_EQ(refused.status, 409) << refused.body.constData();
    EXPECT_EQ(refused.json().value(QStringLiteral("error")).toString(), QStringLiteral("MIDI_SEND_FAILED"))
        << refused.body.constData();
    EXPECT_EQ(midiStatus(), QStringLiteral("Failed"));

    ASSERT_TRUE(server.start()) << server.output().constData();
    ASSERT_TRUE(waitFor(
        [&] {
            phone("POST", "/api/midi-note-trigger", note, plantedToken);
            return sourceListed();
        },
        5000));
    JackReader reader;
    ASSERT_TRUE(reader.reachesServer());
    EXPECT_TRUE(reader.connectTo([&] { phone("POST", "/api/midi-note-trigger", note, plantedToken); }));
    EXPECT_EQ(midiStatus(), QStringLiteral("Active"));
    closeThroughTheWindowSystem();
}

// A laptop that sleeps: the program stopped for 12 s while the phone sends a cue and notes, each of whose
// requests gives up after 8 s. None of them runs once the program continues, and it goes on serving.
TEST_F(BridgeProcessTest, RequestsGivenUpWhileTheProgramWasStoppedNeverRunAfterItContinues)
{
    JackReader reader;
    ASSERT_NO_FATAL_FAILURE(startWithPlantedPhoneAndReader(reader));
    simulator.clearReceived();
    const std::size_t notesBefore = reader.received().size();

    const auto stoppedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid_t(bridge.processId()), SIGSTOP), 0);
    std::vector<QByteArray> requests{requestBytes(QStringLiteral("POST"), QStringLiteral("/api/cue"),
        R"j({"memoryLocation":3})j", {{"Authorization", "Bearer " + plantedToken}})};
    for (const int note : {61, 62, 63})
        requests.push_back(requestBytes(QStringLiteral("POST"), QStringLiteral("/api/midi-note-trigger"),
            "{\"note\":" + QByteArray::number(note) + ",\"channel\":1,\"velocity\":100,\"durationMs\":10}",
            {{"Authorization", "Bearer " + plantedToken}}));
    std::vector<std::thread> phones;
    std::atomic_int answered{0};
    for (const QByteArray& request : requests) {
        phones.emplace_back([&, request] {
            SocketClient client(port);
            client.send(request);
            if (client.waitForClose(std::chrono::seconds(8)))
                ++answered; // the program was stopped: nothing may close it
        });
    }
    for (std::thread& client : phones)
        client.join(); // every client has given up and closed its end
    std::this_thread::sleep_until(stoppedAt + std::chrono::seconds(12));
    ASSERT_EQ(::kill(pid_t(bridge.processId()), SIGCONT), 0);
    EXPECT_EQ(answered, 0);

    // Served again: a request sent now runs, after every given-up one has been read.
    const HTTPReply health
        = exchange(port, requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health")));
    EXPECT_EQ(health.status, 200);
    QThread::msleep(500);
    EXPECT_EQ(simulator.count(PTSLCommandID::selectMemoryLocation), 0);
    const std::vector<JackReader::Received> received = reader.received();
    EXPECT_EQ(received.size(), notesBefore) << "a given-up note reached the wire";
    closeThroughTheWindowSystem();
}
