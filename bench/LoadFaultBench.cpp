// The load and fault run at full size: 10,000 mixed requests (triggers, syncs, health) with 1,000 malformed
// ones and 64 slow connections, against the real server and coordinator with the server's real limits.

#include "BenchSupport.h"
#include "support/LoadFaultRun.h"
#include "support/RemoteBridge.h"

#include <QCoreApplication>

#include <cstdio>

using namespace rurire;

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
    return 0;
}
