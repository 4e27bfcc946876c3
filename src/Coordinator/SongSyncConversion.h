#pragma once

// The phone's library and set-list records converted into the cache's records: invalid parts are left out
// and said so to a warning sink the caller passes, in the order they are found. Pure work on values; the
// coordinator runs it on the main thread.

#include "Model/RurireMessages.h"
#include "Model/RurireModels.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class RurireLogger;

// Where a conversion's warnings go, one at a time.
using SyncWarningSink = std::function<void(const QString& warning)>;

// A library sync's song warnings, held while its songs are read: a body that turns out not to decode logs
// none of them, and the songs left out for want of an id or a title are counted into one line, logged where
// the first of them was.
class HeldSyncWarnings
{
public:
    SyncWarningSink sink();
    void songSkipped();
    void logTo(RurireLogger& logger) const;

private:
    std::vector<QString> m_lines;
    qsizetype m_skippedSongs = 0;
    std::size_t m_firstSkip = 0;
};

namespace rurire {

// None when the song lacks an id or a title; the caller says so, since a library sync counts those songs.
std::optional<CachedSongTrigger> makeCachedSong(
    const RurireSongLibrarySong& song, const SyncWarningSink& warn);
std::optional<CachedLibraryCue> makeCachedCue(const RurireLibraryCue& cue, const SyncWarningSink& warn);
std::optional<CachedSongSegue> makeCachedSegue(const std::optional<RurireSongSegue>& segue,
    const std::optional<QString>& songTitle, const SyncWarningSink& warn);
// Lenient: a bad channel, velocity or duration gets its default; only a bad note drops the trigger.
std::optional<MidiTrigger> makeMidiTrigger(const std::optional<RurireMIDITrigger>& trigger,
    const std::optional<QString>& songTitle, const SyncWarningSink& warn);
// Strict: any bad value drops the trigger, with a warning for the first one.
std::optional<MidiTrigger> makeStrictMidiTrigger(
    const std::optional<RurireMIDITrigger>& trigger, const QString& label, const SyncWarningSink& warn);

} // namespace rurire
