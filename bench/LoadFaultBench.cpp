// The load and fault run at full size: 10,000 mixed requests (triggers, syncs, health) with 1,000 malformed
// ones and 64 slow connections, against the real server and coordinator with the server's real limits. Then
// the hostile-log run against the built program: 50,000 strangers' requests, each with the longest head the
// server reads, and what the program holds afterwards. Then strangers' attacks on the built program, with
// its MIDI source on a JACK server of the benchmark's own: the paired phone's triggers and their notes on
// JACK while each attack runs, beside the same on a quiet program; full-speed churn against the program and
// against nginx in the same run, with the serving thread's time per churned connection; and the phone's notes
// while 16 of its cues wait for a Pro Tools that never answers. Last, the first reply of a paired phone the
// program has not yet seen, while strangers trickle bodies a byte at a time.

#include "BenchSupport.h"
#include "Model/RurireLogger.h"
#include "PhoneTriggerLoop.h"
#include "ProTools/PtslNames.h"
#include "StrangerCrowd.h"
#include "support/FakeScriptingServer.h"
#include "support/JackReader.h"
#include "support/LoadFaultRun.h"
#include "support/RemoteBridge.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using namespace rurire;

namespace {

// The program's own count of its log, which it writes to standard error at exit when asked.
struct LogReport
{
    long long entries = -1;
    long long characters = -1;
};

LogReport logReport(const QByteArray& errors)
{
    static const QRegularExpression line(QStringLiteral("Log at exit: (\\d+) entries, (\\d+) characters\\."));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(errors));
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

void runHostileLogRow()
{
    const HostileLogPlan plan;
    std::printf("hostile log: %d unauthenticated requests, each a %lld-byte head for an unknown route, %d at "
                "a time, against the built program\n",
        plan.requests, static_cast<long long>(longestAcceptedHead), plan.connectionsAtOnce);
    BridgeProcess bridge(
        QStringLiteral(RURIRE_APP_PATH), {{QStringLiteral("TAVI_RURIRE_LOG_REPORT"), QStringLiteral("1")}});
    if (bridge.startAndWaitUntilListening() < 0) {
        std::printf("  the bridge never listened\n");
        return;
    }
    const double before = bridge.residentMegabytes();
    const HostileLogCounts counts = runHostileLog(bridge.port(), plan);
    QThread::sleep(1);
    const double after = bridge.residentMegabytes();
    std::printf("  %.1f s; answered 404: %d of %d; resident memory %.1f MB before the flood\n",
        counts.seconds, counts.answered, counts.sent, before);
    printFigure("resident memory after the flood", after, "MB", "at most 150 MB", after >= 0 && after <= 150);
    const LogReport log = logReport(bridge.stop());
    printFigure("log entries at exit", double(log.entries), "", "at most 50,000 (the cap)",
        log.entries >= 0 && log.entries <= qint64(RurireLogger::maxEntries));
    printFigure("log characters at exit", double(log.characters), "", "at most 8,000,000 (the cap)",
        log.characters >= 0 && log.characters <= RurireLogger::maxTotalCharacters);
}

const QByteArray phoneToken = "bench-phone-token-0123456789abcdefghijklmnop";
constexpr int triggersPerRow = 120;
constexpr auto triggerSpacing = 100ms;
// The note p99 under an attack may exceed the quiet run's by this much.
constexpr double noteAllowanceMs = 20;
// The JACK receiver's probe notes come from a host of their own, so that the phone's host on 127.0.0.1
// stays one the program has not yet seen.
constexpr const char* probeHost = "127.0.1.1";

// The built program as a show runs it, its MIDI source on `jack` and read back by a receiver of our own.
struct ShowProgram
{
    std::unique_ptr<BridgeProcess> process;
    std::unique_ptr<JackReader> reader;
    quint16 port() const { return process->port(); }
    // The phone's row of triggers.
    PhoneLoopRun phoneLoop() const
    {
        return runPhoneLoop(port(), phoneToken, *reader, triggersPerRow, triggerSpacing);
    }
};

// Started fresh: its phone paired and not yet seen; with at most `descriptors` file descriptors when given,
// and `environment` added to its own.
std::optional<ShowProgram> startShowProgram(
    const JackServer& jack, int descriptors = 0, const QList<QPair<QString, QString>>& environment = {})
{
    ShowProgram show;
    show.process = std::make_unique<BridgeProcess>(QStringLiteral(RURIRE_APP_PATH),
        QList<QPair<QString, QString>>{{QStringLiteral("TAVI_RURIRE_MIDI_API"), QStringLiteral("jack")},
            {QStringLiteral("JACK_DEFAULT_SERVER"), jack.name()}}
            + environment);
    if (descriptors > 0)
        show.process->limitDescriptors(descriptors);
    if (!show.process->plantPairedDevice(phoneToken) || show.process->startAndWaitUntilListening() < 0) {
        std::printf("  the program did not start listening\n");
        return std::nullopt;
    }
    show.reader = std::make_unique<JackReader>();
    // The window starts the MIDI source shortly after it is first shown.
    if (!show.reader->reachesServer()
        || !QTest::qWaitFor([&] { return show.reader->lists(sourcePortName); }, 10000)) {
        std::printf("  the program's MIDI source did not appear on JACK\n");
        return std::nullopt;
    }
    const QByteArray probe = phoneRequest("POST", "/api/midi-note-trigger",
        R"({"note":0,"channel":16,"velocity":0,"durationMs":1})", phoneToken);
    const auto sendProbe = [&] { exchangeOnce(show.port(), probe, false, probeHost); };
    if (!show.reader->connectTo(sendProbe)) {
        std::printf("  the receiver did not connect to the program's MIDI source\n");
        return std::nullopt;
    }
    // Warm the trigger route up, as the phone's first triggers of a show would.
    for (int i = 0; i < 20; ++i)
        sendProbe();
    return show;
}

void printRun(const char* name, const PhoneLoopRun& run)
{
    const Percentiles reply = percentiles(run.replyMs);
    const Percentiles note = percentiles(run.noteMs);
    std::printf("  %-44s reply p50 %.1f p99 %.1f max %.1f ms; note p50 %.1f p99 %.1f max %.1f ms; answered "
                "%d of %d, notes %d\n",
        name, reply.p50, reply.p99, reply.max, note.p50, note.p99, note.max, run.answered, run.sent(),
        run.notes);
    std::fflush(stdout);
}

// The targets of a row beside the quiet run.
void printBesideQuiet(const PhoneLoopRun& run, double quietNoteP99)
{
    printFigure("  every trigger answered", run.answered, "", "all 120", run.answered == run.sent());
    const double late = percentiles(run.noteMs).p99 - quietNoteP99;
    printFigure("  note p99 beside the quiet run", late, "ms", "<= +20 ms", late <= noteAllowanceMs);
}

// The phone's row while `crowd` attacks, and the crowd stopped after it; the targets beside the quiet run.
void runAttackRow(const char* name, const ShowProgram& show, StrangerCrowd& crowd, double quietNoteP99)
{
    QThread::sleep(1); // the attack under way: every slot it can hold taken
    const PhoneLoopRun run = show.phoneLoop();
    crowd.stop();
    printRun(name, run);
    std::printf("    strangers: %lld connections in %.1f s\n", crowd.connections(), crowd.seconds());
    printBesideQuiet(run, quietNoteP99);
    // The server done with the crowd's last connections before the next row.
    QThread::msleep(1500);
}

// The phone's row while 16 of its cues wait for a Pro Tools that never answers: the program's scripting
// client on the fake service, whose memory-location selections never return.
void runFrozenProToolsRow(const JackServer& jack, double quietNoteP99)
{
    constexpr int pendingCues = 16;
    FakeScriptingServer fake;
    if (!fake.start()) {
        std::printf("  the fake scripting service did not start\n");
        return;
    }
    fake.setSessionName(QStringLiteral("Show"));
    std::vector<FakeMemoryLocation> locations;
    for (int number = 1; number <= pendingCues; ++number)
        locations.push_back({number, QStringLiteral("Cue %1").arg(number)});
    fake.setMemoryLocations(locations);
    fake.inject(PTSLCommandID::selectMemoryLocation, FakeFault::hang(), -1);
    std::optional<ShowProgram> show = startShowProgram(jack, 0,
        {{QStringLiteral("TAVI_RURIRE_PROTOOLS_CLIENT"), QStringLiteral("scripting")},
            {QStringLiteral("TAVI_RURIRE_PROTOOLS_PORT"), QString::number(fake.port())}});
    if (!show)
        return;
    std::vector<int> cues;
    for (int number = 1; number <= pendingCues; ++number) {
        const int fd = connectLoopback(show->port());
        const QByteArray cue = phoneRequest(
            "POST", "/api/cue", "{\"memoryLocation\":" + QByteArray::number(number) + "}", phoneToken);
        if (fd >= 0 && sendAll(fd, cue.constData(), std::size_t(cue.size())))
            cues.push_back(fd);
    }
    QThread::sleep(1); // every cue read and waiting behind the first
    const PhoneLoopRun run = show->phoneLoop();
    printRun("16 cues pending behind a frozen Pro Tools", run);
    std::printf("    cues sent %zu, reaching the service %d\n", cues.size(),
        fake.count(PTSLCommandID::selectMemoryLocation));
    printBesideQuiet(run, quietNoteP99);
    for (const int fd : cues)
        ::close(fd);
    fake.stop();
}

// `count` MIDI-note triggers to `port`, one every `spacing`, each on a connection of its own; the reply times
// in milliseconds from before the connect to the server's close (`never` when none came).
std::vector<double> replyLoop(
    quint16 port, const QByteArray& token, int count, std::chrono::milliseconds spacing)
{
    std::vector<double> replies;
    const QByteArray trigger = phoneRequest(
        "POST", "/api/midi-note-trigger", R"({"note":1,"channel":16,"velocity":0,"durationMs":1})", token);
    runWhileServing([&] {
        auto next = Clock::now();
        for (int index = 0; index < count; ++index) {
            std::this_thread::sleep_until(next);
            next += spacing;
            const auto start = Clock::now();
            const Exchange exchange = exchangeOnce(port, trigger, false, "127.0.0.1", 8000ms);
            replies.push_back(exchange.status == 200
                    ? std::chrono::duration<double, std::milli>(exchange.received - start).count()
                    : PhoneLoopRun::never);
        }
    });
    return replies;
}

struct ChurnRow
{
    Percentiles reply;
    double cpuMicrosecondsPerConnection = -1;
    long long connections = 0;
};

// The phone's triggers while 8 hosts connect and close as fast as they can, against `port`, and what the
// serving thread (read by `cpuSeconds`) spent per churned connection meanwhile.
ChurnRow churnRow(quint16 port, int group, const std::function<double()>& cpuSeconds)
{
    const auto churning = churn(port, group, 8);
    QThread::sleep(1);
    const double cpuBefore = cpuSeconds();
    const long long connectionsBefore = churning->connections();
    const std::vector<double> replies = replyLoop(port, phoneToken, triggersPerRow, triggerSpacing);
    ChurnRow row;
    row.connections = churning->connections() - connectionsBefore;
    const double cpu = cpuSeconds() - cpuBefore;
    churning->stop();
    row.reply = percentiles(replies);
    if (row.connections > 0 && cpuBefore >= 0)
        row.cpuMicrosecondsPerConnection = cpu * 1e6 / double(row.connections);
    QThread::msleep(1500);
    return row;
}

// Full-speed churn against the program and against nginx (one worker) in the same run.
void runChurnBesideNginx(const ShowProgram& show)
{
    NginxServer nginx;
    if (!nginx.start(QStringLiteral("/api/midi-note-trigger"), R"({"ok":true})"))
        return;
    const ChurnRow program
        = churnRow(show.port(), 26, [&] { return show.process->serverThreadCpuSeconds(); });
    const ChurnRow reference = churnRow(nginx.port(), 27, [&] { return nginx.workerCpuSeconds(); });
    for (const auto& [name, row] : {std::pair{"program", &program}, std::pair{"nginx", &reference}})
        std::printf("  churn, %-8s reply p50 %.1f p99 %.1f max %.1f ms; %lld churned connections, %.2f us of "
                    "the serving thread each\n",
            name, row->reply.p50, row->reply.p99, row->reply.max, row->connections,
            row->cpuMicrosecondsPerConnection);
    const double ratio = reference.reply.p99 > 0 ? program.reply.p99 / reference.reply.p99 : -1;
    printFigure("  churn: reply p99 over nginx's", ratio, "x", "<= 2x", ratio >= 0 && ratio <= 2);
    const double cpuRatio = reference.cpuMicrosecondsPerConnection > 0
        ? program.cpuMicrosecondsPerConnection / reference.cpuMicrosecondsPerConnection
        : -1;
    printFigure("  churn: server thread per connection over nginx's", cpuRatio, "x", "<= 1x (nginx's)",
        cpuRatio >= 0 && cpuRatio <= 1);
}

void runAttackRows()
{
    std::printf(
        "strangers' attacks on the built program: the paired phone on 127.0.0.1 triggers a note every "
        "%lld ms, %d per row, each read back from JACK; strangers on 127.0.x.y\n",
        static_cast<long long>(triggerSpacing.count()), triggersPerRow);
    JackServer jack;
    if (!jack.start()) {
        std::printf("  jackd with the dummy driver did not start\n");
        return;
    }
    qputenv("JACK_DEFAULT_SERVER", jack.name().toUtf8());

    double quietNoteP99 = 0;
    {
        // The phone's first trigger makes its host known here; these attacks are on the server's work.
        std::optional<ShowProgram> show = startShowProgram(jack);
        if (!show)
            return;
        const PhoneLoopRun quiet = show->phoneLoop();
        printRun("quiet", quiet);
        quietNoteP99 = percentiles(quiet.noteMs).p99;
        printFigure(
            "  every trigger answered", quiet.answered, "", "all 120", quiet.answered == quiet.sent());

        const auto headers = burst(show->port(), 20, 3, 16, headerLinesRequest(21000, 241 * 1024));
        runAttackRow("header bursts: 3 hosts x 16, 21,000 lines", *show, *headers, quietNoteP99);
        const auto pairing = burst(show->port(), 21, 3, 16, pairingBodyRequest(262144));
        runAttackRow("pairing bodies: 48 x 262,144 bytes at once", *show, *pairing, quietNoteP99);
        const auto churning = churn(show->port(), 22, 8);
        runAttackRow("churn: 8 hosts connect and close", *show, *churning, quietNoteP99);
        runChurnBesideNginx(*show);
    }
    runFrozenProToolsRow(jack, quietNoteP99);
    // Held slots from a fresh start, before the phone's first request: its host is not yet known.
    for (const auto& [hosts, perHost, group] : {std::array{3, 16, 23}, std::array{8, 6, 24}}) {
        std::optional<ShowProgram> show = startShowProgram(jack);
        if (!show)
            return;
        const auto held = holdSlots(show->port(), group, hosts, perHost);
        const QByteArray name = "held slots: " + QByteArray::number(hosts) + " hosts x "
            + QByteArray::number(perHost) + " endless heads";
        runAttackRow(name.constData(), *show, *held, quietNoteP99);
    }
    // A descriptor shortage: strangers take every descriptor the program has left, then let go.
    constexpr int descriptors = 48;
    std::optional<ShowProgram> show = startShowProgram(jack, descriptors);
    if (!show)
        return;
    const int openBefore = show->process->openDescriptors();
    auto crowd = holdSlots(show->port(), 25, 3, 16);
    QThread::sleep(2);
    const int openDuring = show->process->openDescriptors();
    crowd->stop();
    QThread::sleep(1);
    const PhoneLoopRun after = show->phoneLoop();
    printRun("after a descriptor shortage (limit 48)", after);
    std::printf("    the program's descriptors: %d of %d before the strangers, %d while they held %lld "
                "connections\n",
        openBefore, descriptors, openDuring, crowd->connections());
    printFigure("  every trigger answered: the listener alive", after.answered, "", "all 120",
        after.answered == after.sent());
}

// The first reply of a phone that is paired but that the program has not yet seen (as after a restart, a move
// to another address or a fresh pairing): `count` arms, one every `spacing`, each from an address of
// 127.0.`group`.x the program has never seen. Milliseconds from before the connect to the server's close
// (`never` when no 200 came).
std::vector<double> unknownPhoneFirstReplies(
    quint16 port, int group, int count, std::chrono::milliseconds spacing)
{
    std::vector<double> replies;
    const QByteArray arm = phoneRequest("POST", "/api/arm", {}, phoneToken);
    runWhileServing([&] {
        auto next = Clock::now();
        for (int index = 1; index <= count; ++index) {
            std::this_thread::sleep_until(next);
            next += spacing;
            const std::string source = "127.0." + std::to_string(group) + '.' + std::to_string(index);
            const auto start = Clock::now();
            const Exchange exchange = exchangeOnce(port, arm, false, source.c_str(), 5000ms);
            replies.push_back(exchange.status == 200
                    ? std::chrono::duration<double, std::milli>(exchange.received - start).count()
                    : PhoneLoopRun::never);
        }
    });
    return replies;
}

// The built program, its phone paired and not yet seen: the first replies of the phone from new addresses,
// quiet and while strangers on 3 hosts hold the 48 slots they share with 16 bodies each that trickle a byte
// every 200 ms.
void runUnknownPhoneRow()
{
    constexpr int phoneTries = 120;
    constexpr auto phoneSpacing = 50ms;
    std::printf("the unknown phone: %d first replies, each from an address the built program has not seen, "
                "quiet and while 48 strangers trickle bodies a byte every 200 ms\n",
        phoneTries);
    BridgeProcess bridge(QStringLiteral(RURIRE_APP_PATH));
    if (!bridge.plantPairedDevice(phoneToken) || bridge.startAndWaitUntilListening() < 0) {
        std::printf("  the program did not start listening\n");
        return;
    }
    // Warmed up, as a show's first requests would warm it, from a host of its own.
    runWhileServing([&] {
        for (int i = 0; i < 20; ++i)
            exchangeOnce(bridge.port(), phoneRequest("POST", "/api/arm", {}, phoneToken), false, probeHost);
    });
    const std::vector<double> quiet = unknownPhoneFirstReplies(bridge.port(), 28, phoneTries, phoneSpacing);
    const auto strangers = trickleBodies(bridge.port(), 30, 3, 16, 200ms);
    QThread::sleep(1); // every stranger's slot taken, each body on its way
    const std::vector<double> trickled
        = unknownPhoneFirstReplies(bridge.port(), 29, phoneTries, phoneSpacing);
    strangers->stop();
    const auto answered = [](const std::vector<double>& replies) {
        return int(std::count_if(
            replies.begin(), replies.end(), [](double reply) { return reply != PhoneLoopRun::never; }));
    };
    const Percentiles quietReply = percentiles(quiet);
    const Percentiles trickledReply = percentiles(trickled);
    for (const auto& [name, replies, reply] : {std::tuple{"quiet", &quiet, quietReply},
             std::tuple{"48 strangers trickle", &trickled, trickledReply}})
        std::printf("  first reply, %-22s p50 %.1f p99 %.1f max %.1f ms; answered %d of %d\n", name,
            reply.p50, reply.p99, reply.max, answered(*replies), phoneTries);
    std::printf(
        "    strangers: %lld connections in %.1f s\n", strangers->connections(), strangers->seconds());
    printFigure(
        "  every first reply answered", answered(trickled), "", "all 120", answered(trickled) == phoneTries);
    const double lateP50 = trickledReply.p50 - quietReply.p50;
    const double lateP99 = trickledReply.p99 - quietReply.p99;
    printFigure("  first reply p50 beside quiet", lateP50, "ms", "<= +20 ms", lateP50 <= 20);
    printFigure("  first reply p99 beside quiet", lateP99, "ms", "<= +20 ms", lateP99 <= 20);
}

} // namespace

// With the argument "attacks", only the strangers' attacks run; with "unknown-phone", only the unknown
// phone's row.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (application.arguments().contains(QStringLiteral("unknown-phone"))) {
        runUnknownPhoneRow();
        return 0;
    }
    if (application.arguments().contains(QStringLiteral("attacks"))) {
        runAttackRows();
        runUnknownPhoneRow();
        return 0;
    }
    LoadFaultPlan plan;
    // Two waves of 32 slow connections leave half the server's 64 slots for the other requests.
    plan.slowAtOnce = 32;
    std::printf(
        "load and fault run: %d valid, %d malformed, %d slow connections (%d at a time), limits %lld s "
        "idle and %lld s per request\n",
        plan.valid, plan.malformed, plan.slow, plan.slowAtOnce,
        static_cast<long long>(plan.limits.idle.count() / 1000),
        static_cast<long long>(plan.limits.request.count() / 1000));
    CoordinatorHarness harness;
    const std::optional<PairedBridge> bridge = startPairedMidiBridge(harness, plan.limits);
    if (!bridge)
        return 1;
    const quint16 port = bridge->port;
    const QByteArray& token = bridge->token;

    const auto started = Clock::now();
    const LoadFaultCounts counts = runLoadFault(harness, port, token, plan);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("  %.1f s; slowest reply %.1f ms\n", seconds, counts.slowestReplyMs);
    std::printf("  valid answered right:        %d of %d\n", counts.validRight, counts.validSent);
    std::printf("  malformed refused right:     %d of %d\n", counts.malformedRefused, counts.malformedSent);
    std::printf("  slow closed at their limits: %d of %d\n", counts.slowClosed, counts.slowSent);
    std::printf("  triggers accepted %d, note-ons sent %d\n", counts.triggersAccepted, counts.noteOns);
    std::printf(
        "  request log lines %d for %d routed requests\n", counts.requestLogLines, counts.routedRequests);
    for (const QString& mismatch : counts.mismatches)
        std::printf("  mismatch: %s\n", qPrintable(mismatch));
    printFigure("requests with a wrong or missing reply",
        double(counts.validSent - counts.validRight + counts.malformedSent - counts.malformedRefused), "",
        "0", counts.allRight());
    runHostileLogRow();
    runAttackRows();
    runUnknownPhoneRow();
    return 0;
}
