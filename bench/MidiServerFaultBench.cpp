// The built program on a JACK server of its own that dies, comes back and hangs: how soon after the server
// is back a phone's note reaches a receiver again, and health's reply times while the server hangs beside a
// quiet run.

#include "BenchSupport.h"
#include "support/JackReader.h"
#include "support/PrivateJackServer.h"
#include "support/ScopedEnvironment.h"
#include "support/SocketClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace rurire;

namespace {

const QByteArray token = "midi-server-fault-bench-phone-token-000001";

QByteArray noteRequest(int velocity)
{
    return requestBytes(QStringLiteral("POST"), QStringLiteral("/api/midi-note-trigger"),
        QStringLiteral(R"({"note":0,"channel":16,"velocity":%1,"durationMs":1})").arg(velocity).toUtf8(),
        {{"Authorization", "Bearer " + token}});
}

int sendNote(quint16 port)
{
    try {
        return exchange(port, noteRequest(0)).status;
    } catch (const std::exception&) {
        return 0;
    }
}

// Sequential health requests, each on a fresh connection, with their reply times in milliseconds.
Percentiles healthTimes(quint16 port, int count)
{
    const QByteArray health = requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health"));
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        try {
            exchange(port, health);
        } catch (const std::exception&) {
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        QThread::msleep(5);
    }
    return percentiles(times);
}

// From a server that takes clients again to a phone's note on a receiver: the phone sends a silent note
// every 50 ms (each starts the source when it is down), the receiver connects once the source is there.
std::optional<double> msUntilANoteArrives(quint16 port)
{
    QElapsedTimer since;
    since.start();
    std::optional<JackReader> reader;
    while (since.elapsed() < 15'000) {
        sendNote(port);
        if (!reader) {
            reader.emplace();
            if (!reader->reachesServer())
                return std::nullopt;
        }
        if (reader->connectTo([&] { sendNote(port); }))
            return double(since.nsecsElapsed()) / 1e6;
        QThread::msleep(50);
    }
    return std::nullopt;
}

// A socket where the server should be that takes connections and never answers.
class SilentServer
{
public:
    explicit SilentServer(const std::string& path)
        : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ::unlink(path.c_str());
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_fd, 64);
    }
    ~SilentServer()
    {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    constexpr int rounds = 3;
    constexpr int healthCount = 400;
    std::printf(
        "the built program on a JACK server of its own: %d kills and restarts; %d health requests, one "
        "every 5 ms, per state\n",
        rounds, healthCount);
    PrivateJackServer server("bench");
    const ScopedEnvironment serverName("JACK_DEFAULT_SERVER", server.nameBytes());
    if (!server.start()) {
        std::printf("  jackd with the dummy driver did not start\n");
        return 1;
    }
    BridgeProcess program(QStringLiteral(RURIRE_APP_PATH),
        {{QStringLiteral("TAVI_RURIRE_MIDI_API"), QStringLiteral("jack")},
            {QStringLiteral("JACK_DEFAULT_SERVER"), QString::fromStdString(server.name())}});
    if (!program.plantPairedDevice(token) || program.startAndWaitUntilListening() < 0) {
        std::printf("  the program did not start\n");
        return 1;
    }
    const quint16 port = program.port();
    if (!msUntilANoteArrives(port)) {
        std::printf("  no note reached the receiver\n");
        return 1;
    }
    const Percentiles quiet = healthTimes(port, healthCount);

    double worstBack = 0;
    bool allBack = true;
    for (int round = 0; round < rounds; ++round) {
        server.signal(SIGKILL);
        server.waitForEnd();
        sendNote(port);
        QThread::msleep(200);
        if (!server.start()) {
            std::printf("  jackd did not start again\n");
            return 1;
        }
        const std::optional<double> back = msUntilANoteArrives(port);
        std::printf("  round %d: a note on the wire %s\n", round + 1,
            back ? qPrintable(QStringLiteral("%1 ms after the restart").arg(*back, 0, 'f', 0)) : "never");
        allBack = allBack && back;
        worstBack = std::max(worstBack, back.value_or(0));
    }

    // A server that hangs: stopped, with the source up; then a socket that never answers, with none.
    server.signal(SIGSTOP);
    server.waitUntilStopped();
    sendNote(port);
    const Percentiles stopped = healthTimes(port, healthCount);
    server.signal(SIGKILL);
    server.waitForEnd();
    sendNote(port);
    std::optional<Percentiles> silent;
    {
        SilentServer hung(server.socketPath());
        silent = healthTimes(port, healthCount);
    }
    program.stop();

    printFigure(
        "note on the wire after a restart, worst", worstBack, "ms", "< 3000", allBack && worstBack < 3000);
    printFigure("health p99, quiet", quiet.p99, "ms", "-", true);
    printFigure(
        "health p99, server stopped", stopped.p99, "ms", "<= quiet + 20", stopped.p99 <= quiet.p99 + 20);
    printFigure("health p99, server never answers", silent->p99, "ms", "<= quiet + 20",
        silent->p99 <= quiet.p99 + 20);
    printFigure("health max, server never answers", silent->max, "ms", "-", true);
    return 0;
}
