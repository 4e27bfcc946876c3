// The load and fault run at full size: 10,000 mixed requests (triggers, syncs, health) with 1,000 malformed
// ones and 64 slow connections, against the real server and coordinator with the server's real limits. Then
// the hostile-log run against the built program: 50,000 strangers' requests, each with the longest head the
// server reads, and what the program holds afterwards.

#include "BenchSupport.h"
#include "Model/RurireLogger.h"
#include "support/LoadFaultRun.h"
#include "support/RemoteBridge.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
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
    return 0;
}
