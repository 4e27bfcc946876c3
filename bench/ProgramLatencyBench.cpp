// The built program as a musician runs it, with its window (Qt's offscreen platform), a paired phone and the
// stub Pro Tools client, side by side with nginx in the same run: the same client, one connection per
// request. Health and the MIDI-note trigger back to back and one every 50 ms with the MIDI source on a
// private JACK server with the dummy driver that this benchmark starts, in rounds that take the program and
// nginx in turn, so a noisy machine weighs on both alike; each figure is the median of the rounds'. Then
// health with the MIDI source unable to start (JACK chosen, no server of that name), with the program's
// processor time per request. Last, the main thread's processor time per trigger while the Settings tab shows
// the log, beside the Status tab's: the program's own coordinator, server and window, built in this process,
// since only here can the benchmark pick the tab and open the log.

#include "BenchSupport.h"

#include "App/TaviRurireApp.h"
#include "Coordinator/RurireState.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Kit/TaviThemeInstaller.h"
#include "UI/Settings/AdvancedDetailsPanel.h"
#include "UI/Settings/LogStream.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Shell/RurireWindowServices.h"
#include "support/LoopbackPorts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace rurire;

namespace {

const QByteArray token = "bench-token-0123456789abcdefghijklmnopqrstuv";
const QByteArray healthRequest = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

QByteArray triggerRequest()
{
    const QByteArray body = R"({"label":"Bench","note":60,"channel":1,"velocity":100,"durationMs":20})";
    return "POST /api/midi-note-trigger HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray bodyOf(const QByteArray& reply)
{
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

// Milliseconds of each exchange, from before the connect to the server's close after the whole reply.
struct Run
{
    std::vector<double> milliseconds;
    int failed = 0;
};

// Where one kind of request goes: the program's port or nginx's.
struct Target
{
    quint16 port = 0;
    const QByteArray* request = nullptr;
};

void exchangeInto(const Target& target, Run& run)
{
    const auto started = Clock::now();
    const Exchange exchange = exchangeOnce(target.port, *target.request);
    run.milliseconds.push_back(microseconds(Clock::now() - started) / 1000.0);
    if (exchange.status != 200)
        ++run.failed;
}

Run backToBack(const Target& target, int count)
{
    Run run;
    for (int i = 0; i < count; ++i)
        exchangeInto(target, run);
    return run;
}

// One request to each target every `spacing`, the targets' turns spread evenly within it, so that each
// sees one request every `spacing` and the machine's noise falls on all of them alike.
std::vector<Run> spaced(const std::vector<Target>& targets, int count, std::chrono::milliseconds spacing)
{
    std::vector<Run> runs(targets.size());
    const auto turn = std::chrono::duration_cast<Clock::duration>(spacing) / targets.size();
    auto next = Clock::now();
    for (int i = 0; i < count; ++i) {
        for (std::size_t t = 0; t < targets.size(); ++t) {
            std::this_thread::sleep_until(next);
            next += turn;
            exchangeInto(targets[t], runs[t]);
        }
    }
    return runs;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One row of the table: the program's and nginx's p50 and p99 in each round, and their ratios.
struct Comparison
{
    explicit Comparison(const char* rowName)
        : name(rowName)
    {
    }

    const char* name;
    std::vector<double> programP50, programP99, nginxP50, nginxP99, ratioP50, ratioP99;
    int failed = 0;

    void add(const Run& program, const Run& nginx)
    {
        const Percentiles p = percentiles(program.milliseconds);
        const Percentiles n = percentiles(nginx.milliseconds);
        programP50.push_back(p.p50);
        programP99.push_back(p.p99);
        nginxP50.push_back(n.p50);
        nginxP99.push_back(n.p99);
        ratioP50.push_back(p.p50 / n.p50);
        ratioP99.push_back(p.p99 / n.p99);
        failed += program.failed + nginx.failed;
    }

    void print() const
    {
        std::printf("  %-28s %8.3f %8.3f   %8.3f %8.3f   %6.2fx %6.2fx   %d\n", name, median(programP50),
            median(programP99), median(nginxP50), median(nginxP99), median(ratioP50), median(ratioP99),
            failed);
    }
};

// The processor time a process or one of its threads has used, over some requests.
struct CpuUse
{
    double seconds = 0;
    int requests = 0;
    double perRequestMs() const { return requests ? seconds * 1000.0 / requests : -1; }
};

// The program with its phone paired, listening, its outputs started (the window connects them 0.8 s after
// it is first shown), and what its health reply says of the MIDI source.
std::unique_ptr<BridgeProcess> startProgram(const QString& jackServer, QByteArray* healthBody)
{
    auto program = std::make_unique<BridgeProcess>(QStringLiteral(RURIRE_APP_PATH),
        QList<QPair<QString, QString>>{{QStringLiteral("TAVI_RURIRE_MIDI_API"), QStringLiteral("jack")},
            {QStringLiteral("JACK_DEFAULT_SERVER"), jackServer}});
    if (!program->plantPairedDevice(token) || program->startAndWaitUntilListening() < 0) {
        std::printf("  the program did not start listening\n");
        return nullptr;
    }
    QThread::sleep(2);
    *healthBody = bodyOf(exchangeOnce(program->port(), healthRequest, true).reply);
    return program;
}

// The program's coordinator and window in this process, set up as the program sets them up, with the
// same environment the process benchmarks give it.
class InProcessBridge
{
public:
    explicit InProcessBridge(const QString& jackServer)
        : m_port(quint16(::freeLoopbackPort()))
    {
        const std::pair<const char*, QString> environment[] = {{"XDG_DATA_HOME", m_data.path()},
            {"XDG_CONFIG_HOME", m_config.path()}, {"XDG_RUNTIME_DIR", m_runtime.path()},
            {"TAVI_RURIRE_PROTOOLS_CLIENT", QStringLiteral("stub")},
            {"TAVI_RURIRE_HTTP_PORT", QString::number(m_port)},
            {"TAVI_RURIRE_MIDI_API", QStringLiteral("jack")}, {"JACK_DEFAULT_SERVER", jackServer}};
        for (const auto& [name, value] : environment)
            qputenv(name, value.toUtf8());
    }

    ~InProcessBridge()
    {
        // As the program ends: the window's close stops the server and the MIDI source first.
        if (m_window)
            m_window->close();
    }

    bool start()
    {
        if (!plantPairedDevice(m_data.path(), token))
            return false;
        m_state = TaviRurireApp::makeCoordinator();
        m_window = std::make_unique<MainWindowView>(*m_state, nullptr, nullptr);
        m_window->show();
        // Listening, and the outputs connected 0.8 s after the first showing.
        return QTest::qWaitFor(
                   [&] { return m_state->httpServerStatus().startsWith(QLatin1String("Running")); }, 10000)
            && (QTest::qWait(2000), true);
    }

    void showStatusTab()
    {
        m_window->selectTab(RurireMainTab::status);
        QTest::qWait(500);
    }

    // The Settings tab with the log open and scrolled into view.
    bool showLog()
    {
        m_window->selectTab(RurireMainTab::settings);
        auto* details = m_window->findChild<AdvancedDetailsPanel*>();
        auto* scroll = m_window->findChild<QScrollArea*>(QStringLiteral("scroll"));
        if (!details || !scroll)
            return false;
        details->disclosure()->setExpanded(true);
        QTest::qWait(500);
        auto* log = details->findChild<LogStream*>();
        if (!log)
            return false;
        scroll->ensureWidgetVisible(log);
        QTest::qWait(500);
        return log->isVisible() && !log->visibleRegion().isEmpty();
    }

    quint16 port() const { return m_port; }

private:
    QTemporaryDir m_data, m_config, m_runtime;
    quint16 m_port;
    std::unique_ptr<RurireState> m_state;
    std::unique_ptr<MainWindowView> m_window;
};

// The main thread's processor time while `count` triggers arrive one every `spacing`.
CpuUse mainThreadCpu(quint16 port, const QByteArray& trigger, int count, std::chrono::milliseconds spacing)
{
    clockid_t mainClock;
    pthread_getcpuclockid(pthread_self(), &mainClock);
    const auto seconds = [mainClock] {
        timespec now{};
        clock_gettime(mainClock, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    CpuUse use;
    runWhileServing([&] {
        const double before = seconds();
        const std::vector<Run> runs = spaced({Target{port, &trigger}}, count, spacing);
        use.seconds = seconds() - before;
        use.requests = int(runs.front().milliseconds.size());
    });
    return use;
}

// The main thread's processor time per trigger, the Status tab and the Settings tab with the log in turn, in
// the program's coordinator and window built in this process; medians of three rounds.
struct LogCost
{
    double statusMs = 0;
    double logMs = 0;
};

std::optional<LogCost> measureLog(
    const QString& jackServer, const QByteArray& trigger, int count, std::chrono::milliseconds spacing)
{
    InProcessBridge bridge(jackServer);
    if (!bridge.start()) {
        std::printf("  the program's window in this process did not start listening\n");
        return std::nullopt;
    }
    std::vector<double> statusCpu, logCpu;
    for (int round = 0; round < 3; ++round) {
        bridge.showStatusTab();
        statusCpu.push_back(mainThreadCpu(bridge.port(), trigger, count, spacing).perRequestMs());
        if (!bridge.showLog()) {
            std::printf("  the Settings tab did not show the log\n");
            return std::nullopt;
        }
        logCpu.push_back(mainThreadCpu(bridge.port(), trigger, count, spacing).perRequestMs());
    }
    return LogCost{median(statusCpu), median(logCpu)};
}

void printTarget(const char* name, double value, double most)
{
    char text[32];
    std::snprintf(text, sizeof text, "<= %.1fx", most);
    printFigure(name, value, "x", text, value <= most);
}

void printLogCost(const LogCost& cost)
{
    printFigure("main thread per note, Status tab", cost.statusMs, "ms", "-", true);
    printFigure("main thread per note, Settings with the log", cost.logMs, "ms", "-", true);
    printTarget("main thread per note, log / Status tab", cost.logMs / cost.statusMs, 2);
}

} // namespace

// With --log-only it measures only the log's cost on the main thread.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TaviTheme::install(application);
    constexpr int rounds = 5;
    constexpr int backToBackCount = 1000;
    constexpr int spacedCount = 100;
    constexpr auto spacing = 50ms;
    const QByteArray trigger = triggerRequest();

    std::printf("the built program beside nginx (1 worker): one connection per request; %d rounds, each "
                "%d back to back and %d one every %lld ms per kind; medians of the rounds\n",
        rounds, backToBackCount, spacedCount, static_cast<long long>(spacing.count()));
    JackServer jack;
    if (!jack.start()) {
        std::printf("  jackd with the dummy driver did not start\n");
        return 1;
    }
    if (application.arguments().contains(QStringLiteral("--log-only"))) {
        const std::optional<LogCost> cost = measureLog(jack.name(), trigger, spacedCount, spacing);
        if (!cost)
            return 1;
        printLogCost(*cost);
        return 0;
    }

    QByteArray health;
    std::unique_ptr<BridgeProcess> program = startProgram(jack.name(), &health);
    if (!program)
        return 1;
    if (!health.contains(R"("midiStatus":"Active")"))
        std::printf("  note: the MIDI source is not active: %s\n", health.constData());
    const QByteArray triggerReply = bodyOf(exchangeOnce(program->port(), trigger, true).reply);

    NginxServer nginxHealth;
    NginxServer nginxTrigger;
    if (!nginxHealth.start(QStringLiteral("/api/health"), health)
        || !nginxTrigger.start(QStringLiteral("/api/midi-note-trigger"), triggerReply))
        return 1;
    const Target programHealth{program->port(), &healthRequest};
    const Target programTrigger{program->port(), &trigger};
    const Target nginxHealthTarget{nginxHealth.port(), &healthRequest};
    const Target nginxTriggerTarget{nginxTrigger.port(), &trigger};

    // Warm both up: caches, the program's first paints.
    for (const Target& target : {programHealth, programTrigger, nginxHealthTarget, nginxTriggerTarget})
        backToBack(target, 200);

    // The JACK client's process cycle runs all the time; this is what each request's CPU figure includes
    // of it, most of all one every 50 ms.
    const double idleCpuBefore = program->cpuSeconds();
    QThread::sleep(5);
    const double idleCpuMsPerSecond = (program->cpuSeconds() - idleCpuBefore) * 1000.0 / 5;

    Comparison healthBackToBack{"health, back to back"};
    Comparison triggerBackToBack{"note, back to back"};
    Comparison healthSpaced{"health, one every 50 ms"};
    Comparison triggerSpaced{"note, one every 50 ms"};
    CpuUse healthCpu, healthMainCpu, triggerCpu, triggerMainCpu;
    const auto programBackToBack = [&](const Target& target, CpuUse& process, CpuUse& mainThread) {
        const double cpu = program->cpuSeconds();
        const double mainCpu = program->mainThreadCpuSeconds();
        Run run = backToBack(target, backToBackCount);
        process.seconds += program->cpuSeconds() - cpu;
        mainThread.seconds += program->mainThreadCpuSeconds() - mainCpu;
        process.requests += backToBackCount;
        mainThread.requests += backToBackCount;
        return run;
    };
    for (int round = 0; round < rounds; ++round) {
        // Which of the two goes first alternates from round to round.
        const bool programFirst = round % 2 == 0;
        const auto pair = [&](const std::function<Run()>& ours, const Target& nginx, Comparison& row) {
            Run first = programFirst ? ours() : backToBack(nginx, backToBackCount);
            Run second = programFirst ? backToBack(nginx, backToBackCount) : ours();
            row.add(programFirst ? first : second, programFirst ? second : first);
        };
        pair([&] { return programBackToBack(programHealth, healthCpu, healthMainCpu); }, nginxHealthTarget,
            healthBackToBack);
        pair([&] { return programBackToBack(programTrigger, triggerCpu, triggerMainCpu); },
            nginxTriggerTarget, triggerBackToBack);
        const std::vector<Run> healthRuns = programFirst
            ? spaced({programHealth, nginxHealthTarget}, spacedCount, spacing)
            : spaced({nginxHealthTarget, programHealth}, spacedCount, spacing);
        healthSpaced.add(healthRuns[programFirst ? 0 : 1], healthRuns[programFirst ? 1 : 0]);
        const std::vector<Run> triggerRuns = programFirst
            ? spaced({programTrigger, nginxTriggerTarget}, spacedCount, spacing)
            : spaced({nginxTriggerTarget, programTrigger}, spacedCount, spacing);
        triggerSpaced.add(triggerRuns[programFirst ? 0 : 1], triggerRuns[programFirst ? 1 : 0]);
    }
    program.reset();

    QByteArray failedHealth;
    std::unique_ptr<BridgeProcess> failing
        = startProgram(jack.name() + QStringLiteral("-missing"), &failedHealth);
    if (!failing)
        return 1;
    if (!failedHealth.contains(R"("midiStatus":"Failed")"))
        std::printf("  note: the MIDI source did not fail to start: %s\n", failedHealth.constData());
    const Target failingHealth{failing->port(), &healthRequest};
    backToBack(failingHealth, 200);
    const double failingCpuBefore = failing->cpuSeconds();
    const Run failingRun = backToBack(failingHealth, backToBackCount);
    const CpuUse failingCpu{failing->cpuSeconds() - failingCpuBefore, backToBackCount};
    failing.reset();

    // The log's cost on the main thread, Status and Settings in turn.
    const std::optional<LogCost> logCost = measureLog(jack.name(), trigger, spacedCount, spacing);
    if (!logCost)
        return 1;

    std::printf("  %-28s %8s %8s   %8s %8s   %7s %7s   %s\n", "milliseconds", "program", "p99", "nginx",
        "p99", "p50", "p99", "not 200");
    for (const Comparison* row : {&healthBackToBack, &triggerBackToBack, &healthSpaced, &triggerSpaced})
        row->print();
    const Percentiles failingFigures = percentiles(failingRun.milliseconds);
    std::printf("  health, MIDI unable to start: program p50 %.3f ms  p99 %.3f ms  (%d not 200)\n",
        failingFigures.p50, failingFigures.p99, failingRun.failed);

    printTarget("health one every 50 ms, p50 / nginx", median(healthSpaced.ratioP50), 1.5);
    printTarget("note one every 50 ms, p50 / nginx", median(triggerSpaced.ratioP50), 1.6);
    printTarget("health back to back, p50 / nginx", median(healthBackToBack.ratioP50), 1.6);
    printTarget("note back to back, p50 / nginx", median(triggerBackToBack.ratioP50), 1.8);
    printLogCost(*logCost);
    printFigure("program CPU per health, back to back", healthCpu.perRequestMs(), "ms", "-", true);
    printFigure("  of it the main thread", healthMainCpu.perRequestMs(), "ms", "-", true);
    printFigure("program CPU per note, back to back", triggerCpu.perRequestMs(), "ms", "-", true);
    printFigure("  of it the main thread", triggerMainCpu.perRequestMs(), "ms", "-", true);
    const double failingRatio = failingFigures.p50 / median(healthBackToBack.programP50);
    printFigure("health p50, MIDI unable to start / running", failingRatio, "x", "<= 2", failingRatio <= 2);
    printFigure("program CPU per health, MIDI unable to start", failingCpu.perRequestMs(), "ms", "-", true);
    printFigure("program CPU while idle, per second", idleCpuMsPerSecond, "ms", "-", true);
    return 0;
}
