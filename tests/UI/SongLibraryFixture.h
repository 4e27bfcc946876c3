#pragma once

// The song library the Songs tab tests share: ready, disabled, missing and segue cases, and two cues.

#include "support/TestModels.h"

// Alpha (ready, sendable segue), beta (disabled, segue with a disabled trigger), Gamma (no trigger, segue
// off with a ready trigger), Delta (ready, no segue); cues Walk-on (disabled) and Band intro (ready).
inline CachedSongLibrary fixtureLibrary()
{
    CachedSongLibrary library;
    library.songs = {
        cachedSong("a", "Alpha", std::nullopt, noteTrigger(60), songSegue(true, noteTrigger(61)),
            QStringLiteral("Band A")),
        cachedSong("b", "beta", std::nullopt, noteTrigger(62, 1, 100, std::nullopt, false),
            songSegue(true, noteTrigger(63, 1, 100, std::nullopt, false))),
        cachedSong("g", "Gamma", std::nullopt, std::nullopt, songSegue(false, noteTrigger(64))),
        cachedSong("d", "Delta", std::nullopt, noteTrigger(65)),
    };
    library.cues = std::vector<CachedLibraryCue>{
        libraryCue("w", "cue", "Walk-on", noteTrigger(60, 1, 100, std::nullopt, false)),
        libraryCue("i", "intro", "Band intro", noteTrigger(70)),
    };
    library.syncedAt = QDateTime(QDate(2025, 1, 5), QTime(15, 4, 5), Qt::UTC);
    return library;
}
