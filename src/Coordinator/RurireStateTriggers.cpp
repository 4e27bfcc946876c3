/*
 * Carries out song triggers and single MIDI notes requested through the API, and records cues that
 * were blocked while disarmed. A song trigger is first settled into one `SongTrigger` from the
 * cache and the request, then goes through a Pro Tools leg and a MIDI leg. `joinSongTrigger`
 * combines whichever legs took part, publishes the status and answers through `done`. The Pro
 * Tools leg finishes later by callback, so its state is copied into the closures, whereas a MIDI
 * note request is validated, sent and answered within one call.
 */
#include "Coordinator/RurireState.h"

#include "Coordinator/RurireCommandLegs.h"
#include "Model/RurireTexts.h"
#include "Model/TextRules.h"
#include "ProTools/ProToolsClient.h"

#include <limits>

namespace {

// Shared by both legs, so a song missing from the cache is explained in the same words for Pro
// Tools and MIDI.
const QString notInCache = QStringLiteral("Song not found in bridge cache. Send songs from Tavi again.");

} // namespace

// Worked out once, before the Pro Tools leg: a sync or a cache clear during that leg changes nothing here.
struct RurireState::SongTrigger
{
    // Empty when the lookup found nothing; the trigger can still go ahead on what the request
    // itself carries.
    std::optional<CachedSongTrigger> song;
    std::optional<RurireMIDITrigger> requestMidi;
    std::optional<QString> title;
    std::optional<qint64> memoryLocation;
    // For the status and the log, falling back to the song id when there is no usable title. The
    // reply uses `title` instead.
    QString statusTitle;
};

// Starts the Pro Tools leg at once and the MIDI leg when Pro Tools answers or the wait runs out,
// whichever is first; `join` runs when both results are there. Take a wait of 200 ms: an answer at
// 80 ms sends the note and joins at 80 ms, and the timer later does nothing. An answer at 500 ms
// finds the note already sent at 200 ms and just joins.
void RurireState::runLegsInTurn(std::function<void(CommandCompletion)> proToolsLeg,
    std::function<LegResult()> midiLeg,
    std::function<void(const RurireCommandResult& proTools, const LegResult& midi)> join)
{
    struct Legs
    {
        std::function<LegResult()> midiLeg;
        std::function<void(const RurireCommandResult&, const LegResult&)> join;
        std::optional<RurireCommandResult> proTools;
        std::optional<LegResult> midi; // set once the MIDI leg has run
    };
    // Shared by the timer's closure and the Pro Tools callback, either of which may be the last to
    // run, so it has to outlive this function and whichever finishes first.
    const auto legs = std::make_shared<Legs>(Legs{std::move(midiLeg), std::move(join), {}, {}});
    const auto runMidiLeg = [legs] {
        // Both the timer and the Pro Tools callback can lead here; this check keeps the note from
        // being sent a second time.
        if (legs->midi)
            return;
        legs->midi = legs->midiLeg();
        // Empty when the timer came first. The join is then left to the Pro Tools callback, which
        // finds `midi` set.
        if (legs->proTools)
            legs->join(*legs->proTools, *legs->midi);
    };
    // A Pro Tools that does not answer must not hold the note back.
    QTimer::singleShot(m_proToolsWaits.midiLegWaitsAtMost, Qt::PreciseTimer, this, runMidiLeg);
    proToolsLeg([legs, runMidiLeg](const RurireCommandResult& proTools) {
        // Must be stored before `runMidiLeg` is called, since that reads it to decide whether to
        // join. The other way round, the join would not take place.
        legs->proTools = proTools;
        if (legs->midi)
            legs->join(*legs->proTools, *legs->midi);
        else
            runMidiLeg();
    });
}

void RurireState::handleSongTriggerFromAPIAsync(
    const RurireSongTriggerRequest& request, CommandCompletion done, const RurireRequestWatch& watch)
{
    m_logger.info(QStringLiteral("Received song_trigger request for songId ")
        + request.songId.value_or(QStringLiteral("unknown")) + QLatin1Char('.'));
    const std::optional<QString> songId = rurire::trimmedOrNone(request.songId);
    if (!songId) {
        const QString missing = QStringLiteral("Missing songId.");
        m_record.recordFailedCommand(QStringLiteral("Song Trigger"), missing, &RurireLogger::error, missing);
        // Nothing has been looked up yet, so the reply echoes the location and title of the
        // request.
        done(rurire::commandResult(
            false, missing, RurireErrorCode::missingSongId, request.memoryLocation, request.songTitle));
        return;
    }

    SongTrigger trigger;
    trigger.song = m_songCache.lookupCachedSong(*songId);
    trigger.requestMidi = request.midi;
    // The cached title takes precedence over the one the phone sent.
    trigger.title = trigger.song ? std::optional(trigger.song->title) : request.songTitle;
    // The cached location wins, but a cached song without one falls back to the request. A song
    // that is not cached can thus still be cued if the phone sent a location.
    trigger.memoryLocation = trigger.song && trigger.song->memoryLocation ? trigger.song->memoryLocation
                                                                          : request.memoryLocation;
    // A blank title from the phone counts as none here; the reply still echoes it as sent.
    trigger.statusTitle = rurire::trimmedOrNone(trigger.title).value_or(*songId);

    // Checked after the lookup so that the status and the reply can name the song; with both
    // outputs off, neither leg is started.
    if (!outputSettings().proToolsEnabled && !outputSettings().midiEnabled) {
        const QString none = QStringLiteral("No outputs enabled.");
        m_record.recordFailedCommand(QStringLiteral("Song Trigger"), none, &RurireLogger::warning,
            QStringLiteral("song_trigger skipped because no outputs are enabled."));
        LastTriggerStatus status = freshTriggerStatus(trigger.statusTitle);
        status.warning = none;
        m_published.assign<Field::lastTriggerStatus>(status);
        done(rurire::commandResult(
            false, none, RurireErrorCode::noOutputsEnabled, trigger.memoryLocation, trigger.title));
        return;
    }

    if (!outputSettings().proToolsEnabled) {
        // An empty Pro Tools result means the leg was not wanted, unlike a failed one. The note
        // goes out immediately, with no wait.
        joinSongTrigger(trigger, std::nullopt, songMidiLeg(trigger), done);
        return;
    }
    if (!trigger.memoryLocation) {
        // Tells a cached song that has no location from a song that is not in the cache, where
        // sending the songs again may help.
        const QString skipped
            = trigger.song ? QStringLiteral("No Pro Tools memory location found for this song.") : notInCache;
        m_record.recordFailedCommand(QStringLiteral("Song Trigger"), skipped, &RurireLogger::warning,
            QStringLiteral("Pro Tools song output skipped: ") + skipped);
        // Having no location fails the Pro Tools leg alone. The failure is handed to the join as a
        // result, and the MIDI leg still gets its turn.
        const RurireCommandResult proTools
            = rurire::commandResult(false, skipped, RurireErrorCode::noMemoryLocation);
        joinSongTrigger(trigger, proTools, songMidiLeg(trigger), done);
        return;
    }
    m_logger.info(QStringLiteral("Sending Pro Tools memory location ")
        + QString::number(*trigger.memoryLocation) + QStringLiteral(" for song trigger ")
        + trigger.statusTitle + QLatin1Char('.'));
    // The closures hold `trigger`, `watch` and `done` by value because they can run after this
    // function has returned and the caller's request is gone.
    runLegsInTurn(
        [this, trigger, watch](CommandCompletion legDone) {
            cueFromAPIAsync(
                *trigger.memoryLocation, trigger.title,
                [this, legDone = std::move(legDone)](const ProToolsClientResult& cued) {
                    m_logger.info(QStringLiteral("Pro Tools song output ")
                        + (cued.ok ? QStringLiteral("sent") : QStringLiteral("failed")) + QStringLiteral(": ")
                        + cued.message);
                    legDone(rurire::proToolsLeg(cued));
                },
                watch);
        },
        [this, trigger] { return songMidiLeg(trigger); },
        [this, trigger, done](const RurireCommandResult& proTools, const LegResult& midi) {
            joinSongTrigger(trigger, proTools, midi, done);
        });
}

// The MIDI leg, once the Pro Tools leg (if any) has finished or has worked long enough. The MIDI switch is
// read here, since it may have changed while Pro Tools worked.
std::optional<RurireCommandResult> RurireState::songMidiLeg(const SongTrigger& trigger)
{
    // Stays empty when MIDI is switched off, which tells the join that this leg took no part
    // rather than that it failed.
    std::optional<RurireCommandResult> midi;
    if (outputSettings().midiEnabled) {
        // A MIDI trigger in the request is enough to go on without a cached song; the leg fails
        // here when both are missing.
        if (!trigger.song && !trigger.requestMidi) {
            m_record.recordFailedCommand(QStringLiteral("Song Trigger"), notInCache, &RurireLogger::warning,
                QStringLiteral("MIDI song output skipped: ") + notInCache);
            midi = rurire::commandResult(false, notInCache, RurireErrorCode::songNotFound);
        } else {
            const MidiTriggerResult sent = sendMidiTrigger(trigger.song, trigger.requestMidi, trigger.title);
            m_logger.info(QStringLiteral("MIDI song output ")
                + (sent.ok ? QStringLiteral("sent") : QStringLiteral("skipped")) + QStringLiteral(": ")
                + sent.message);
            midi = rurire::commandResult(sent.ok, sent.message, sent.errorCode);
        }
    }
    return midi;
}

void RurireState::joinSongTrigger(const SongTrigger& trigger,
    const std::optional<RurireCommandResult>& proTools, const std::optional<RurireCommandResult>& midi,
    const CommandCompletion& done)
{
    RurireCommandResult result = rurire::joinedLegs(proTools, midi);
    // The location and title belong to the trigger as a whole, so they are set on the joined
    // result whichever leg succeeded.
    result.memoryLocation = trigger.memoryLocation;
    result.songTitle = trigger.title;
    // Starts from a fresh status, and a leg that took no part writes no message into it.
    LastTriggerStatus status = freshTriggerStatus(trigger.statusTitle);
    if (proTools)
        status.proToolsResult = proTools->message;
    if (midi)
        status.midiResult = midi->message;
    if (!result.ok)
        status.warning = QStringLiteral("No enabled output completed the song trigger.");
    // The status is published before `done` runs, so whatever the reply sets off already finds it
    // in place.
    m_published.assign<Field::lastTriggerStatus>(status);
    done(result);
}

RurireCommandResult RurireState::handleMIDINoteTriggerFromAPI(const RurireMIDINoteTriggerRequest& request)
{
    // The label is preferred to the note name. This choice is for the log line; the title used for
    // sending is worked out further down.
    const QString named = request.label ? *request.label
        : request.noteName              ? *request.noteName
                                        : QStringLiteral("unnamed note");
    m_logger.info(QStringLiteral("midi_note_trigger received for ") + named + QLatin1Char('.'));
    if (!outputSettings().midiEnabled) {
        const QString disabled = QStringLiteral("MIDI output is disabled.");
        m_record.recordFailedCommand(QStringLiteral("MIDI Note Trigger"), disabled, &RurireLogger::warning,
            QStringLiteral("midi_note_trigger skipped because MIDI output is disabled."));
        return rurire::commandResult(
            false, disabled, RurireErrorCode::midiOutputDisabled, std::nullopt, request.label);
    }

    const auto within = [](const std::optional<qint64>& value, qint64 lowest, qint64 highest) {
        return value && *value >= lowest && *value <= highest;
    };
    // The checks run in a fixed order and the first failure answers, so a request with a bad note
    // and a bad channel reports the note. Nothing gets a default here: a missing value fails like
    // one out of range.
    if (!within(request.note, 0, 127))
        return midiNoteTriggerFailure(
            QStringLiteral("Invalid MIDI note."), RurireErrorCode::invalidMidiNote, request.label);
    if (!within(request.channel, 1, 16))
        return midiNoteTriggerFailure(
            QStringLiteral("Invalid MIDI channel."), RurireErrorCode::invalidMidiChannel, request.label);
    if (!within(request.velocity, 0, 127))
        return midiNoteTriggerFailure(
            QStringLiteral("Invalid MIDI velocity."), RurireErrorCode::invalidMidiVelocity, request.label);
    // The upper bound is the largest value the type holds, so in effect the duration must be
    // present and at least 1.
    if (!within(request.durationMs, 1, std::numeric_limits<qint64>::max()))
        return midiNoteTriggerFailure(
            QStringLiteral("Invalid MIDI duration."), RurireErrorCode::invalidMidiDuration, request.label);

    // A blank label counts as none from here on, while the validation failures above return it as
    // it was sent.
    const std::optional<QString> sendTitle = rurire::trimmedOrNone(request.label);
    // The values can be dereferenced because each has passed `within`, which rejects a missing
    // one.
    const qint64 note = *request.note;
    const qint64 channel = *request.channel;
    const MidiTriggerResult sent
        = sendMidiTrigger(note, channel, *request.velocity, *request.durationMs, sendTitle, request.noteName);
    // A failed send returns before `lastTriggerStatus` is assigned here, so the status below is
    // published for notes that were sent.
    if (!sent.ok)
        return rurire::commandResult(false, sent.message, sent.errorCode, std::nullopt, sendTitle);

    const QString message = QStringLiteral("MIDI note sent: ")
        + (sendTitle ? *sendTitle + QStringLiteral(", ") : QString())
        + rurire::noteOnChannelText(rurire::midiNoteDisplayName(request.noteName, note), note, channel);
    m_record.recordSuccess(QStringLiteral("MIDI Note Trigger"));
    LastTriggerStatus status = freshTriggerStatus(sendTitle.value_or(QStringLiteral("MIDI Note")));
    status.midiResult = message;
    m_published.assign<Field::lastTriggerStatus>(status);
    m_logger.info(message);
    return rurire::commandResult(true, message, std::nullopt, std::nullopt, sendTitle);
}

// The single exit for all four range checks: it records the failure, logs it with its own prefix
// and builds the reply.
RurireCommandResult RurireState::midiNoteTriggerFailure(
    const QString& message, RurireErrorCode errorCode, const std::optional<QString>& label)
{
    m_record.recordFailedCommand(QStringLiteral("MIDI Note Trigger"), message, &RurireLogger::warning,
        QStringLiteral("midi_note_trigger validation failed: ") + message);
    return rurire::commandResult(false, message, errorCode, std::nullopt, label);
}

void RurireState::logCueBlockedFromAPI(
    std::optional<qint64> memoryLocation, const std::optional<QString>& songTitle)
{
    const std::optional<QString> title = rurire::trimmedOrNone(songTitle);
    const QString location = memoryLocation ? QString::number(*memoryLocation) : QString();
    QString blocked;
    // The case with both values has to come first, since the title test below would match it as
    // well and lose the location.
    if (title && memoryLocation)
        blocked = QStringLiteral("API cue blocked while disarmed for ") + *title
            + QStringLiteral(", memory location ") + location + QLatin1Char('.');
    else if (title)
        blocked = QStringLiteral("API trigger blocked while disarmed for ") + *title + QLatin1Char('.');
    else if (memoryLocation)
        blocked = QStringLiteral("API cue blocked while disarmed for memory location ") + location
            + QLatin1Char('.');
    else
        blocked = QStringLiteral("API trigger blocked while disarmed.");
    // The recorded error is the same fixed sentence in all four cases; the song and location go
    // into the log line.
    m_record.recordFailedCommand(QStringLiteral("Cue Blocked"),
        QStringLiteral("Doruri must be armed before cueing playback."), &RurireLogger::warning, blocked);
    // Without a location in the request, the one shown from an earlier cue is left alone.
    if (memoryLocation)
        m_published.assign<Field::lastMemoryLocation>(memoryLocation);
}
