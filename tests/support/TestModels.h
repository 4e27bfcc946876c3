#pragma once

// The records the tests build: triggers, songs, segues, cues, paired devices and global MIDI commands,
// each from the fields a test names and plain defaults for the rest. Any thread.

#include "Model/PairedDevice.h"
#include "Model/RurireModels.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Enabled, on channel 1 at velocity 100, without a note name or a duration, unless given.
MidiTrigger noteTrigger(quint8 note, quint8 channel = 1, quint8 velocity = 100,
    std::optional<qint64> durationMs = std::nullopt, bool enabled = true);

CachedSongTrigger cachedSong(const QString& songId, const QString& title,
    std::optional<qint64> memoryLocation = std::nullopt, std::optional<MidiTrigger> midi = std::nullopt,
    std::optional<CachedSongSegue> segue = std::nullopt, std::optional<QString> artist = std::nullopt);

// Without a title, a duration or a command after it.
CachedSongSegue songSegue(bool enabled, std::optional<MidiTrigger> midi);

CachedLibraryCue libraryCue(const QString& cueId, const QString& cueType, const QString& title,
    std::optional<MidiTrigger> midi = std::nullopt, std::optional<qint64> durationSec = std::nullopt,
    std::optional<GlobalCommandAction> afterDurationGlobalCommand = std::nullopt);

// A token hash of the stored form, 64 lower-case hex digits: SHA-256 of "abc".
QString abcTokenHash();

PairedDevice pairedDevice(const QString& deviceName, const QDateTime& pairedAt, const QDateTime& lastSeenAt,
    const QString& deviceId = QStringLiteral("ID"), const QString& tokenHash = abcTokenHash());

GlobalMidiCommand globalMidiCommand(GlobalCommandAction action, const QString& label, quint8 note,
    const QString& noteName, bool enabled = true, quint8 channel = 1, quint8 velocity = 127,
    qint64 durationMs = 100);

// The titles of the library's songs in their stored order; none without a library.
std::vector<QString> titles(const std::optional<CachedSongLibrary>& library);
