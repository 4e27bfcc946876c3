#pragma once

// The command routing: the global commands from the window and the phone's transport, song and MIDI-note
// triggers, each sent to Pro Tools first and then, once that has finished or has worked long enough, to
// MIDI. Main thread.

#include "Coordinator/RurireCommandRecord.h"
#include "Coordinator/RurireGlobalCommands.h"
#include "Coordinator/RurireMidiSends.h"
#include "Coordinator/RurireProToolsLeg.h"
#include "Coordinator/RurirePublished.h"
#include "Model/RurireMessages.h"
#include "Model/RurireModels.h"
#include "Model/RurireRequestWatch.h"
#include "Model/RurireResults.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct ProToolsClientResult;

class RurireCommandRouter
{
public:
    using CommandCompletion = std::function<void(RurireCommandResult)>;

    // The coordinator's: the first cached song whose id is exactly `songId`.
    using SongLookup = std::function<std::optional<CachedSongTrigger>(const QString& songId)>;

    // What the routing uses of the coordinator's; each outlives it.
    struct Uses
    {
        RurirePublished& published;
        RurireCommandRecord& record;
        RurireLogger& logger;
        RurireMidiSends& midiSends;
        const RurireGlobalCommands& globalCommands; // the note each transport command sends
        RurireProToolsLeg& proTools; // a song trigger's cue (without playing), the transport's play and stop
        QObject* context; // the MIDI leg's wait runs on its thread
        std::chrono::milliseconds midiLegWaitsAtMost;
        SongLookup lookupCachedSong;
    };

    explicit RurireCommandRouter(Uses uses);
    RurireCommandRouter(const RurireCommandRouter&) = delete;
    RurireCommandRouter& operator=(const RurireCommandRouter&) = delete;

    // Global commands, each sent to Pro Tools first and then, once that has finished, to MIDI with the
    // user's note for it.
    void sendGlobalMidiCommandFromUI(GlobalCommandAction action);
    // `done` runs on the main thread, at once when no Pro Tools call is needed. The MIDI leg waits for the
    // Pro Tools leg at most proToolsWaits.midiLegWaitsAtMost.
    void handleTransportTriggerFromAPIAsync(const RurireTransportTriggerRequest& request,
        CommandCompletion done, const RurireRequestWatch& watch = {});

    // Triggers from the phone. The song trigger cues Pro Tools (without playing), then reads the MIDI switch
    // again and sends the song's note, once the cue has finished or proToolsWaits.midiLegWaitsAtMost has
    // passed; `done` runs on the main thread once both legs have, at once when no Pro Tools call is needed.
    void handleSongTriggerFromAPIAsync(const RurireSongTriggerRequest& request, CommandCompletion done,
        const RurireRequestWatch& watch = {});
    RurireCommandResult handleMIDINoteTriggerFromAPI(const RurireMIDINoteTriggerRequest& request);
    // Records a song trigger or cue that the server refused because the bridge is disarmed.
    void logCueBlockedFromAPI(std::optional<qint64> memoryLocation, const std::optional<QString>& songTitle);

private:
    void sendGlobalCommandAsync(GlobalCommandAction action, const QString& source,
        const RurireRequestWatch& watch, CommandCompletion done);
    std::optional<RurireCommandResult> globalMidiLeg(const GlobalMidiCommand& command, const QString& source);
    void joinGlobalCommand(const GlobalMidiCommand& command,
        const std::optional<RurireCommandResult>& proTools, const std::optional<RurireCommandResult>& midi,
        const CommandCompletion& done);
    void handleProToolsTransportAsync(
        GlobalCommandAction action, const RurireRequestWatch& watch, CommandCompletion done);
    // Starts the Pro Tools leg; the MIDI leg runs once that leg has reported or
    // proToolsWaits.midiLegWaitsAtMost has passed, whichever comes first, and `join` once both have.
    using LegResult = std::optional<RurireCommandResult>;
    void runLegsInTurn(std::function<void(CommandCompletion)> proToolsLeg, std::function<LegResult()> midiLeg,
        std::function<void(const RurireCommandResult& proTools, const LegResult& midi)> join);

    struct SongTrigger; // what a song trigger worked out before its Pro Tools leg
    std::optional<RurireCommandResult> songMidiLeg(const SongTrigger& trigger);
    void joinSongTrigger(const SongTrigger& trigger, const std::optional<RurireCommandResult>& proTools,
        const std::optional<RurireCommandResult>& midi, const CommandCompletion& done);
    RurireCommandResult midiNoteTriggerFailure(
        const QString& message, RurireErrorCode errorCode, const std::optional<QString>& label);

    Uses m_uses;
};
