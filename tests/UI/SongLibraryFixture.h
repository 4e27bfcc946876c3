#pragma once

// The song library the Songs tab tests share: ready, disabled, missing and segue cases, and two cues.

#include "Model/IsoDate.h"
#include "Model/RurireModels.h"

inline MidiTrigger fixtureTrigger(qint64 note, bool enabled, qint64 channel = 1, qint64 velocity = 100)
{
    MidiTrigger trigger;
    trigger.enabled = enabled;
    trigger.note = note;
    trigger.channel = channel;
    trigger.velocity = velocity;
    return trigger;
}

inline CachedSongTrigger fixtureSong(const QString& id, const QString& title, std::optional<MidiTrigger> midi,
    std::optional<CachedSongSegue> segue = std::nullopt, std::optional<QString> artist = std::nullopt)
{
    CachedSongTrigger song;
    song.songId = id;
    song.title = title;
    song.artist = artist;
    song.midi = midi;
    song.segue = segue;
    return song;
}

inline CachedSongSegue fixtureSegue(bool enabled, std::optional<MidiTrigger> midi)
{
    CachedSongSegue segue;
    segue.enabled = enabled;
    segue.midi = midi;
    return segue;
}

inline CachedLibraryCue fixtureCue(
    const QString& id, const QString& title, const QString& type, std::optional<MidiTrigger> midi)
{
    CachedLibraryCue cue;
    cue.cueId = id;
    cue.title = title;
    cue.cueType = type;
    cue.midi = midi;
    return cue;
}

// Alpha (ready, sendable segue), beta (disabled, segue with a disabled trigger), Gamma (no trigger, segue
// off with a ready trigger), Delta (ready, no segue); cues Walk-on (disabled) and Band intro (ready).
inline CachedSongLibrary fixtureLibrary()
{
    CachedSongLibrary library;
    library.songs = {
        fixtureSong("a", "Alpha", fixtureTrigger(60, true), fixtureSegue(true, fixtureTrigger(61, true)),
            QStringLiteral("Band A")),
        fixtureSong("b", "beta", fixtureTrigger(62, false), fixtureSegue(true, fixtureTrigger(63, false))),
        fixtureSong("g", "Gamma", std::nullopt, fixtureSegue(false, fixtureTrigger(64, true))),
        fixtureSong("d", "Delta", fixtureTrigger(65, true)),
    };
    library.cues = std::vector<CachedLibraryCue>{
        fixtureCue("w", "Walk-on", "cue", fixtureTrigger(60, false)),
        fixtureCue("i", "Band intro", "intro", fixtureTrigger(70, true)),
    };
    library.syncedAt = QDateTime(QDate(2025, 1, 5), QTime(15, 4, 5), Qt::UTC);
    return library;
}
