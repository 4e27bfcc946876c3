// Health requests per second through the real server and coordinator, side by side with nginx serving a
// static file of the same size from one worker: the same client of ours, the same number of parallel
// connections, one request per connection, for the same time.

#include "BenchSupport.h"
#include "support/RemoteBridge.h"

#include <QCoreApplication>

#include <cstdio>

using namespace std::chrono_literals;
using namespace rurire;

// The bridge is measured first and nginx started only afterwards, so that the two don't compete
// for the processor under load. Missed targets are printed but leave the exit code at 0; it is 1
// only when a server doesn't start.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    constexpr int connections = 16;
    constexpr auto duration = 5s;
    const QByteArray request = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

    std::printf("health throughput: %d parallel connections, one request each, %lld s per server\n",
        connections,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count()));
    CoordinatorHarness harness;
    const quint16 port = startBridge(harness, false, false);
    if (port == 0)
        return 1;

    Exchange probe;
    // One exchange settles what is compared: its status is what the bridge's run counts as
    // completed, and its body is the file nginx serves.
    runWhileServing([&] { probe = exchangeOnce(port, request, true); });
    // The headers end at the first empty line; the 4 skips its "\r\n\r\n".
    const QByteArray body = probe.reply.mid(probe.reply.indexOf("\r\n\r\n") + 4);
    if (probe.status != 200)
        std::printf("  note: the health route answered %d; measuring that reply\n", probe.status);
    std::printf("  health reply: %lld bytes, body %lld bytes\n", static_cast<long long>(probe.reply.size()),
        static_cast<long long>(body.size()));

    Throughput bridge;
    runWhileServing([&] { bridge = runClosedLoop(port, request, probe.status, connections, duration); });
    std::printf(
        "  bridge: %lld replies, %lld failed, %.2f s\n", bridge.completed, bridge.failed, bridge.seconds);

    NginxServer nginx;
    if (!nginx.start(QStringLiteral("/api/health"), body)) {
        printFigure(
            "bridge health rate", bridge.rate(), "req/s", "ratio to nginx >= 0.5, nginx missing", false);
        return 1;
    }
    // nginx is a process of its own, so this can block the main thread without runWhileServing.
    const Throughput reference = runClosedLoop(nginx.port(), request, 200, connections, duration);
    std::printf("  nginx:  %lld replies, %lld failed, %.2f s\n", reference.completed, reference.failed,
        reference.seconds);

    // Compares rates, not counts, since the two runs differ slightly in length. 6000 against 10000
    // a second gives 0.6, which meets the target; a reference without replies gives 0, which
    // doesn't.
    const double ratio = reference.rate() > 0 ? bridge.rate() / reference.rate() : 0;
    printFigure("bridge health rate", bridge.rate(), "req/s", "-", true);
    printFigure("nginx static file rate (1 worker)", reference.rate(), "req/s", "-", true);
    printFigure("bridge / nginx", ratio, "", ">= 0.5", ratio >= 0.5);
    return 0;
}
