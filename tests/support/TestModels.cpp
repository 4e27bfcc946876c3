/*
 * Builds model records for tests by copying the arguments into designated initializers. Nothing is
 * checked or derived, so a test can also build records with odd values. The pieces nest: a trigger
 * from noteTrigger goes into a song, a segue or a cue, and a segue goes into a song. No state is
 * shared between calls.
 */
#include "support/TestModels.h"

MidiTrigger noteTrigger(
    quint8 note, quint8 channel, quint8 velocity, std::optional<qint64> durationMs, bool enabled)
{
    // Designated initializers must follow the order in which the struct declares its members;
    // moving a member there means moving it here and in the builders below.
    return {.enabled = enabled,
        .note = note,
        .noteName = std::nullopt,
        .channel = channel,
        .velocity = velocity,
        .durationMs = durationMs};
}

CachedSongTrigger cachedSong(const QString& songId, const QString& title,
    std::optional<qint64> memoryLocation, std::optional<MidiTrigger> midi,
    std::optional<CachedSongSegue> segue, std::optional<QString> artist)
{
    // updatedAt has no parameter and stays unset, so a test that needs it sets it on the returned
    // record.
    return {.songId = songId,
        .title = title,
        .artist = artist,
        .memoryLocation = memoryLocation,
        .midi = midi,
        .segue = segue,
        .updatedAt = std::nullopt};
}

CachedSongSegue songSegue(bool enabled, std::optional<MidiTrigger> midi)
{
    // A disabled segue still keeps the trigger it is given; enabled and midi are independent.
    return {.enabled = enabled,
        .title = std::nullopt,
        .midi = midi,
        .durationSec = std::nullopt,
        .afterDurationGlobalCommand = std::nullopt};
}

CachedLibraryCue libraryCue(const QString& cueId, const QString& cueType, const QString& title,
    std::optional<MidiTrigger> midi, std::optional<qint64> durationSec,
    std::optional<GlobalCommandAction> afterDurationGlobalCommand)
{
    return {.cueId = cueId,
        .cueType = cueType,
        .title = title,
        .midi = midi,
        .durationSec = durationSec,
        .afterDurationGlobalCommand = afterDurationGlobalCommand};
}

QString abcTokenHash()
{
    // A fixed literal, so tests can compare against it without hashing anything.
    return QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

PairedDevice pairedDevice(const QString& deviceName, const QDateTime& pairedAt, const QDateTime& lastSeenAt,
    const QString& deviceId, const QString& tokenHash)
{
    return {.deviceId = deviceId,
        .deviceName = deviceName,
        .tokenHash = tokenHash,
        .pairedAt = pairedAt,
        .lastSeenAt = lastSeenAt};
}

GlobalMidiCommand globalMidiCommand(GlobalCommandAction action, const QString& label, quint8 note,
    const QString& noteName, bool enabled, quint8 channel, quint8 velocity, qint64 durationMs)
{
    // note and noteName are stored as given and are not matched with each other. Unlike in
    // noteTrigger, the duration is a plain number, so it is set in every command.
    return {.action = action,
        .enabled = enabled,
        .label = label,
        .note = note,
        .noteName = noteName,
        .channel = channel,
        .velocity = velocity,
        .durationMs = durationMs};
}

std::vector<QString> titles(const std::optional<CachedSongLibrary>& library)
{
    std::vector<QString> result;
    // No library and a library without songs both give an empty vector, so a test that must tell
    // them apart has to check the optional itself.
    if (library) {
        for (const CachedSongTrigger& song : library->songs)
            result.push_back(song.title);
    }
    return result;
}
