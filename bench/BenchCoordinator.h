#pragma once

// The real coordinator for the benchmarks, built from the test fakes (recording MIDI backend, Pro Tools
// client that is never reached), with its server running on a free loopback port.

#include "support/CoordinatorFixture.h"

namespace rurire {

// Builds `harness` with the given output switches, starts its server and waits until it listens. The port,
// or 0 (with the reason printed) when it does not start.
quint16 startBridge(CoordinatorHarness& harness, bool proToolsEnabled, bool midiEnabled);

} // namespace rurire
