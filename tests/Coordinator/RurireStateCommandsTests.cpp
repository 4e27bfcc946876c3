/*
 * Drives the coordinator's global commands (play, stop, panic and so on) from an API request or a
 * window call, and checks what reaches Pro Tools and MIDI. A command with both outputs on runs its
 * Pro Tools leg from a queued executor task, and the MIDI leg follows when that has finished. The
 * tests step the executor and the MIDI scheduler by hand, so they can look at the state between
 * legs. Later tests edit, save and reset the command settings. Switches and settings files have to
 * be written before build(), which loads them.
 */
#include "TriggerTestData.h"
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"

#include "Model/GlobalMidiCommandStore.h"
#include "Model/RurireTexts.h"
#include "ProTools/StubProToolsClient.h"

#include <QDir>

namespace {

using Op = ScriptableProToolsClient::Operation;

class RurireStateCommands : public CoordinatorFixture
{
protected:
    // The commands file as a user may have edited it by hand; the store keeps what it can read.
    void writeCommands(const std::vector<GlobalMidiCommand>& commands)
    {
        // Saving through StoreFile directly puts the list on disk as given, so a note of 200 or a
        // list with a single command gets there. Call this before build(); a file written later is
        // not what the coordinator loaded.
        rurire::StoreFile(dataPath("global-midi-commands.json")).saveJson(commands);
    }

    // Looks up a default by the numeric value of the action, which relies on the default list
    // being in enum order: play is entry 0 and fadeIn entry 6.
    static GlobalMidiCommand defaultCommand(GlobalCommandAction action)
    {
        return GlobalMidiCommandStore::defaultCommands()[std::size_t(action)];
    }

    // Sends one API transport request. With Pro Tools in play the callback has not run when this
    // returns; the result shows up in the returned object once the test has run the executor.
    Received<RurireCommandResult> transport(const char* action)
    {
        Received<RurireCommandResult> received;
        RurireTransportTriggerRequest request;
        // A null action leaves the field of the request unset, which is a different input from an
        // empty string. The free text test uses both.
        if (action)
            request.action = QString::fromUtf8(action);
        state().commands().handleTransportTriggerFromAPIAsync(request, received.callback());
        return received;
    }

    // Reads the file through a fresh store, so a comparison with the coordinator's list shows what
    // was really saved and not what is held in memory.
    std::vector<GlobalMidiCommand> commandsOnDisk() const
    {
        return GlobalMidiCommandStore(dataPath("global-midi-commands.json")).loadCommands().value;
    }
};

TEST_F(RurireStateCommands, PlayWithBothOutputsGoesToProToolsFirstAndThenToMidi)
{
    // No switches are stored here, and the coordinator then starts with both outputs on.
    build();
    // Discards the lines logged while building, so that the exact list compared below begins with
    // the request itself.
    newLogLines();
    auto received = transport("play");
    EXPECT_FALSE(received.result);
    EXPECT_TRUE(midiBackend->sent().isEmpty()) << "the note waits for the Pro Tools leg";

    // One task is enough for both legs: when the Pro Tools call has returned, the MIDI send
    // follows within the same step and the callback gets the joined message.
    executor->runNext();
    ASSERT_TRUE(received.result);
    EXPECT_EQ(*received.result,
        commandResult(true, "Pro Tools: Stub play request sent. MIDI: Sent Play: C8 / 120 on channel 1."));
    // The whole list is compared in order, so a missing, extra or moved line fails. The order
    // shows the Pro Tools leg finishing before the MIDI leg is routed.
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO transport_trigger received for action play.",
            "INFO transport_trigger action normalized to play.",
            "INFO Configured global command found for play: C8 / 120, Ch 1, Vel 127, 100ms.",
            "INFO Routing transport_trigger play to Pro Tools output.", "INFO Stub play request sent.",
            "INFO Pro Tools transport sent: Stub play request sent.",
            "INFO Routing transport_trigger play to MIDI output.",
            "INFO MIDI global command sent: Sent Play: C8 / 120 on channel 1.",
            "INFO MIDI global command sent: Sent Play: C8 / 120 on channel 1."}));
    // 90 is note on for channel 1, 78 is hex for note 120 and 7F for velocity 127.
    EXPECT_EQ(midiBackend->sent(), QStringList{"90 78 7F"});
    // The command lasts 100 ms, so moving the fake clock by that much releases the note: 80 is
    // note off for channel 1, again with note 78.
    midiScheduler->advance(100);
    EXPECT_EQ(midiBackend->sent(), (QStringList{"90 78 7F", "80 78 00"}));
    EXPECT_EQ(client->operations(), std::vector<Op>{Op::play});
    EXPECT_EQ(state().lastCommand(), "Global MIDI: Play");
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_EQ(state().globalMidiCommandStatus(), "Sent Play: C8 / 120 on channel 1.");
    EXPECT_EQ(state().proToolsStatus().title, "Playing (stub)");
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(state().lastMIDINote(), "None") << "the song sends' fields are not touched";

    const LastTriggerStatus& status = state().lastTriggerStatus();
    EXPECT_EQ(status.title, "Command: Play");
    EXPECT_EQ(status.proToolsResult, "Stub play request sent.");
    EXPECT_EQ(status.midiResult, "Sent Play: C8 / 120 on channel 1.");
    // The trigger status keeps each leg's own words apart, and in transportResult the same joined
    // text that the caller received.
    EXPECT_EQ(status.transportResult, received.result->message);
    EXPECT_FALSE(status.warning);
    EXPECT_TRUE(status.hasTrigger());
}

// Every command with each pair of switches; Pro Tools answers as the stub does.
TEST_F(RurireStateCommands, EachCommandReachesTheOutputsThatAreOn)
{
    // One row of expectations per command. The MIDI leg succeeds throughout this table, so a row
    // needs no MIDI failure text.
    struct Command
    {
        GlobalCommandAction action;
        std::optional<Op> clientCall; // none: refused on the Pro Tools side
        QString proToolsMessage;
        QString proToolsCommand; // lastCommand after the Pro Tools leg alone
        QString midiMessage;
    };
    // All Stop has no Pro Tools call of its own: it uses the same stop call as Stop, so its Pro
    // Tools message and lastCommand say Stop. On the MIDI side it keeps its own name and note, E8
    // / 124.
    const Command commands[] = {
        {GlobalCommandAction::play, Op::play, "Stub play request sent.", "Play",
            "Sent Play: C8 / 120 on channel 1."},
        {GlobalCommandAction::stop, Op::stop, "Stub stop request sent.", "Stop",
            "Sent Stop: C#8 / 121 on channel 1."},
        {GlobalCommandAction::next, std::nullopt, "Next is not configured for Pro Tools mode.",
            "Global Command: Next", "Sent Next: D8 / 122 on channel 1."},
        {GlobalCommandAction::previous, std::nullopt, "Previous is not configured for Pro Tools mode.",
            "Global Command: Previous", "Sent Previous: D#8 / 123 on channel 1."},
        {GlobalCommandAction::allStop, Op::stop, "Stub stop request sent.", "Stop",
            "Sent All Stop: E8 / 124 on channel 1."},
        {GlobalCommandAction::panic, std::nullopt, "Panic is not configured for Pro Tools mode.",
            "Global Command: Panic", "Sent Panic: F8 / 125 on channel 1."},
        {GlobalCommandAction::fadeIn, std::nullopt, "Fade In is not configured for Pro Tools mode.",
            "Global Command: Fade In", "Sent Fade In: F#8 / 126 on channel 1."},
        {GlobalCommandAction::fadeOut, std::nullopt, "Fade Out is not configured for Pro Tools mode.",
            "Global Command: Fade Out", "Sent Fade Out: G8 / 127 on channel 1."},
    };
    for (const Command& command : commands) {
        // Eight commands with four switch pairs give 32 runs, each named by its trace so that a
        // failure can be placed.
        for (const bool proTools : {false, true}) {
            for (const bool midi : {false, true}) {
                SCOPED_TRACE(rurire::rawValueOf(command.action).toStdString()
                    + (proTools ? " PT on" : " PT off") + (midi ? " MIDI on" : " MIDI off"));
                // Each run gets a harness of its own, because lastError, the trigger status and
                // the lists of calls and notes would otherwise carry over from the run before.
                CoordinatorHarness h;
                h.storeSwitches(proTools, midi);
                h.build();
                Received<RurireCommandResult> received;
                RurireTransportTriggerRequest request;
                request.action = rurire::rawValueOf(command.action);
                h.state().commands().handleTransportTriggerFromAPIAsync(request, received.callback());
                // Only a command that Pro Tools supports is queued. A refusal such as Next, or a
                // run with Pro Tools off, is answered before the handler returns, so the callback
                // has been called once with nothing pending.
                const bool waitsForProTools = proTools && command.clientCall;
                EXPECT_EQ(h.executor->pending(), waitsForProTools ? 1u : 0u);
                EXPECT_EQ(received.calls, waitsForProTools ? 0 : 1);
                // Reads as an implication: if the command is waiting for Pro Tools, no note may
                // have been sent yet.
                EXPECT_TRUE(h.midiBackend->sent().isEmpty() || !waitsForProTools);
                h.executor->runAll();
                ASSERT_EQ(received.calls, 1);
                const RurireCommandResult& result = *received.result;

                const QString display = rurire::displayNameOf(command.action);
                // The default notes follow the enum from 120 up, and the backend writes bytes in
                // upper-case hex. Next is action 2, so 122 becomes 7A; Fade Out is action 7, so
                // 127 becomes 7F.
                const QString note = QString::number(120 + int(command.action), 16).toUpper();
                // With both outputs off there is no leg to report: the command fails with its own
                // code, the text goes into warning, and transportResult stays unset.
                if (!proTools && !midi) {
                    EXPECT_EQ(result,
                        commandResult(false, "No outputs enabled.", RurireErrorCode::noOutputsEnabled));
                    EXPECT_EQ(h.state().lastCommand(), "Global Command: " + display);
                    EXPECT_EQ(h.state().lastError(), "No outputs enabled.");
                    EXPECT_EQ(h.state().lastTriggerStatus().warning, "No outputs enabled.");
                    EXPECT_FALSE(h.state().lastTriggerStatus().transportResult);
                } else {
                    // The expected message has one part per enabled output, Pro Tools first, even
                    // when that part is a refusal. Next with both on reads "Pro Tools: Next is not
                    // configured for Pro Tools mode. MIDI: Sent Next: D8 / 122 on channel 1." and
                    // still counts as ok.
                    QStringList parts;
                    if (proTools)
                        parts << "Pro Tools: " + command.proToolsMessage;
                    if (midi)
                        parts << "MIDI: " + command.midiMessage;
                    EXPECT_EQ(result.message, parts.join(' '));
                    // One successful leg makes the command ok. In this table the only failure with
                    // an output on is a command Pro Tools refuses while MIDI is off, for instance
                    // Panic, and it carries the unsupported action code.
                    const bool proToolsOk = proTools && command.clientCall;
                    EXPECT_EQ(result.ok, proToolsOk || midi);
                    EXPECT_EQ(result.errorCode,
                        result.ok ? std::nullopt
                                  : std::optional(RurireErrorCode::unsupportedProToolsTransportAction));
                    // The MIDI leg writes lastCommand and the status line after the Pro Tools leg,
                    // so its words are the ones left when both ran.
                    EXPECT_EQ(
                        h.state().lastCommand(), midi ? "Global MIDI: " + display : command.proToolsCommand);
                    EXPECT_EQ(h.state().globalMidiCommandStatus(),
                        midi ? command.midiMessage : command.proToolsMessage);
                    EXPECT_EQ(h.state().lastTriggerStatus().transportResult, result.message);
                    EXPECT_EQ(h.state().lastTriggerStatus().warning,
                        result.ok ? std::nullopt
                                  : std::optional<QString>("No enabled output completed the command."));
                }
                EXPECT_EQ(h.state().lastTriggerStatus().title, "Command: " + display);
                // A refused command must not reach the client at all, so the expected list of
                // calls stays empty for it.
                std::vector<Op> calls;
                if (proTools && command.clientCall)
                    calls.push_back(*command.clientCall);
                EXPECT_EQ(h.client->operations(), calls);
                // Only the note on is expected, since the scheduler is not advanced in these runs
                // and the note off is still waiting.
                EXPECT_EQ(h.midiBackend->sent(), midi ? QStringList{"90 " + note + " 7F"} : QStringList{});
            }
        }
    }
}

TEST_F(RurireStateCommands, TheMidiSwitchIsReadAgainOnceTheProToolsLegHasFinished)
{
    build();
    // The stop is queued while MIDI is on. The switch is turned off before the executor runs, so
    // the missing note shows that the value is read when the MIDI leg is due, not when the request
    // came in.
    auto offMeanwhile = transport("stop");
    state().setMIDIOutputEnabled(false);
    executor->runAll();
    ASSERT_TRUE(offMeanwhile.result);
    EXPECT_EQ(offMeanwhile.result->message, "Pro Tools: Stub stop request sent.");
    EXPECT_TRUE(midiBackend->sent().isEmpty());
    // A leg that was skipped leaves its field unset in the trigger status, rather than showing a
    // text about being off.
    EXPECT_FALSE(state().lastTriggerStatus().midiResult);

    auto onMeanwhile = transport("play");
    state().setMIDIOutputEnabled(true);
    executor->runAll();
    ASSERT_TRUE(onMeanwhile.result);
    EXPECT_EQ(onMeanwhile.result->message,
        "Pro Tools: Stub play request sent. MIDI: Sent Play: C8 / 120 on channel 1.");
    // The list holds the play note alone, which also confirms that the earlier stop was dropped
    // and not merely delayed.
    EXPECT_EQ(midiBackend->sent(), QStringList{"90 78 7F"});
}

TEST_F(RurireStateCommands, TransportActionsAreReadAsFreeText)
{
    // With only MIDI on, the answer arrives before the handler returns, so no executor step is
    // needed in this test.
    storeSwitches(false, true);
    build();
    // Spaces around the word and its case are ignored, and start is taken as another word for
    // play.
    auto start = transport(" Start ");
    ASSERT_TRUE(start.result);
    EXPECT_TRUE(start.result->ok);
    EXPECT_TRUE(newLogLines().contains("INFO transport_trigger action normalized to play."));

    state().setLastCommand(QStringLiteral("Before"));
    // This is a copy, not a reference as in other tests, because it has to keep the state from
    // before the refused requests for the comparison in the loop.
    const LastTriggerStatus status = state().lastTriggerStatus();
    for (const char* unknown : {static_cast<const char*>(nullptr), "bogus", ""}) {
        SCOPED_TRACE(unknown ? unknown : "missing");
        auto refused = transport(unknown);
        ASSERT_TRUE(refused.result);
        EXPECT_EQ(*refused.result,
            commandResult(false, "Unknown transport action.", RurireErrorCode::unknownTransportAction));
        EXPECT_EQ(newLogLines(),
            (QStringList{QStringLiteral("INFO transport_trigger received for action %1.")
                             .arg(unknown ? QString::fromUtf8(unknown) : QStringLiteral("missing")),
                "ERROR Unknown transport action."}));
        // A refusal is shown in the status line and lastError, but it comes before the command is
        // recorded: lastCommand keeps the marker set above and the trigger status is the one left
        // by the start request.
        EXPECT_EQ(state().globalMidiCommandStatus(), "Unknown transport action.");
        EXPECT_EQ(state().lastError(), "Unknown transport action.");
        EXPECT_EQ(state().lastCommand(), "Before");
        EXPECT_EQ(state().lastTriggerStatus(), status);
    }
}

// A command from the window has no callback, so its outcome can be seen only in the state and the
// log. With both outputs off it records the command and the warning, and leaves the result of each
// leg unset.
TEST_F(RurireStateCommands, TheWindowsSendWithBothOutputsOffOnlyReportsIt)
{
    storeSwitches(false, false);
    build();
    state().commands().sendGlobalMidiCommandFromUI(GlobalCommandAction::panic);
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Configured global command found for panic: F8 / 125, Ch 1, Vel 127, 100ms.",
            "WARN UI panic skipped because no outputs are enabled."}));
    EXPECT_EQ(state().globalMidiCommandStatus(), "No outputs enabled.");
    EXPECT_EQ(state().lastCommand(), "Global Command: Panic");
    const LastTriggerStatus& status = state().lastTriggerStatus();
    EXPECT_EQ(status.title, "Command: Panic");
    EXPECT_EQ(status.warning, "No outputs enabled.");
    EXPECT_FALSE(status.proToolsResult || status.midiResult || status.transportResult);
}

TEST_F(RurireStateCommands, EachCalledFromTheWindowRunsOnItsOwn)
{
    build();
    state().commands().sendGlobalMidiCommandFromUI(GlobalCommandAction::play);
    state().commands().sendGlobalMidiCommandFromUI(GlobalCommandAction::stop);
    // Two commands wait side by side. Each step then completes one of them with both its legs, so
    // the play note is out before Pro Tools is asked to stop.
    EXPECT_EQ(executor->pending(), 2u);
    executor->runNext();
    EXPECT_EQ(midiBackend->sent(), QStringList{"90 78 7F"});
    executor->runNext();
    EXPECT_EQ(midiBackend->sent(), (QStringList{"90 78 7F", "90 79 7F"}));
    EXPECT_EQ(client->operations(), (std::vector<Op>{Op::play, Op::stop}));
}

// The overall result is ok when either leg succeeds. When neither does, the error code is the one
// from Pro Tools if it gave one, else the one from the MIDI leg.
TEST_F(RurireStateCommands, OneLegSucceedingIsEnoughAndTheProToolsCodeComesFirst)
{
    struct Case
    {
        const char* name;
        std::optional<ProToolsClientResult> stop; // none: the stub's
        bool commandEnabled;
        std::optional<QString> midiFailure;
        bool ok;
        std::optional<RurireErrorCode> code;
    };
    const ProToolsClientResult notRunning
        = CoordinatorHarness::failure(QStringLiteral("Pro Tools Not Running"),
            QStringLiteral("RPC deadline exceeded"), ProToolsClientErrorCode::proToolsNotRunning);
    // A client failure may come without a code. The last case uses this to show the fallback to
    // globalMidiSendFailed.
    const ProToolsClientResult uncoded = CoordinatorHarness::failure(
        QStringLiteral("Command Failed"), QStringLiteral("Refused."), std::nullopt);
    // In the case where both fail the MIDI leg has a code too, as its command is disabled, but
    // proToolsNotRunning wins.
    const Case cases[] = {
        {.name = "Pro Tools fails, MIDI sends",
            .stop = notRunning,
            .commandEnabled = true,
            .midiFailure = std::nullopt,
            .ok = true,
            .code = std::nullopt},
        {.name = "Pro Tools stops, MIDI command off",
            .stop = std::nullopt,
            .commandEnabled = false,
            .midiFailure = std::nullopt,
            .ok = true,
            .code = std::nullopt},
        {.name = "Pro Tools stops, MIDI send fails",
            .stop = std::nullopt,
            .commandEnabled = true,
            .midiFailure = QStringLiteral("boom"),
            .ok = true,
            .code = std::nullopt},
        {.name = "both fail",
            .stop = notRunning,
            .commandEnabled = false,
            .midiFailure = std::nullopt,
            .ok = false,
            .code = RurireErrorCode::proToolsNotRunning},
        {.name = "Pro Tools fails without a code",
            .stop = uncoded,
            .commandEnabled = true,
            .midiFailure = QStringLiteral("boom"),
            .ok = false,
            .code = RurireErrorCode::globalMidiSendFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        // The file holds the stop command alone; commands missing from a file get their defaults
        // on loading. It must be written before build() to count.
        GlobalMidiCommand stop = defaultCommand(GlobalCommandAction::stop);
        stop.enabled = c.commandEnabled;
        rurire::StoreFile(h.dataPath("global-midi-commands.json"))
            .saveJson(std::vector<GlobalMidiCommand>{stop});
        h.build();
        // A pushed result is what the client answers to the next stop in place of the stub's
        // success. It has to be pushed before the executor runs the call.
        if (c.stop)
            h.client->pushResult(Op::stop, *c.stop);
        h.midiBackend->sendFailure = c.midiFailure;
        Received<RurireCommandResult> received;
        RurireTransportTriggerRequest request;
        request.action = QStringLiteral("stop");
        h.state().commands().handleTransportTriggerFromAPIAsync(request, received.callback());
        h.executor->runAll();
        ASSERT_TRUE(received.result);
        EXPECT_EQ(received.result->ok, c.ok);
        EXPECT_EQ(received.result->errorCode, c.code);
        EXPECT_EQ(h.state().lastTriggerStatus().warning,
            c.ok ? std::nullopt : std::optional<QString>("No enabled output completed the command."));
        // True for the first case alone: stop has to hold a result equal to notRunning, and the
        // MIDI command has to be enabled.
        if (c.stop == notRunning && c.commandEnabled) {
            // The Pro Tools leg shows the client's own words before the MIDI leg replaces the status line.
            EXPECT_EQ(h.state().lastTriggerStatus().proToolsResult, "RPC deadline exceeded");
            EXPECT_TRUE(h.logLines().contains("INFO Pro Tools transport skipped: RPC deadline exceeded"));
        }
    }
}

TEST_F(RurireStateCommands, TheProToolsLegKeepsTheClientsOwnWordsInTheStatusLine)
{
    storeSwitches(true, false);
    build();
    client->pushResult(Op::play,
        CoordinatorHarness::failure(QStringLiteral("Pro Tools Not Running"),
            QStringLiteral("RPC deadline exceeded"), ProToolsClientErrorCode::proToolsNotRunning));
    auto received = transport("play");
    executor->runAll();
    EXPECT_EQ(*received.result,
        commandResult(false, "Pro Tools: RPC deadline exceeded", RurireErrorCode::proToolsNotRunning));
    // The same failure is worded in two ways: the status line and the result keep the client's raw
    // text, while lastError gets it after userFacingProToolsMessage.
    EXPECT_EQ(state().globalMidiCommandStatus(), "RPC deadline exceeded");
    EXPECT_EQ(
        state().lastError(), rurire::userFacingProToolsMessage(QStringLiteral("RPC deadline exceeded")));
    // A failed Pro Tools call still counts as the last command.
    EXPECT_EQ(state().lastCommand(), "Play");
}

TEST_F(RurireStateCommands, TheMidiLegRefusesADisabledOrImpossibleCommandAndReportsAFailedSend)
{
    GlobalMidiCommand play = defaultCommand(GlobalCommandAction::play);
    play.enabled = false;
    GlobalMidiCommand stop = defaultCommand(GlobalCommandAction::stop);
    stop.note = 200; // only a hand-edited file holds such a note
    writeCommands({play, stop});
    storeSwitches(false, true);
    build();
    // Checks that loading keeps the note of 200 instead of clamping it. Without that the refusal
    // below would not be tested, because the command would be sendable.
    ASSERT_EQ(state().globalCommands().globalMidiCommand(GlobalCommandAction::stop).note, 200);
    // An ordinary test note gives the song fields known values, C3 / 60 and Song. The end of the
    // test checks that three failed global commands left them alone.
    state().midiSends().sendTestMIDINote(60, 1, QStringLiteral("Song"));
    newLogLines();

    auto disabled = transport("play");
    EXPECT_EQ(*disabled.result,
        commandResult(false, "MIDI: Play is disabled.", RurireErrorCode::globalCommandDisabled));
    EXPECT_TRUE(newLogLines().contains("WARN Global MIDI command disabled; not sending Play."));
    EXPECT_EQ(state().globalMidiCommandStatus(), "Play is disabled.");
    EXPECT_EQ(state().lastError(), "Play is disabled.");
    // A command that is refused is still recorded as the last one, as is the failed send of Next
    // further down.
    EXPECT_EQ(state().lastCommand(), "Global MIDI: Play");

    auto impossible = transport("stop");
    EXPECT_EQ(*impossible.result,
        commandResult(
            false, "MIDI: Invalid MIDI settings for Stop.", RurireErrorCode::invalidGlobalMidiCommand));
    // The note name is worked out even beyond the MIDI range: 200 is 16 octaves of 12 plus 8, the
    // 8 gives G#, and the octave is 16 - 2 = 14.
    EXPECT_TRUE(
        newLogLines().contains("ERROR Invalid command settings for Stop: G#14 / 200, Ch 1, Vel 127, 100ms."));
    EXPECT_EQ(state().lastError(), "Invalid MIDI settings for Stop.");
    EXPECT_EQ(midiBackend->sent(), QStringList{"90 3C 7F"}) << "nothing beyond the earlier test note";

    midiBackend->sendFailure = QStringLiteral("boom");
    // Next is not in the file written above, so this uses its default, which is enabled and valid.
    // Only the backend's failure can stop it.
    auto failed = transport("next");
    EXPECT_EQ(*failed.result,
        commandResult(false, "MIDI: Could not send Next.", RurireErrorCode::globalMidiSendFailed));
    EXPECT_TRUE(
        newLogLines().contains("ERROR Could not send global MIDI command Next: MIDI backend error: boom"));
    // Unlike the two refusals, which never reach the backend, a send that fails there also marks
    // the MIDI status as failed.
    EXPECT_EQ(state().midiStatus(), MidiRunState::failed);
    EXPECT_EQ(state().lastCommand(), "Global MIDI: Next");
    EXPECT_EQ(state().lastMIDINote(), "C3 / 60");
    EXPECT_EQ(state().lastMIDISongTitle(), "Song");
}

// An edit is brought into range before it is stored: channel 0 becomes 1, duration 0 becomes 100
// and velocity 200 becomes 127. The label goes back to the action's display name, and the note
// name is worked out again from the note, so 64 gives E3.
TEST_F(RurireStateCommands, AnEditIsNormalisedPublishedInOrderAndSaved)
{
    build();
    state().setLastCommand(QStringLiteral("Before"));
    GlobalMidiCommand edited = state().globalCommands().globalMidiCommand(GlobalCommandAction::fadeIn);
    edited.channel = 0;
    edited.durationMs = 0;
    edited.velocity = 200;
    edited.note = 64;
    edited.label = QStringLiteral("whatever");
    state().globalCommands().updateGlobalMidiCommand(edited);

    const GlobalMidiCommand stored = state().globalCommands().globalMidiCommand(GlobalCommandAction::fadeIn);
    EXPECT_EQ(
        stored, (GlobalMidiCommand{GlobalCommandAction::fadeIn, true, "Fade In", 64, "E3", 1, 127, 100}));
    EXPECT_EQ(state().globalMidiCommands().size(), 8u);
    // An edit replaces the entry in place; the list keeps its eight commands in enum order, with
    // fadeIn at index 6.
    EXPECT_EQ(state().globalMidiCommands()[6], stored);
    EXPECT_EQ(commandsOnDisk(), state().globalMidiCommands());
    EXPECT_EQ(state().globalMidiCommandStatus(), "Saved Fade In.");
    EXPECT_EQ(state().lastError(), std::nullopt);
    // Saving an edit is not a command, so the marker in lastCommand stays. A successful reset, in
    // contrast, does change it.
    EXPECT_EQ(state().lastCommand(), "Before");
    EXPECT_EQ(newLogLines(), QStringList{"INFO Global MIDI command settings saved for Fade In."});
    EXPECT_EQ(rurire::globalMidiDetailsText(stored), "E3 / 64, Ch 1, Vel 127, 100ms");
}

TEST_F(RurireStateCommands, AnEditThatCannotBeSavedStaysInMemory)
{
    build();
    // A folder where the file should be: the save fails, whoever runs the test.
    ASSERT_TRUE(QFile::remove(dataPath("global-midi-commands.json")));
    ASSERT_TRUE(QDir(dataPath("")).mkdir("global-midi-commands.json"));
    GlobalMidiCommand edited = state().globalCommands().globalMidiCommand(GlobalCommandAction::play);
    edited.note = 10;
    state().globalCommands().updateGlobalMidiCommand(edited);
    // The edit is in force although it could not be saved, so the user's change lasts for this
    // run.
    EXPECT_EQ(state().globalCommands().globalMidiCommand(GlobalCommandAction::play).note, 10);
    EXPECT_EQ(state().globalMidiCommandStatus(), "Could not save global MIDI command settings.");
    EXPECT_EQ(state().lastError(), "Could not save global MIDI command settings.");
    const QStringList lines = newLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("ERROR Could not save global MIDI command settings: "))
        << lines[0].toStdString();

    state().setLastCommand(QStringLiteral("Before"));
    state().globalCommands().resetGlobalMidiCommands();
    // A reset that cannot be saved is not applied: the edited note 10 is still there, not the
    // default 120. An edit and a reset therefore treat a failed save in opposite ways.
    EXPECT_EQ(state().globalCommands().globalMidiCommand(GlobalCommandAction::play).note, 10);
    EXPECT_EQ(state().globalMidiCommandStatus(), "Could not reset global MIDI commands.");
    EXPECT_EQ(state().lastError(), "Could not reset global MIDI commands.");
    EXPECT_EQ(state().lastCommand(), "Before");
    EXPECT_TRUE(newLogLines().value(0).startsWith("ERROR Could not reset global MIDI commands: "));
}

TEST_F(RurireStateCommands, ResetWritesTheEightDefaults)
{
    GlobalMidiCommand play = defaultCommand(GlobalCommandAction::play);
    play.note = 1;
    play.enabled = false;
    writeCommands({play});
    build();
    // Confirms that the hand-written settings were loaded; otherwise the defaults found after the
    // reset would prove nothing.
    ASSERT_EQ(state().globalCommands().globalMidiCommand(GlobalCommandAction::play).note, 1);
    newLogLines();
    state().globalCommands().resetGlobalMidiCommands();
    // Memory and file are checked separately, and both must hold the full eight commands although
    // the file began with one.
    EXPECT_EQ(state().globalMidiCommands(), GlobalMidiCommandStore::defaultCommands());
    EXPECT_EQ(commandsOnDisk(), GlobalMidiCommandStore::defaultCommands());
    EXPECT_EQ(state().globalMidiCommandStatus(), "Global MIDI commands reset to defaults.");
    EXPECT_EQ(state().lastCommand(), "Reset Global MIDI Defaults");
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_EQ(newLogLines(), QStringList{"WARN Global MIDI command settings reset to defaults."});
}

} // namespace
