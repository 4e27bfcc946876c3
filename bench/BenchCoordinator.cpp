/*
 * Starts the coordinator's HTTP server inside the benchmark's own process and runs the event loop
 * on the calling thread until the status text begins with "Running", for at most five seconds.
 */
#include "BenchCoordinator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>

namespace rurire {

quint16 startBridge(CoordinatorHarness& harness, bool proToolsEnabled, bool midiEnabled)
{
    // Zero leaves the choice of port open, so the real one is read back at the end.
    harness.httpPort = 0;
    harness.storeSwitches(proToolsEnabled, midiEnabled);
    harness.build();
    RurireState& state = harness.state();
    state.startHTTPServer();
    const QDeadlineTimer deadline(5000);
    while (!state.httpServerStatus().startsWith(QLatin1String("Running")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!state.rurireServer() || !state.httpServerStatus().startsWith(QLatin1String("Running"))) {
        std::printf("  the bridge's server did not start: %s\n", qPrintable(state.httpServerStatus()));
        return 0;
    }
    return state.rurireServer()->port();
}

} // namespace rurire
