/*
 * Keeps the note settings of the global commands and carries each command out on the enabled
 * outputs. The window's button and the phone's trigger meet in one routing function, which runs
 * the Pro Tools leg first and the MIDI leg after it, then joins both into one result for the
 * caller's completion. The settings, status texts and last trigger status are published fields,
 * and the later leg overwrites the status text of the earlier one. Edits and resets of the
 * settings pass through the command store, whose failures become status texts and recorded errors.
 */
#include "Coordinator/RurireState.h"

#include "Coordinator/RurireCommandLegs.h"
#include "MIDI/MidiRurireManager.h"
#include "Model/GlobalMidiCommandStore.h"
#include "Model/RurireTexts.h"
#include "Model/TextRules.h"
#include "ProTools/ProToolsClient.h"

#include <algorithm>

namespace {

// Wording for log lines only. A leg that was tried and failed also reads "skipped"; the message
// logged after it tells the reason.
QString sentOrSkipped(bool ok)
{
    return ok ? QStringLiteral("sent") : QStringLiteral("skipped");
}

// The action is captured by value, so the returned predicate stays valid after this call has
// ended.
auto ofAction(GlobalCommandAction action)
{
    return [action](const GlobalMidiCommand& command) { return command.action == action; };
}

} // namespace

// Looks in the published list first and falls back to the built-in default, so a list lacking the
// action still gives usable settings. The result is a copy, which later edits of the list do not
// touch.
GlobalMidiCommand RurireState::globalMidiCommand(GlobalCommandAction action) const
{
    // The getter returns a reference to the published list, so both calls give iterators into the
    // same container.
    const auto found
        = std::find_if(globalMidiCommands().begin(), globalMidiCommands().end(), ofAction(action));
    if (found != globalMidiCommands().end())
        return *found;
    const std::vector<GlobalMidiCommand> defaults = GlobalMidiCommandStore::defaultCommands();
    // Dereferenced without a check: the defaults must hold an entry for each action, including one
    // newly added to the enum. The entry is copied out before the local list is destroyed.
    return *std::find_if(defaults.begin(), defaults.end(), ofAction(action));
}

// Builds a list with exactly one entry per row of the action table, in the table's order. Of
// duplicates the first wins, and an action missing from the argument is filled from the published
// list or the defaults. Given only an entry for stop, for example, the result holds that entry in
// stop's place and the current settings for the other rows.
std::vector<GlobalMidiCommand> RurireState::orderedGlobalMidiCommands(
    const std::vector<GlobalMidiCommand>& commands) const
{
    std::vector<GlobalMidiCommand> ordered;
    for (GlobalCommandAction action : rurire::valuesOf(rurire::globalCommandActionRows)) {
        const auto found = std::find_if(commands.begin(), commands.end(), ofAction(action));
        ordered.push_back(found != commands.end() ? *found : globalMidiCommand(action));
    }
    return ordered;
}

// Publishes the edit before saving it, so when the save fails the new settings still apply in
// memory while the status tells that they were not stored. The reset below works in the opposite
// order.
void RurireState::updateGlobalMidiCommand(const GlobalMidiCommand& edited)
{
    // Everything after this works on the normalized copy, so the published and the saved settings
    // are the same.
    const GlobalMidiCommand command = GlobalMidiCommandStore::normalized(edited);
    std::vector<GlobalMidiCommand> commands = globalMidiCommands();
    const auto found = std::find_if(commands.begin(), commands.end(), ofAction(command.action));
    if (found != commands.end())
        *found = command;
    else
        commands.push_back(command);
    m_published.assign<Field::globalMidiCommands>(orderedGlobalMidiCommands(commands));

    try {
        m_globalMidiCommandStore->saveCommands(globalMidiCommands());
    } catch (const StoreError& error) {
        const QString failed = QStringLiteral("Could not save global MIDI command settings.");
        m_published.assign<Field::globalMidiCommandStatus>(failed);
        m_record.recordError(failed, &RurireLogger::error,
            QStringLiteral("Could not save global MIDI command settings: ") + error.description());
        // Leaves early so that the success texts below neither replace the failure status nor
        // clear the error just recorded.
        return;
    }
    const QString label = globalMidiCommand(command.action).label;
    m_published.assign<Field::globalMidiCommandStatus>(QStringLiteral("Saved ") + label + QLatin1Char('.'));
    setLastError(std::nullopt);
    m_logger.info(QStringLiteral("Global MIDI command settings saved for ") + label + QLatin1Char('.'));
}

// Saves first and publishes only after that, so a failed save leaves the published settings as
// they were.
void RurireState::resetGlobalMidiCommands()
{
    const std::vector<GlobalMidiCommand> defaults = GlobalMidiCommandStore::defaultCommands();
    try {
        m_globalMidiCommandStore->saveCommands(defaults);
    } catch (const StoreError& error) {
        const QString failed = QStringLiteral("Could not reset global MIDI commands.");
        m_published.assign<Field::globalMidiCommandStatus>(failed);
        m_record.recordError(failed, &RurireLogger::error,
            QStringLiteral("Could not reset global MIDI commands: ") + error.description());
        return;
    }
    m_published.assign<Field::globalMidiCommands>(defaults);
    m_published.assign<Field::globalMidiCommandStatus>(
        QStringLiteral("Global MIDI commands reset to defaults."));
    m_record.recordSuccess(QStringLiteral("Reset Global MIDI Defaults"), &RurireLogger::warning,
        QStringLiteral("Global MIDI command settings reset to defaults."));
}

void RurireState::sendGlobalMidiCommandFromUI(GlobalCommandAction action)
{
    // Nobody waits for this result: the window learns the outcome from the published fields. The
    // watch is an empty temporary, which is why the routing function must copy it for any later
    // work.
    sendGlobalCommandAsync(action, QStringLiteral("UI"), {}, [](const RurireCommandResult&) {});
}

void RurireState::handleTransportTriggerFromAPIAsync(
    const RurireTransportTriggerRequest& request, CommandCompletion done, const RurireRequestWatch& watch)
{
    m_logger.info(QStringLiteral("transport_trigger received for action ")
        + request.action.value_or(QStringLiteral("missing")) + QLatin1Char('.'));
    const std::optional<GlobalCommandAction> action = rurire::normalizedGlobalCommandAction(request.action);
    // An action that cannot be recognised is answered at once, before any output is tried.
    if (!action) {
        const QString unknown = QStringLiteral("Unknown transport action.");
        m_published.assign<Field::globalMidiCommandStatus>(unknown);
        m_record.recordError(unknown, &RurireLogger::error, unknown);
        done(rurire::commandResult(false, unknown, RurireErrorCode::unknownTransportAction));
        return;
    }
    m_logger.info(QStringLiteral("transport_trigger action normalized to ") + rurire::rawValueOf(*action)
        + QLatin1Char('.'));
    sendGlobalCommandAsync(*action, QStringLiteral("transport_trigger"), watch, std::move(done));
}

// Ends in one of three ways: with no output enabled it fails at once, with MIDI alone it finishes
// before returning, and with Pro Tools enabled `done` may be called later. `source` only goes into
// log texts.
void RurireState::sendGlobalCommandAsync(GlobalCommandAction action, const QString& source,
    const RurireRequestWatch& watch, CommandCompletion done)
{
    // Taken once, at the start: if the user edits the note while Pro Tools is working, this
    // command still sends the note it began with. The MIDI switch, by contrast, is read when its
    // leg starts.
    const GlobalMidiCommand command = globalMidiCommand(action);
    const QString raw = rurire::rawValueOf(action);
    m_logger.info(QStringLiteral("Configured global command found for ") + raw + QStringLiteral(": ")
        + rurire::globalMidiDetailsText(command) + QLatin1Char('.'));

    if (!outputSettings().proToolsEnabled && !outputSettings().midiEnabled) {
        const QString none = QStringLiteral("No outputs enabled.");
        m_published.assign<Field::globalMidiCommandStatus>(none);
        m_record.recordFailedCommand(QStringLiteral("Global Command: ") + rurire::displayNameOf(action), none,
            &RurireLogger::warning,
            source + QLatin1Char(' ') + raw + QStringLiteral(" skipped because no outputs are enabled."));
        LastTriggerStatus status
            = freshTriggerStatus(QStringLiteral("Command: ") + rurire::displayNameOf(action));
        status.warning = none;
        m_published.assign<Field::lastTriggerStatus>(status);
        done(rurire::commandResult(false, none, RurireErrorCode::noOutputsEnabled));
        return;
    }

    // MIDI must be on here, since the case of both switches off has returned above. The empty Pro
    // Tools result marks that leg as not tried, rather than failed.
    if (!outputSettings().proToolsEnabled) {
        joinGlobalCommand(command, std::nullopt, globalMidiLeg(command, source), done);
        return;
    }
    m_logger.info(QStringLiteral("Routing ") + source + QLatin1Char(' ') + raw
        + QStringLiteral(" to Pro Tools output."));
    // The lambdas may run after this function has returned, so they hold the command, source,
    // watch and completion by value; capturing the reference parameters by reference would leave
    // them dangling.
    runLegsInTurn(
        [this, action, watch](CommandCompletion legDone) {
            handleProToolsTransportAsync(
                action, watch, [this, legDone = std::move(legDone)](const RurireCommandResult& proTools) {
                    m_logger.info(QStringLiteral("Pro Tools transport ") + sentOrSkipped(proTools.ok)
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
std::optional<RurireCommandResult> RurireState::globalMidiLeg(
    const GlobalMidiCommand& command, const QString& source)
{
    // Stays empty when the switch is off, which the join treats as a leg that was not tried; a
    // refused or failed send gives a result that is not ok.
    std::optional<RurireCommandResult> midi;
    if (outputSettings().midiEnabled) {
        const QString raw = rurire::rawValueOf(command.action);
        m_logger.info(QStringLiteral("Routing ") + source + QLatin1Char(' ') + raw
            + QStringLiteral(" to MIDI output."));
        midi = sendGlobalMidiCommand(command);
        m_logger.info(QStringLiteral("MIDI global command ") + sentOrSkipped(midi->ok) + QStringLiteral(": ")
            + midi->message);
    }
    return midi;
}

void RurireState::joinGlobalCommand(const GlobalMidiCommand& command,
    const std::optional<RurireCommandResult>& proTools, const std::optional<RurireCommandResult>& midi,
    const CommandCompletion& done)
{
    // The warning below follows this joined result, not the single legs, whose own messages are
    // shown either way. A leg not tried leaves its field as the fresh status had it.
    const RurireCommandResult result = rurire::joinedLegs(proTools, midi);
    LastTriggerStatus status
        = freshTriggerStatus(QStringLiteral("Command: ") + rurire::displayNameOf(command.action));
    if (proTools)
        status.proToolsResult = proTools->message;
    if (midi)
        status.midiResult = midi->message;
    status.transportResult = result.message;
    if (!result.ok)
        status.warning = QStringLiteral("No enabled output completed the command.");
    // Published before the completion runs, so whatever `done` does already finds the new status.
    m_published.assign<Field::lastTriggerStatus>(status);
    done(result);
}

// Only play, stop and allStop lead to a client call. Other actions are refused through `done`
// before this returns.
void RurireState::handleProToolsTransportAsync(
    GlobalCommandAction action, const RurireRequestWatch& watch, CommandCompletion done)
{
    // Wraps a completion for commands so that it can be handed to client work: the wrapper
    // publishes the client's message, then passes the result on in the form that the join expects.
    const auto finishedWith = [this](CommandCompletion done) {
        return [this, done = std::move(done)](const ProToolsClientResult& result) {
            // The client's own words, not the user-facing form that lastError gets.
            m_published.assign<Field::globalMidiCommandStatus>(result.message);
            done(rurire::proToolsLeg(result));
        };
    };
    if (rurire::reachesProTools(action)) {
        // There is no default label, so a compiler that warns about unhandled enum values can
        // point out a newly added action.
        switch (action) {
        case GlobalCommandAction::play:
            m_remoteWork.run(
                std::nullopt, QStringLiteral("Play"), ProToolsRemoteWork::Sharing::none, watch,
                [](ProToolsClient& client) { return client.play(); }, finishedWith(std::move(done)));
            return;
        // Both actions make the same Pro Tools request; they differ only in their MIDI settings.
        case GlobalCommandAction::stop:
        case GlobalCommandAction::allStop:
            stopFromAPIAsync(finishedWith(std::move(done)), watch);
            return;
        case GlobalCommandAction::next:
        case GlobalCommandAction::previous:
        case GlobalCommandAction::panic:
        case GlobalCommandAction::fadeIn:
        case GlobalCommandAction::fadeOut:
            break; // no client call: refused below like any action that does not reach Pro Tools
        }
    }

    // With both outputs on, panic ends its Pro Tools leg here as unsupported, and its MIDI leg
    // still follows; the status text set here is then replaced by that of the note.
    const QString unsupported
        = rurire::displayNameOf(action) + QStringLiteral(" is not configured for Pro Tools mode.");
    m_published.assign<Field::globalMidiCommandStatus>(unsupported);
    m_record.recordFailedCommand(QStringLiteral("Global Command: ") + rurire::displayNameOf(action),
        unsupported, &RurireLogger::warning,
        QStringLiteral("Unsupported Pro Tools transport action: ") + rurire::rawValueOf(action)
            + QLatin1Char('.'));
    done(rurire::commandResult(false, unsupported, RurireErrorCode::unsupportedProToolsTransportAction));
}

// Refuses a disabled command, then impossible settings, and only then sends. The failure paths set
// an error code but never `ok`, so they rely on a newly built result being not ok.
RurireCommandResult RurireState::sendGlobalMidiCommand(const GlobalMidiCommand& command)
{
    const QString& label = command.label;
    RurireCommandResult result;
    // Works on `result` by reference and returns a copy of it, so the error code or `ok` must be
    // set before the call. An empty `lastError` clears the standing error, including one left by
    // the Pro Tools leg.
    auto conclude = [&](const QString& message, const std::optional<QString>& lastError) {
        result.message = message;
        m_published.assign<Field::globalMidiCommandStatus>(message);
        m_published.assign<Field::lastCommand>(QStringLiteral("Global MIDI: ") + label);
        setLastError(lastError);
        return result;
    };

    // Checked before the ranges, so a disabled command with impossible settings is reported as
    // disabled.
    if (!command.enabled) {
        m_logger.warning(
            QStringLiteral("Global MIDI command disabled; not sending ") + label + QLatin1Char('.'));
        result.errorCode = RurireErrorCode::globalCommandDisabled;
        const QString disabled = label + QStringLiteral(" is disabled.");
        return conclude(disabled, disabled);
    }
    // Only a hand-edited file can hold a note above 127; it is refused like any other impossible setting.
    if (command.channel < 1 || command.channel > 16 || command.velocity > 127 || command.durationMs < 1
        || command.note > 127) {
        // Channels count from 1 here: 16 passes, while 0 and 17 are refused. The manager has not
        // been called yet, so the MIDI status stays as it was.
        m_logger.error(QStringLiteral("Invalid command settings for ") + label + QStringLiteral(": ")
            + rurire::globalMidiDetailsText(command) + QLatin1Char('.'));
        result.errorCode = RurireErrorCode::invalidGlobalMidiCommand;
        const QString invalid = QStringLiteral("Invalid MIDI settings for ") + label + QLatin1Char('.');
        return conclude(invalid, invalid);
    }

    try {
        m_midiRurireManager->sendNote(command.note, command.channel, command.velocity, command.durationMs);
    } catch (const MidiRurireError& error) {
        m_published.assign<Field::midiStatus>(MidiRunState::failed);
        m_logger.error(QStringLiteral("Could not send global MIDI command ") + label + QStringLiteral(": ")
            + error.description());
        result.errorCode = RurireErrorCode::globalMidiSendFailed;
        const QString failed = QStringLiteral("Could not send ") + label + QLatin1Char('.');
        return conclude(failed, failed);
    }
    // A send that did not throw counts as proof that the source is up, so this also replaces a
    // failed status left by an earlier send.
    m_published.assign<Field::midiStatus>(MidiRunState::active);
    result.ok = true;
    const QString sent = QStringLiteral("Sent ") + label + QStringLiteral(": ")
        + rurire::noteOnChannelText(rurire::midiNoteName(command.note), command.note, command.channel);
    // The returned copy is not needed: the message has already been written into `result`, which
    // is returned after the log line.
    conclude(sent, std::nullopt);
    m_logger.info(QStringLiteral("MIDI global command sent: ") + sent);
    return result;
}
