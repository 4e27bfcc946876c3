#pragma once

// The real coordinator serving on a free loopback port, and a phone paired with it over HTTP, for the load
// run and the benchmarks. Main thread.

#include "support/CoordinatorFixture.h"

#include <QByteArray>

#include <chrono>
#include <optional>

namespace rurire {

// Builds `harness` with the given output switches and server limits, starts its server and waits until it
// listens. The port, or 0 (with the reason printed) when it does not start.
quint16 startBridge(
    CoordinatorHarness& harness, bool proToolsEnabled, bool midiEnabled, RurireServerLimits limits = {});

// Opens pairing on the coordinator and pairs as a phone would, through POST /api/pair. The device token,
// or none (with the reply printed) when the pairing is refused.
std::optional<QByteArray> pairOverHTTP(CoordinatorHarness& harness, quint16 port);

struct PairedBridge
{
    quint16 port = 0;
    QByteArray token;
};
// The bridge as a show runs it without Pro Tools: the MIDI output on and its source started, Pro Tools off,
// and a phone paired. None (with the reason printed) when any step fails.
std::optional<PairedBridge> startPairedMidiBridge(
    CoordinatorHarness& harness, RurireServerLimits limits = {});

// The bridge as a show runs it with Pro Tools: the real scripting client on the service at 127.0.0.1:
// `servicePort` (registration and each exchange given up after `exchangeLimit`) on the Pro Tools worker, the
// Pro Tools output on, MIDI as `midiEnabled` says, and a phone paired. None (with the reason printed) when
// any step fails.
std::optional<PairedBridge> startPairedProToolsBridge(CoordinatorHarness& harness, int servicePort,
    std::chrono::milliseconds exchangeLimit, bool midiEnabled = false);

// A request as the phone sends it: JSON body, bearer token, "Connection: close".
QByteArray phoneRequest(
    const char* method, const char* path, const QByteArray& body, const QByteArray& token);

} // namespace rurire
