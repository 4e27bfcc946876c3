#pragma once

// The MIDI sends: every note the bridge sends to its virtual source, each checked before the MIDI manager
// sees it and recorded in the published fields and the log; the window's send buttons. Holds nothing of
// its own but what it uses of the coordinator's. Main thread.

#include "Coordinator/RurireCommandRecord.h"
#include "Coordinator/RurirePublished.h"
#include "Model/RurireMessages.h"
#include "Model/RurireModels.h"
#include "Model/RurireResults.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class MidiRurireManager;

class RurireMidiSends
{
public:
    // What the MIDI sends use of the coordinator's; each outlives them.
    struct Uses
    {
        RurirePublished& published;
        RurireCommandRecord& record;
        RurireLogger& logger;
        const std::function<QDateTime()>& clock;
        MidiRurireManager& midiRurireManager; // started and stopped by the coordinator
    };

    explicit RurireMidiSends(Uses uses);
    RurireMidiSends(const RurireMidiSends&) = delete;
    RurireMidiSends& operator=(const RurireMidiSends&) = delete;

    // The cue routes' MIDI leg, when the DAW mode is MIDI: the request's own trigger.
    MidiTriggerResult sendMidiTrigger(const RurireCueRequest& request);
    // The window's send buttons; each reports through the published fields and the log only.
    void sendTestMIDINote(qint64 note, qint64 channel, const std::optional<QString>& songTitle);
    void sendMIDINote(const CachedSongTrigger& song);
    void sendSegueMIDINote(const CachedSongTrigger& song);
    void sendCueMIDINote(const CachedLibraryCue& cue);

    // The core note send: checks the values, sends, records the note. Does not look at the MIDI switch.
    MidiTriggerResult sendMidiTrigger(qint64 note, qint64 channel, qint64 velocity, qint64 durationMs,
        const std::optional<QString>& songTitle, const std::optional<QString>& noteName);
    // A cached song's own trigger when it has one, else the request's.
    MidiTriggerResult sendMidiTrigger(const std::optional<CachedSongTrigger>& cachedSong,
        const std::optional<RurireMIDITrigger>& fallbackMidi, const std::optional<QString>& songTitle);
    // A global command's note, with its own checks and its status in globalMidiCommandStatus.
    RurireCommandResult sendGlobalMidiCommand(const GlobalMidiCommand& command);
    // A last-trigger status with only its title and the coordinator's clock time.
    LastTriggerStatus freshTriggerStatus(const QString& title) const;

private:
    MidiTriggerResult midiValidationFailure(const QString& message, const std::optional<QString>& songTitle);
    // With the MIDI switch off: the window sender's warning and lastError, and true.
    bool refuseWhileMidiDisabled(const QString& warning);
    // A segue's or cue's trigger from the song-library view, sent under `title`.
    void sendLibraryTrigger(
        const MidiTrigger& trigger, const QString& title, const QString& sentPrefix, const QString& command);

    RurirePublished& m_published;
    RurireCommandRecord& m_record;
    RurireLogger& m_logger;
    const std::function<QDateTime()>& m_clock;
    MidiRurireManager& m_midiRurireManager;
};
