#pragma once

// The coordinator's changes of the song cache complete once the library's write has finished; these ask for
// one and run the event loop until its result arrives (a test failure after a generous bound). Main thread.

#include "Coordinator/RurireState.h"

#include <QByteArray>

#include <optional>

namespace rurire {

SetlistSyncResult syncLibraryAndWait(RurireState& state, RurireSongLibrarySyncRequest request);
// None: the body did not decode.
std::optional<SetlistSyncResult> syncLibraryJSONAndWait(RurireState& state, QByteArray body);
SetlistSyncResult syncSetlistAndWait(RurireState& state, RurireSetlistSyncRequest request);
void clearCachedSongsAndWait(RurireState& state);

} // namespace rurire
