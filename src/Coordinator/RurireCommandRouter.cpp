/*
 * Carries out global commands, song triggers and single MIDI notes on the enabled outputs and
 * gives one result for each. Commands and song triggers are refused early when they are unusable
 * or both outputs are off; otherwise a Pro Tools leg and a MIDI leg run, and a join step builds
 * the reply and lastTriggerStatus from them. runLegsInTurn lets MIDI overtake a slow Pro Tools, so
 * the reply may come after the handler has returned. A MIDI note has no Pro Tools leg and is
 * checked, sent and answered in one call.
 */
#include "Coordinator/RurireCommandRouter.h"

#include "Coordinator/RurireCommandLegs.h"
#include "Model/RurireTexts.h"
#include "Model/TextRules.h"
#include "ProTools/ProToolsClient.h"

#include <QTimer>

#include <limits>
#include <memory>

namespace {

// For log lines: a leg that was tried and failed also reads as skipped, and the message after it
// gives the cause.
QString sentOrSkipped(bool ok)
{
    return ok ? QStringLiteral("sent") : QStringLiteral("skipped");
}

// Used by both legs of a song trigger: by Pro Tools when the song is not cached and the request
// names no memory location, by MIDI when the song is not cached and the request brings no MIDI
// data.
const QString notInCache = QStringLiteral("Song not found in bridge cache. Send songs from Tavi again.");

} // namespace

using Field = RurirePublished::Field;

RurireCommandRouter::RurireCommandRouter(Uses uses)
    : m_uses(std::move(uses))
{
}

void RurireCommandRouter::sendGlobalMidiCommandFromUI(GlobalCommandAction action)
{
    // No phone request stands behind the UI, so the watch is a default one and the result is
    // dropped; the outcome shows in the published fields and the log.
    sendGlobalCommandAsync(action, QStringLiteral("UI"), {}, [](const RurireCommandResult&) {});
}

void RurireCommandRouter::handleTransportTriggerFromAPIAsync(
    const RurireTransportTriggerRequest& request, CommandCompletion done, const RurireRequestWatch& watch)
{
    m_uses.logger.info(QStringLiteral("transport_trigger received for action ")
        + request.action.value_or(QStringLiteral("missing")) + QLatin1Char('.'));
    const std::optional<GlobalCommandAction> action = rurire::normalizedGlobalCommandAction(request.action);
    if (!action) {
        const QString unknown = QStringLiteral("Unknown transport action.");
        m_uses.published.assign<Field::globalMidiCommandStatus>(unknown);
        // recordError and not recordFailedCommand: no command was recognized that could be named,
        // so lastCommand keeps its value.
        m_uses.record.recordError(unknown, &RurireLogger::error, unknown);
        done(rurire::commandResult(false, unknown, RurireErrorCode::unknownTransportAction));
        return;
    }
    m_uses.logger.info(QStringLiteral("transport_trigger action normalized to ") + rurire::rawValueOf(*action)
        + QLatin1Char('.'));
    sendGlobalCommandAsync(*action, QStringLiteral("transport_trigger"), watch, std::move(done));
}

void RurireCommandRouter::sendGlobalCommandAsync(GlobalCommandAction action, const QString& source,
    const RurireRequestWatch& watch, CommandCompletion done)
{
    // Held by value and copied into the lambdas below, so that a change to the configured command
    // while Pro Tools works does not alter the one being sent.
    const GlobalMidiCommand command = m_uses.globalCommands.globalMidiCommand(action);
    const QString raw = rurire::rawValueOf(action);
    m_uses.logger.info(QStringLiteral("Configured global command found for ") + raw + QStringLiteral(": ")
        + rurire::globalMidiDetailsText(command) + QLatin1Char('.'));

    if (!m_uses.published.outputSettings().proToolsEnabled
        && !m_uses.published.outputSettings().midiEnabled) {
        const QString none = QStringLiteral("No outputs enabled.");
        m_uses.published.assign<Field::globalMidiCommandStatus>(none);
        m_uses.record.recordFailedCommand(QStringLiteral("Global Command: ") + rurire::displayNameOf(action),
            none, &RurireLogger::warning,
            source + QLatin1Char(' ') + raw + QStringLiteral(" skipped because no outputs are enabled."));
        LastTriggerStatus status = m_uses.midiSends.freshTriggerStatus(
            QStringLiteral("Command: ") + rurire::displayNameOf(action));
        status.warning = none;
        m_uses.published.assign<Field::lastTriggerStatus>(status);
        done(rurire::commandResult(false, none, RurireErrorCode::noOutputsEnabled));
        return;
    }

    // With Pro Tools off its leg is empty, not failed: it adds no text to the reply and no error
    // code. The MIDI leg then runs at once, and `done` is called before this function returns.
    if (!m_uses.published.outputSettings().proToolsEnabled) {
        joinGlobalCommand(command, std::nullopt, globalMidiLeg(command, source), done);
        return;
    }
    m_uses.logger.info(QStringLiteral("Routing ") + source + QLatin1Char(' ') + raw
        + QStringLiteral(" to Pro Tools output."));
    // The lambdas may run after this function has returned, so they hold copies of the action, the
    // command, the source, the watch and `done`, never references to the locals. They also use
    // `this`, which must still exist then.
    runLegsInTurn(
        [this, action, watch](CommandCompletion legDone) {
            handleProToolsTransportAsync(
                action, watch, [this, legDone = std::move(legDone)](const RurireCommandResult& proTools) {
                    m_uses.logger.info(QStringLiteral("Pro Tools transport ") + sentOrSkipped(proTools.ok)
                        + QStringLiteral(": ") + proTools.message);
                    legDone(proTools);
                });
        },
        [this, command, source] { return globalMidiLeg(command, source); },
        [this, command, done](const RurireCommandResult& proTools, const LegResult& midi) {
            joinGlobalCommand(command, proTools, midi, done);
        });
}

// The MIDI leg, once the Pro Tools leg (if any) has finished or has worked long enough. The MIDI switch is
// read here, since it may have changed while Pro Tools worked.
std::optional<RurireCommandResult> RurireCommandRouter::globalMidiLeg(
    const GlobalMidiCommand& command, const QString& source)
{
    // Stays empty when MIDI is off, which the join reads as a leg that did not run. If MIDI is
    // switched off while Pro Tools works, the reply carries the Pro Tools part alone.
    std::optional<RurireCommandResult> midi;
    if (m_uses.published.outputSettings().midiEnabled) {
        const QString raw = rurire::rawValueOf(command.action);
        m_uses.logger.info(QStringLiteral("Routing ") + source + QLatin1Char(' ') + raw
            + QStringLiteral(" to MIDI output."));
        midi = m_uses.midiSends.sendGlobalMidiCommand(command);
        m_uses.logger.info(QStringLiteral("MIDI global command ") + sentOrSkipped(midi->ok)
            + QStringLiteral(": ") + midi->message);
    }
    return midi;
}

void RurireCommandRouter::joinGlobalCommand(const GlobalMidiCommand& command,
    const std::optional<RurireCommandResult>& proTools, const std::optional<RurireCommandResult>& midi,
    const CommandCompletion& done)
{
    const RurireCommandResult result = rurire::joinedLegs(proTools, midi);
    LastTriggerStatus status = m_uses.midiSends.freshTriggerStatus(
        QStringLiteral("Command: ") + rurire::displayNameOf(command.action));
    if (proTools)
        status.proToolsResult = proTools->message;
    if (midi)
        status.midiResult = midi->message;
    status.transportResult = result.message;
    // The warning is for a command that no leg completed. When Pro Tools fails and MIDI is sent,
    // the result is ok and the failure shows only in proToolsResult and the joined message.
    if (!result.ok)
        status.warning = QStringLiteral("No enabled output completed the command.");
    // Published before `done`, so that whatever the completion sets off already finds this
    // command's status.
    m_uses.published.assign<Field::lastTriggerStatus>(status);
    done(result);
}

void RurireCommandRouter::handleProToolsTransportAsync(
    GlobalCommandAction action, const RurireRequestWatch& watch, CommandCompletion done)
{
    // Wraps a completion for the client: the status is published first, then the result goes on as
    // a leg. The wrapper takes `done` over, so it is built only in the case that uses it.
    const auto finishedWith = [this](CommandCompletion done) {
        return [this, done = std::move(done)](const ProToolsClientResult& result) {
            // The client's own words, not the user-facing form that lastError gets.
            m_uses.published.assign<Field::globalMidiCommandStatus>(result.message);
            done(rurire::proToolsLeg(result));
        };
    };
    if (rurire::reachesProTools(action)) {
        // Lists the actions with no default, so that a compiler that checks enum switches can
        // point here when an action is added.
        switch (action) {
        case GlobalCommandAction::play:
            m_uses.proTools.play(finishedWith(std::move(done)), watch);
            return;
        case GlobalCommandAction::stop:
        // Pro Tools gets the same stop call for both actions.
        case GlobalCommandAction::allStop:
            m_uses.proTools.stop(finishedWith(std::move(done)), watch);
            return;
        case GlobalCommandAction::next:
        case GlobalCommandAction::previous:
        case GlobalCommandAction::panic:
        case GlobalCommandAction::fadeIn:
        case GlobalCommandAction::fadeOut:
            break; // no client call: refused below like any action that does not reach Pro Tools
        }
    }

    // This refuses only the Pro Tools leg. For panic with MIDI on, the MIDI leg still runs after
    // it, and if that is sent the joined reply is ok.
    const QString unsupported
        = rurire::displayNameOf(action) + QStringLiteral(" is not configured for Pro Tools mode.");
    m_uses.published.assign<Field::globalMidiCommandStatus>(unsupported);
    m_uses.record.recordFailedCommand(QStringLiteral("Global Command: ") + rurire::displayNameOf(action),
        unsupported, &RurireLogger::warning,
        QStringLiteral("Unsupported Pro Tools transport action: ") + rurire::rawValueOf(action)
            + QLatin1Char('.'));
    // `done` is still whole here: the cases that move it away return at once.
    done(rurire::commandResult(false, unsupported, RurireErrorCode::unsupportedProToolsTransportAction));
}

// Worked out once, before the Pro Tools leg: a sync or a cache clear during that leg changes nothing here.
struct RurireCommandRouter::SongTrigger
{
    // Empty when the songId is not in the cache.
    std::optional<CachedSongTrigger> song;
    // The MIDI data the request itself brings; with it, a song that is not cached still gets as
    // far as sendMidiTrigger.
    std::optional<RurireMIDITrigger> requestMidi;
    // The cached title for a cached song, else the request's as it was sent, which may be blank or
    // absent.
    std::optional<QString> title;
    // When empty, the Pro Tools leg is refused without a call to the client.
    std::optional<qint64> memoryLocation;
    // What the status and the log show: the title, or the trimmed songId when the title is blank
    // or absent.
    QString statusTitle;
};

// Calls `join` when both legs have a result, whichever comes last. With a limit of 500 ms, a Pro
// Tools answer after 120 ms runs the MIDI leg at once, joins, and leaves the timer nothing to do.
// An answer after 3 s finds that the timer ran the MIDI leg at 500 ms, and only joins.
// `proToolsLeg` must call its completion exactly once: without a call nothing is joined or
// answered, and a second call would join again.
void RurireCommandRouter::runLegsInTurn(std::function<void(CommandCompletion)> proToolsLeg,
    std::function<LegResult()> midiLeg,
    std::function<void(const RurireCommandResult& proTools, const LegResult& midi)> join)
{
    struct Legs
    {
        std::function<LegResult()> midiLeg;
        std::function<void(const RurireCommandResult&, const LegResult&)> join;
        std::optional<RurireCommandResult> proTools;
        // The outer optional tells whether the leg has run, the inner one whether it had a result.
        // With a single optional, a leg that ran while MIDI was off would look as if it had not
        // run, and the timer would run it again.
        std::optional<LegResult> midi; // set once the MIDI leg has run
    };
    // Shared by the timer and the Pro Tools completion, since either may be the last to need it
    // and both can outlive this call.
    const auto legs = std::make_shared<Legs>(Legs{std::move(midiLeg), std::move(join), {}, {}});
    const auto runMidiLeg = [legs] {
        // Both the timer and the Pro Tools completion come here; whichever is second stops, so the
        // MIDI leg is not sent twice.
        if (legs->midi)
            return;
        legs->midi = legs->midiLeg();
        // Empty when the timer came first; the Pro Tools completion then does the join.
        if (legs->proTools)
            legs->join(*legs->proTools, *legs->midi);
    };
    // A Pro Tools that does not answer must not hold the note back.
    QTimer::singleShot(m_uses.midiLegWaitsAtMost, Qt::PreciseTimer, m_uses.context, runMidiLeg);
    // Started after the timer is set, and it may answer inside this very call, as a refused
    // transport action does. Both legs are then finished and joined before this function returns,
    // and the timer later finds the MIDI leg done.
    proToolsLeg([legs, runMidiLeg](const RurireCommandResult& proTools) {
        // Stored before runMidiLeg is called, which joins only if it finds this result.
        legs->proTools = proTools;
        if (legs->midi)
            legs->join(*legs->proTools, *legs->midi);
        else
            runMidiLeg();
    });
}

void RurireCommandRouter::handleSongTriggerFromAPIAsync(
    const RurireSongTriggerRequest& request, CommandCompletion done, const RurireRequestWatch& watch)
{
    m_uses.logger.info(QStringLiteral("Received song_trigger request for songId ")
        + request.songId.value_or(QStringLiteral("unknown")) + QLatin1Char('.'));
    const std::optional<QString> songId = rurire::trimmedOrNone(request.songId);
    if (!songId) {
        const QString missing = QStringLiteral("Missing songId.");
        m_uses.record.recordFailedCommand(
            QStringLiteral("Song Trigger"), missing, &RurireLogger::error, missing);
        // Nothing has been looked up yet, so the reply gives back the location and title just as
        // the phone sent them.
        done(rurire::commandResult(
            false, missing, RurireErrorCode::missingSongId, request.memoryLocation, request.songTitle));
        return;
    }

    SongTrigger trigger;
    // Looked up by the trimmed id, so spaces around it do not matter.
    trigger.song = m_uses.lookupCachedSong(*songId);
    trigger.requestMidi = request.midi;
    trigger.title = trigger.song ? std::optional(trigger.song->title) : request.songTitle;
    // The cache wins where it has a location: cached 12 and requested 7 gives 12, while a cached
    // song without one gives 7. The title has no such second step: a cached song's title is taken
    // even when it is blank.
    trigger.memoryLocation = trigger.song && trigger.song->memoryLocation ? trigger.song->memoryLocation
                                                                          : request.memoryLocation;
    // A blank title from the phone counts as none here; the reply still echoes it as sent.
    trigger.statusTitle = rurire::trimmedOrNone(trigger.title).value_or(*songId);

    if (!m_uses.published.outputSettings().proToolsEnabled
        && !m_uses.published.outputSettings().midiEnabled) {
        const QString none = QStringLiteral("No outputs enabled.");
        m_uses.record.recordFailedCommand(QStringLiteral("Song Trigger"), none, &RurireLogger::warning,
            QStringLiteral("song_trigger skipped because no outputs are enabled."));
        LastTriggerStatus status = m_uses.midiSends.freshTriggerStatus(trigger.statusTitle);
        status.warning = none;
        m_uses.published.assign<Field::lastTriggerStatus>(status);
        done(rurire::commandResult(
            false, none, RurireErrorCode::noOutputsEnabled, trigger.memoryLocation, trigger.title));
        return;
    }

    // Comes before the test for a memory location, so that a song without one is no failure while
    // only MIDI is in use.
    if (!m_uses.published.outputSettings().proToolsEnabled) {
        joinSongTrigger(trigger, std::nullopt, songMidiLeg(trigger), done);
        return;
    }
    // Without a location there is nothing to cue, so the Pro Tools leg fails here and no wait is
    // needed. The MIDI leg still runs, and if it is sent the joined reply is ok.
    if (!trigger.memoryLocation) {
        const QString skipped
            = trigger.song ? QStringLiteral("No Pro Tools memory location found for this song.") : notInCache;
        m_uses.record.recordFailedCommand(QStringLiteral("Song Trigger"), skipped, &RurireLogger::warning,
            QStringLiteral("Pro Tools song output skipped: ") + skipped);
        const RurireCommandResult proTools
            = rurire::commandResult(false, skipped, RurireErrorCode::noMemoryLocation);
        joinSongTrigger(trigger, proTools, songMidiLeg(trigger), done);
        return;
    }
    m_uses.logger.info(QStringLiteral("Sending Pro Tools memory location ")
        + QString::number(*trigger.memoryLocation) + QStringLiteral(" for song trigger ")
        + trigger.statusTitle + QLatin1Char('.'));
    runLegsInTurn(
        [this, trigger, watch](CommandCompletion legDone) {
            // The location can be read without a test: it was checked above, and this lambda holds
            // its own copy of the trigger.
            m_uses.proTools.cue(
                *trigger.memoryLocation, trigger.title,
                [this, legDone = std::move(legDone)](const ProToolsClientResult& cued) {
                    m_uses.logger.info(QStringLiteral("Pro Tools song output ")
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
std::optional<RurireCommandResult> RurireCommandRouter::songMidiLeg(const SongTrigger& trigger)
{
    // Left empty when MIDI is off, so that the join counts the leg as not run rather than failed.
    std::optional<RurireCommandResult> midi;
    if (m_uses.published.outputSettings().midiEnabled) {
        // Refused only when neither the cache nor the request knows the song. With either of them,
        // sendMidiTrigger decides, and its outcome becomes the leg.
        if (!trigger.song && !trigger.requestMidi) {
            m_uses.record.recordFailedCommand(QStringLiteral("Song Trigger"), notInCache,
                &RurireLogger::warning, QStringLiteral("MIDI song output skipped: ") + notInCache);
            // When Pro Tools also failed with a code, joinedLegs prefers that one, so the phone
            // gets songNotFound only if Pro Tools was off or failed without a code.
            midi = rurire::commandResult(false, notInCache, RurireErrorCode::songNotFound);
        } else {
            const MidiTriggerResult sent
                = m_uses.midiSends.sendMidiTrigger(trigger.song, trigger.requestMidi, trigger.title);
            m_uses.logger.info(QStringLiteral("MIDI song output ")
                + (sent.ok ? QStringLiteral("sent") : QStringLiteral("skipped")) + QStringLiteral(": ")
                + sent.message);
            midi = rurire::commandResult(sent.ok, sent.message, sent.errorCode);
        }
    }
    return midi;
}

void RurireCommandRouter::joinSongTrigger(const SongTrigger& trigger,
    const std::optional<RurireCommandResult>& proTools, const std::optional<RurireCommandResult>& midi,
    const CommandCompletion& done)
{
    RurireCommandResult result = rurire::joinedLegs(proTools, midi);
    // Set on success and failure alike, so that the phone hears which location and title were
    // settled on, for instance the cached ones in place of those it sent.
    result.memoryLocation = trigger.memoryLocation;
    result.songTitle = trigger.title;
    LastTriggerStatus status = m_uses.midiSends.freshTriggerStatus(trigger.statusTitle);
    if (proTools)
        status.proToolsResult = proTools->message;
    if (midi)
        status.midiResult = midi->message;
    // Only when both legs failed or the one that ran did; a single failed leg beside one that
    // worked shows in its own field.
    if (!result.ok)
        status.warning = QStringLiteral("No enabled output completed the song trigger.");
    m_uses.published.assign<Field::lastTriggerStatus>(status);
    done(result);
}

// Answers through its return value, as nothing here waits for Pro Tools. The checks stop at the
// first failure: note 200 on channel 0 is reported as an invalid note, and the channel is not
// mentioned.
RurireCommandResult RurireCommandRouter::handleMIDINoteTriggerFromAPI(
    const RurireMIDINoteTriggerRequest& request)
{
    // For the log line only; the note is sent and answered under the trimmed label, worked out
    // further down.
    const QString named = request.label ? *request.label
        : request.noteName              ? *request.noteName
                                        : QStringLiteral("unnamed note");
    m_uses.logger.info(QStringLiteral("midi_note_trigger received for ") + named + QLatin1Char('.'));
    // Tested before the fields, so with MIDI off even a request with a bad note is answered with
    // midiOutputDisabled.
    if (!m_uses.published.outputSettings().midiEnabled) {
        const QString disabled = QStringLiteral("MIDI output is disabled.");
        m_uses.record.recordFailedCommand(QStringLiteral("MIDI Note Trigger"), disabled,
            &RurireLogger::warning,
            QStringLiteral("midi_note_trigger skipped because MIDI output is disabled."));
        return rurire::commandResult(
            false, disabled, RurireErrorCode::midiOutputDisabled, std::nullopt, request.label);
    }

    // A missing value fails just like one out of range, which is why the fields can be read
    // further down without another test.
    const auto within = [](const std::optional<qint64>& value, qint64 lowest, qint64 highest) {
        return value && *value >= lowest && *value <= highest;
    };
    if (!within(request.note, 0, 127))
        return midiNoteTriggerFailure(
            QStringLiteral("Invalid MIDI note."), RurireErrorCode::invalidMidiNote, request.label);
    if (!within(request.channel, 1, 16))
        return midiNoteTriggerFailure(
            QStringLiteral("Invalid MIDI channel."), RurireErrorCode::invalidMidiChannel, request.label);
    if (!within(request.velocity, 0, 127))
        return midiNoteTriggerFailure(
            QStringLiteral("Invalid MIDI velocity."), RurireErrorCode::invalidMidiVelocity, request.label);
    // The upper bound is the largest qint64, so only a missing duration or one below 1 fails.
    if (!within(request.durationMs, 1, std::numeric_limits<qint64>::max()))
        return midiNoteTriggerFailure(
            QStringLiteral("Invalid MIDI duration."), RurireErrorCode::invalidMidiDuration, request.label);

    // From here on a blank label counts as none, and replies carry the trimmed one; the refusals
    // above give the label back as it was sent.
    const std::optional<QString> sendTitle = rurire::trimmedOrNone(request.label);
    const qint64 note = *request.note;
    const qint64 channel = *request.channel;
    const MidiTriggerResult sent = m_uses.midiSends.sendMidiTrigger(
        note, channel, *request.velocity, *request.durationMs, sendTitle, request.noteName);
    // A failed send is just passed back from here; the steps below are for a note that went out.
    if (!sent.ok)
        return rurire::commandResult(false, sent.message, sent.errorCode, std::nullopt, sendTitle);

    // With the label Intro the text begins "MIDI note sent: Intro, " and the note follows; without
    // a label the note comes straight after the colon.
    const QString message = QStringLiteral("MIDI note sent: ")
        + (sendTitle ? *sendTitle + QStringLiteral(", ") : QString())
        + rurire::noteOnChannelText(rurire::midiNoteDisplayName(request.noteName, note), note, channel);
    // Must wait until the send is known to have worked, since it also clears the errors left by
    // earlier commands.
    m_uses.record.recordSuccess(QStringLiteral("MIDI Note Trigger"));
    LastTriggerStatus status
        = m_uses.midiSends.freshTriggerStatus(sendTitle.value_or(QStringLiteral("MIDI Note")));
    status.midiResult = message;
    m_uses.published.assign<Field::lastTriggerStatus>(status);
    m_uses.logger.info(message);
    return rurire::commandResult(true, message, std::nullopt, std::nullopt, sendTitle);
}

// Records the refusal and builds its reply, so that each check can end in one return. lastError
// and the phone get the bare message; the log line gets a prefix that names the request.
RurireCommandResult RurireCommandRouter::midiNoteTriggerFailure(
    const QString& message, RurireErrorCode errorCode, const std::optional<QString>& label)
{
    m_uses.record.recordFailedCommand(QStringLiteral("MIDI Note Trigger"), message, &RurireLogger::warning,
        QStringLiteral("midi_note_trigger validation failed: ") + message);
    return rurire::commandResult(false, message, errorCode, std::nullopt, label);
}

// Sends nothing and gives no reply: it only records that a cue was held back. The log wording
// follows what is known of the cue. A blank title counts as none, so a title of spaces with
// location 5 is logged as "API cue blocked while disarmed for memory location 5."
void RurireCommandRouter::logCueBlockedFromAPI(
    std::optional<qint64> memoryLocation, const std::optional<QString>& songTitle)
{
    const std::optional<QString> title = rurire::trimmedOrNone(songTitle);
    const QString location = memoryLocation ? QString::number(*memoryLocation) : QString();
    QString blocked;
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
    // lastError gets the same advice whatever was blocked; the title and location go only into the
    // log line.
    m_uses.record.recordFailedCommand(QStringLiteral("Cue Blocked"),
        QStringLiteral("Doruri must be armed before cueing playback."), &RurireLogger::warning, blocked);
    // Without a location the field keeps the one published before, rather than being emptied.
    if (memoryLocation)
        m_uses.published.assign<Field::lastMemoryLocation>(memoryLocation);
}
