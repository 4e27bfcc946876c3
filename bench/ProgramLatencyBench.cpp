// The built program as a musician runs it, with its window (Qt's offscreen platform), a paired phone and the
// stub Pro Tools client, side by side with nginx in the same run: the same client, one connection per
// request. Health and the MIDI-note trigger back to back and one every 50 ms with the MIDI source on a
// private JACK server with the dummy driver that this benchmark starts, then health with the MIDI source
// unable to start (JACK chosen, no server of that name), with the program's processor time per request.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <memory>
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
    double cpuPerRequestMs = -1; // the program's, when it is measured
};

Run measure(quint16 port, const QByteArray& request, int count, std::chrono::milliseconds spacing,
    const BridgeProcess* program = nullptr)
{
    Run run;
    run.milliseconds.reserve(std::size_t(count));
    const double cpuBefore = program ? program->cpuSeconds() : 0;
    auto next = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (spacing > 0ms) {
            std::this_thread::sleep_until(next);
            next += spacing;
        }
        const auto started = Clock::now();
        const Exchange exchange = exchangeOnce(port, request);
        run.milliseconds.push_back(microseconds(Clock::now() - started) / 1000.0);
        if (exchange.status != 200)
            ++run.failed;
    }
    if (program)
        run.cpuPerRequestMs = (program->cpuSeconds() - cpuBefore) * 1000.0 / count;
    return run;
}

void printRun(const char* name, const Run& run)
{
    const Percentiles figures = percentiles(run.milliseconds);
    std::printf("  %-44s p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu requests, %d not 200", name, figures.p50,
        figures.p99, figures.max, run.milliseconds.size(), run.failed);
    if (run.cpuPerRequestMs >= 0)
        std::printf(", program CPU %.3f ms per request", run.cpuPerRequestMs);
    std::printf(")\n");
}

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    constexpr int backToBack = 2000;
    constexpr int paced = 200;
    constexpr auto spacing = 50ms;
    const QByteArray trigger = triggerRequest();

    std::printf("the built program beside nginx (1 worker): one connection per request, %d back to back, "
                "%d one every %lld ms\n",
        backToBack, paced, static_cast<long long>(spacing.count()));
    JackServer jack;
    if (!jack.start()) {
        std::printf("  jackd with the dummy driver did not start\n");
        return 1;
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

    // Warm both up: caches, the program's first paints.
    measure(program->port(), healthRequest, 200, 0ms);
    measure(program->port(), trigger, 200, 0ms);
    measure(nginxHealth.port(), healthRequest, 200, 0ms);
    measure(nginxTrigger.port(), trigger, 200, 0ms);

    // The JACK client's process cycle runs all the time; this is what each request's CPU figure includes
    // of it, most of all one every 50 ms.
    const double idleCpuBefore = program->cpuSeconds();
    QThread::sleep(5);
    const double idleCpuMsPerSecond = (program->cpuSeconds() - idleCpuBefore) * 1000.0 / 5;

    const Run programHealth = measure(program->port(), healthRequest, backToBack, 0ms, program.get());
    const Run nginxHealthRun = measure(nginxHealth.port(), healthRequest, backToBack, 0ms);
    const Run programTrigger = measure(program->port(), trigger, backToBack, 0ms, program.get());
    const Run nginxTriggerRun = measure(nginxTrigger.port(), trigger, backToBack, 0ms);
    const Run programPaced = measure(program->port(), trigger, paced, spacing, program.get());
    const Run nginxPaced = measure(nginxTrigger.port(), trigger, paced, spacing);
    program.reset();

    QByteArray failedHealth;
    std::unique_ptr<BridgeProcess> failing
        = startProgram(jack.name() + QStringLiteral("-missing"), &failedHealth);
    if (!failing)
        return 1;
    if (!failedHealth.contains(R"("midiStatus":"Failed")"))
        std::printf("  note: the MIDI source did not fail to start: %s\n", failedHealth.constData());
    measure(failing->port(), healthRequest, 200, 0ms);
    const Run failingHealth = measure(failing->port(), healthRequest, backToBack, 0ms, failing.get());

    printRun("health, MIDI running: program", programHealth);
    printRun("health: nginx", nginxHealthRun);
    printRun("MIDI-note trigger: program", programTrigger);
    printRun("MIDI-note trigger: nginx", nginxTriggerRun);
    printRun("trigger one every 50 ms: program", programPaced);
    printRun("trigger one every 50 ms: nginx", nginxPaced);
    printRun("health, MIDI unable to start: program", failingHealth);

    const double healthRatio
        = percentiles(programHealth.milliseconds).p50 / percentiles(nginxHealthRun.milliseconds).p50;
    const double triggerRatio
        = percentiles(programTrigger.milliseconds).p50 / percentiles(nginxTriggerRun.milliseconds).p50;
    const double pacedP99 = percentiles(programPaced.milliseconds).p99;
    const double failingRatio
        = percentiles(failingHealth.milliseconds).p50 / percentiles(programHealth.milliseconds).p50;
    printFigure("health p50, program / nginx", healthRatio, "x", "<= 2", healthRatio <= 2);
    printFigure("trigger back to back p50, program / nginx", triggerRatio, "x", "<= 2", triggerRatio <= 2);
    printFigure("trigger one every 50 ms, program p99", pacedP99, "ms", "<= 2 ms", pacedP99 <= 2);
    printFigure("health p50, MIDI unable to start / running", failingRatio, "x", "<= 2", failingRatio <= 2);
    printFigure(
        "program CPU per health, MIDI unable to start", failingHealth.cpuPerRequestMs, "ms", "-", true);
    printFigure("program CPU per health, MIDI running", programHealth.cpuPerRequestMs, "ms", "-", true);
    printFigure("program CPU while idle, per second", idleCpuMsPerSecond, "ms", "-", true);
    return 0;
}
