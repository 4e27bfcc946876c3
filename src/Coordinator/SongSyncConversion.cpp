/*
 * Turns the phone's optional, loosely typed records into cache records, trimming texts and
 * checking ranges on the way. Songs and cues need an id and a title; a song's trigger and its
 * segue's go through the lenient conversion, a cue's through the strict one. A trigger that fails
 * is left out while the record around it stays. Warnings go to the caller's sink, which
 * HeldSyncWarnings can supply to keep them until logTo() is called.
 */
#include "Coordinator/SongSyncConversion.h"

#include "Model/RurireLogger.h"
#include "Model/RurireTexts.h"
#include "Model/TextRules.h"

namespace {

// Both bounds are included, and a missing value counts as out of range.
bool inRange(const std::optional<qint64>& value, qint64 lowest, qint64 highest)
{
    return value && *value >= lowest && *value <= highest;
}

// The length the phone meant: `durationMs`, or `duration` when that is missing.
std::optional<qint64> sentDuration(const RurireMIDITrigger& trigger)
{
    return trigger.durationMs ? trigger.durationMs : trigger.duration;
}

// A blank text and "none" in any letter case both mean no command, so " None " gives none without
// reaching the command lookup.
std::optional<GlobalCommandAction> normalizedSegueCommand(const std::optional<QString>& text)
{
    const std::optional<QString> command = rurire::trimmedOrNone(text);
    if (!command || command->toLower() == QLatin1String("none"))
        return std::nullopt;
    return rurire::normalizedGlobalCommandAction(command);
}

} // namespace

// The sink holds a pointer to this object, so it must not be called after the object is gone, and
// it keeps feeding this one if the object is copied.
SyncWarningSink HeldSyncWarnings::sink()
{
    return [this](const QString& warning) { m_lines.push_back(warning); };
}

void HeldSyncWarnings::songSkipped()
{
    // Remembers how many warnings were held at the first skip. With two lines held, m_firstSkip is
    // 2 and the summary is logged between the second and third warnings; later skips only raise
    // the count.
    if (m_skippedSongs++ == 0)
        m_firstSkip = m_lines.size();
}

void HeldSyncWarnings::logTo(RurireLogger& logger) const
{
    const QString skipped = m_skippedSongs == 1 ? QStringLiteral("Skipped invalid song during library sync.")
                                                : QStringLiteral("Skipped ") + QString::number(m_skippedSongs)
            + QStringLiteral(" invalid songs during library sync.");
    // Runs one step past the last line, since the first skip may have come after every held
    // warning, or with none held at all.
    for (std::size_t i = 0; i <= m_lines.size(); ++i) {
        if (m_skippedSongs > 0 && i == m_firstSkip)
            logger.warning(skipped);
        if (i < m_lines.size())
            logger.warning(m_lines[i]);
    }
}

namespace rurire {

std::optional<MidiTrigger> makeMidiTrigger(const std::optional<RurireMIDITrigger>& trigger,
    const std::optional<QString>& songTitle, const SyncWarningSink& warn)
{
    if (!trigger || trigger->enabled != true)
        return std::nullopt;
    // Checked before the cast to quint8 below, which would wrap a note of 300 to 44.
    if (!inRange(trigger->note, 0, 127)) {
        warn(QStringLiteral("Invalid MIDI note for ") + cleanSongTitle(songTitle) + QLatin1Char('.'));
        return std::nullopt;
    }
    // A missing duration becomes 100 here and a negative one becomes 100 below, while 0 is kept as
    // sent.
    const qint64 duration = sentDuration(*trigger).value_or(100);
    MidiTrigger midi;
    midi.enabled = true;
    midi.note = quint8(*trigger->note);
    midi.noteName = trimmedOrNone(trigger->noteName);
    midi.channel = inRange(trigger->channel, 1, 16) ? quint8(*trigger->channel) : 1;
    midi.velocity = inRange(trigger->velocity, 0, 127) ? quint8(*trigger->velocity) : 127;
    midi.durationMs = duration < 0 ? 100 : duration;
    return midi;
}

std::optional<MidiTrigger> makeStrictMidiTrigger(
    const std::optional<RurireMIDITrigger>& trigger, const QString& label, const SyncWarningSink& warn)
{
    if (!trigger || trigger->enabled != true)
        return std::nullopt;
    const std::optional<qint64> duration = sentDuration(*trigger);
    // The chain stops at the first fault: note 200 with channel 0 warns about the note alone.
    // Unlike the lenient conversion, it also refuses a missing duration and one of 0.
    const char* invalid = nullptr;
    if (!inRange(trigger->note, 0, 127))
        invalid = "Invalid MIDI note for ";
    else if (!inRange(trigger->channel, 1, 16))
        invalid = "Invalid MIDI channel for ";
    else if (!inRange(trigger->velocity, 0, 127))
        invalid = "Invalid MIDI velocity for ";
    else if (!duration || *duration < 1)
        invalid = "Invalid MIDI duration for ";
    if (invalid) {
        warn(QLatin1String(invalid) + label + QLatin1Char('.'));
        return std::nullopt;
    }
    MidiTrigger midi;
    midi.enabled = true;
    midi.note = quint8(*trigger->note);
    midi.noteName = trimmedOrNone(trigger->noteName);
    midi.channel = quint8(*trigger->channel);
    midi.velocity = quint8(*trigger->velocity);
    midi.durationMs = duration;
    return midi;
}

std::optional<CachedSongSegue> makeCachedSegue(const std::optional<RurireSongSegue>& segue,
    const std::optional<QString>& songTitle, const SyncWarningSink& warn)
{
    if (!segue || segue->enabled != true)
        return std::nullopt;
    CachedSongSegue cached;
    cached.enabled = true;
    cached.title = trimmedOrNone(segue->title);
    // A bad note costs the segue only its trigger; the title, duration and command are still
    // cached.
    cached.midi = makeMidiTrigger(segue->midi, cleanSegueTitle(segue->title, songTitle), warn);
    // A duration below one second is left unset without a warning.
    if (segue->durationSec && *segue->durationSec >= 1)
        cached.durationSec = segue->durationSec;
    cached.afterDurationGlobalCommand = normalizedSegueCommand(segue->afterDurationGlobalCommand);
    return cached;
}

std::optional<CachedSongTrigger> makeCachedSong(
    const RurireSongLibrarySong& song, const SyncWarningSink& warn)
{
    const std::optional<QString> songId = trimmedOrNone(song.songId);
    const std::optional<QString> title = trimmedOrNone(song.title);
    // Returns before the trigger and segue are converted, so a skipped song adds no warnings of
    // its own.
    if (!songId || !title)
        return std::nullopt;
    CachedSongTrigger cached;
    cached.songId = *songId;
    cached.title = *title;
    cached.artist = trimmedOrNone(song.artist);
    cached.memoryLocation = song.memoryLocation;
    cached.midi = makeMidiTrigger(song.midi, title, warn);
    cached.segue = makeCachedSegue(song.segue, title, warn);
    cached.updatedAt = song.updatedAt;
    return cached;
}

std::optional<CachedLibraryCue> makeCachedCue(const RurireLibraryCue& cue, const SyncWarningSink& warn)
{
    const std::optional<QString> cueId = trimmedOrNone(cue.cueId);
    const std::optional<QString> title = trimmedOrNone(cue.title);
    if (!cueId || !title) {
        warn(QStringLiteral("Skipped invalid cue during library sync."));
        return std::nullopt;
    }
    CachedLibraryCue cached;
    cached.cueId = *cueId;
    cached.title = *title;
    cached.cueType = trimmedOrNone(cue.cueType).value_or(QStringLiteral("cue"));
    // Lowered for the comparison only: "Intro" passes without a warning and is cached as "Intro".
    // An unknown type is kept as sent too, and a missing one has already become "cue".
    const QString type = cached.cueType.toLower();
    if (type != QLatin1String("intro") && type != QLatin1String("cue"))
        warn(QStringLiteral("Received unsupported cue type ") + cached.cueType
            + QStringLiteral("; displaying as a generic cue."));
    // An invalid trigger leaves midi empty, and the cue is still returned.
    cached.midi = makeStrictMidiTrigger(cue.midi, *title, warn);
    if (cue.durationSec && *cue.durationSec >= 1)
        cached.durationSec = cue.durationSec;
    cached.afterDurationGlobalCommand = normalizedSegueCommand(cue.afterDurationGlobalCommand);
    return cached;
}

} // namespace rurire
