// The built program on a JACK server of its own that dies, comes back, hangs and completes no cycle: how soon
// after the server is back a phone's note reaches a receiver again, and health's and the notes' reply times
// while the server hangs beside a quiet run. Then, in this process, what the look at the server costs a note.

#include "BenchSupport.h"
#include "MIDI/RtMidiBackend.h"
#include "support/JackReader.h"
#include "support/JackServerStall.h"
#include "support/PrivateJackServer.h"
#include "support/SocketClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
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

// While the server completes no cycle: the phone polls health without pause and sends a note every 100 ms.
// Every reply waits for the main thread, so the longest reply is the longest the main thread kept it waiting.
struct StallRun
{
    Percentiles health;
    double longestReply = 0; // ms, of health and notes alike
    int notes = 0; // sent once the server had completed no cycle for a moment (the stop is then seen)
    int notesRefused = 0; // of those, answered 409, as a failed send is
};

StallRun stallRun(quint16 port, std::chrono::milliseconds length)
{
    const QByteArray health = requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health"));
    const QByteArray note = requestBytes(QStringLiteral("POST"), QStringLiteral("/api/midi-note-trigger"),
        R"({"note":60,"channel":1,"velocity":100,"durationMs":50})", {{"Authorization", "Bearer " + token}});
    StallRun run;
    std::vector<double> healthTimes;
    QElapsedTimer since;
    since.start();
    // The first note goes once no cycle has come for longer than a server counts as running.
    qint64 nextNoteMs = 150;
    while (since.elapsed() < length.count()) {
        const bool sendsNote = since.elapsed() >= nextNoteMs;
        QElapsedTimer timer;
        timer.start();
        int status = 0;
        try {
            status = exchange(port, sendsNote ? note : health).status;
        } catch (const std::exception&) {
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        run.longestReply = std::max(run.longestReply, ms);
        if (sendsNote) {
            nextNoteMs += 100;
            ++run.notes;
            run.notesRefused += status == 409;
        } else {
            healthTimes.push_back(ms);
        }
    }
    run.health = percentiles(healthTimes);
    return run;
}

// Nanoseconds per send, on average over batches of 100 with a pause between them for the server's cycles to
// take what was sent.
template <typename Send> double nanosecondsPerSend(Send send)
{
    constexpr int batches = 50;
    constexpr int perBatch = 100;
    qint64 total = 0;
    for (int batch = 0; batch < batches; ++batch) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < perBatch; ++i)
            send();
        total += timer.nsecsElapsed();
        QThread::msleep(10);
    }
    return double(total) / (batches * perBatch);
}

// What the look at the server adds to a note: a send through the backend beside one straight to RtMidi.
struct CheckCost
{
    double withCheck = 0; // ns per send
    double withoutCheck = 0;
    double lookAlone = 0;
};

std::optional<CheckCost> checkCost()
{
    RtMidiBackend backend(RtMidiBackend::Api::jack);
    RtMidiOut plain(RtMidi::UNIX_JACK, "Tavi Bench Plain Sender");
    try {
        const MidiBackend::Handle source = backend.createSource(
            backend.createClient(QStringLiteral("Tavi Bench Sender")), QStringLiteral("out"));
        plain.openVirtualPort("out");
        const MidiMessage message{0x80, 0x3C, 0x00};
        CheckCost cost;
        cost.withCheck = nanosecondsPerSend([&] { backend.send(source, message); });
        cost.withoutCheck = nanosecondsPerSend([&] { plain.sendMessage(message.data(), message.size()); });
        cost.lookAlone = nanosecondsPerSend([&] { backend.checkServer(source); });
        return cost;
    } catch (const std::exception& error) {
        std::printf("  the senders could not send: %s\n", error.what());
        return std::nullopt;
    }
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
        "every 5 ms, per state; 5 s of health without pause and a note every 100 ms, quiet and with no "
        "cycle\n",
        rounds, healthCount);
    PrivateJackServer server("bench");
    const ScopedJackClients clients(server);
    if (!server.start()) {
        std::printf("  jackd with the dummy driver did not start\n");
        return 1;
    }
    QList<QPair<QString, QString>> environment{
        {QStringLiteral("TAVI_RURIRE_MIDI_API"), QStringLiteral("jack")}};
    for (const auto& [name, value] : server.clientEnvironment())
        environment.append({QLatin1String(name), QString::fromUtf8(value)});
    BridgeProcess program(QStringLiteral(RURIRE_APP_PATH), environment);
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
    const StallRun quietRun = stallRun(port, std::chrono::seconds(5));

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

    // A server that completes no cycle for 5 s, its cycles held as by a driver that waits for its clock.
    std::optional<StallRun> still;
    {
        JackServerStall stall(server, JackServerStall::Way::cyclesHeld);
        if (stall.begin())
            still = stallRun(port, std::chrono::seconds(5));
    }
    if (!still) {
        std::printf("  the server's cycles could not be held\n");
        return 1;
    }
    const std::optional<CheckCost> cost = checkCost();
    if (!cost)
        return 1;

    // A server that hangs: stopped, with the source up; then a socket that never answers, with none.
    msUntilANoteArrives(port);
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
    std::printf("  no cycle for 5 s: %d notes, %d refused with 409\n", still->notes, still->notesRefused);
    printFigure("health p99, no cycle for 5 s", still->health.p99, "ms", "<= quiet + 20",
        still->health.p99 <= quiet.p99 + 20);
    printFigure(
        "longest reply, quiet, the same 5 s of health and notes", quietRun.longestReply, "ms", "-", true);
    printFigure("main thread's longest wait, no cycle for 5 s (longest reply)", still->longestReply, "ms",
        "<= 20", still->longestReply <= 20);
    printFigure("notes refused at once, no cycle for 5 s",
        100.0 * still->notesRefused / std::max(1, still->notes), "%", "100",
        still->notesRefused == still->notes);
    printFigure("note send with the server check", cost->withCheck / 1000, "us", "-", true);
    printFigure("note send straight to RtMidi, no check", cost->withoutCheck / 1000, "us", "-", true);
    printFigure("server check per note (the difference)", (cost->withCheck - cost->withoutCheck) / 1000, "us",
        "< 5", cost->withCheck - cost->withoutCheck < 5000);
    printFigure(
        "server check alone (a start's look)", cost->lookAlone / 1000, "us", "< 5", cost->lookAlone < 5000);
    printFigure(
        "health p99, server stopped", stopped.p99, "ms", "<= quiet + 20", stopped.p99 <= quiet.p99 + 20);
    printFigure("health p99, server never answers", silent->p99, "ms", "<= quiet + 20",
        silent->p99 <= quiet.p99 + 20);
    printFigure("health max, server never answers", silent->max, "ms", "-", true);
    return 0;
}
