/*
 * Tests how the coordinator's Pro Tools side turns window commands, remote requests, timer
 * refreshes and health checks into queued jobs, and how their results reach the published status,
 * last command, last error and log. A typical test stores the two output switches, calls build(),
 * scripts the client's answers, issues a command and then drains the executor by hand. Until
 * runNext() or runAll() is called a job stays pending, so a test can inspect the state between
 * request and result. newLogLines() returns only what was logged since its previous call, which is
 * why some calls discard its value just to set a new starting point.
 */
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"

#include "Model/RurireTexts.h"
#include "ProTools/StubProToolsClient.h"

#include "MIDI/MidiRurireManager.h"
#include "MIDI/MidiServiceThread.h"

#include <QCoreApplication>
#include <QTest>

#include <string>
#include <vector>

namespace {

using Op = ScriptableProToolsClient::Operation;

class RurireStateProTools : public CoordinatorFixture
{
protected:
    // Builds a successful result with only the status and a message derived from it, so "Session
    // Detected" gives "Session Detected done.". The remaining fields keep their defaults, and a
    // test sets just those it wants to see folded into the state.
    static ProToolsClientResult success(const QString& status)
    {
        ProToolsClientResult result;
        result.ok = true;
        result.status = status;
        result.message = status + QStringLiteral(" done.");
        return result;
    }
};

TEST_F(RurireStateProTools, ASecondConnectWhileOneIsQueuedOnlyLogs)
{
    // The first switch is Pro Tools output, the second MIDI output. With MIDI off, no MIDI line
    // can mix into the exact log comparisons below.
    storeSwitches(true, false);
    build();
    state().connect();
    EXPECT_EQ(state().proToolsStatus().title, "Connecting");
    newLogLines();
    state().connect();
    EXPECT_EQ(newLogLines(), QStringList{"INFO Pro Tools connect already in progress."});
    // Still one job: the second call was answered with a log line and queued nothing.
    EXPECT_EQ(executor->pending(), 1u);
    EXPECT_EQ(state().proToolsStatus().title, "Connecting");

    executor->runAll();
    EXPECT_EQ(state().proToolsStatus().title, "Stub connected");
    EXPECT_EQ(state().currentSessionName(), "Stub Session");
    EXPECT_EQ(state().playbackStatus(), "Stopped");
    EXPECT_EQ(state().lastCommand(), "Connect");
    EXPECT_EQ(newLogLines(), QStringList{"INFO Stub Pro Tools client connected."});
    // The finished result has released the in-flight guard, so this connect queues a fresh job.
    // The queue was empty after runAll(), which makes the count of 1 the new job alone.
    state().connect();
    EXPECT_EQ(executor->pending(), 1u);
}

TEST_F(RurireStateProTools, ConnectLeavesMidiAloneWhileAConnectIsInFlight)
{
    storeSwitches(true, true);
    build();
    state().connect();
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    // Stopping MIDI by hand makes the next call observable: a connect that got past the in-flight
    // check would start MIDI again, as the first one did. Staying inactive shows that the check
    // comes before any MIDI work.
    state().stopMidiRurire();
    state().connect();
    EXPECT_EQ(state().midiStatus(), MidiRunState::inactive);
}

TEST_F(RurireStateProTools, ConnectWithProToolsOffDisablesItAndStillDrivesMidi)
{
    storeSwitches(false, true);
    build();
    state().connect();
    EXPECT_EQ(state().proToolsStatus().title, "Disabled");
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Pro Tools output is disabled.", "INFO Tavi Doruri MIDI is active."}));
    // No job is queued for a switched-off output; the "Disabled" status is published within the
    // call itself.
    EXPECT_EQ(executor->pending(), 0u);
}

TEST_F(RurireStateProTools, ConnectWithMidiOffStopsTheSource)
{
    storeSwitches(false, true);
    build();
    state().startMidiRurire();
    // Turning the switch off closes the open source at once, before connect() is called. The
    // connect that follows must then leave MIDI inactive and not start it again.
    state().setMIDIOutputEnabled(false);
    EXPECT_EQ(midiBackend->openSources(), 0);
    state().connect();
    EXPECT_EQ(state().midiStatus(), MidiRunState::inactive);
}

TEST_F(RurireStateProTools, ApplyFoldsEachKindOfResultIntoThePublishedFields)
{
    build();
    ProToolsClientResult full = success(QStringLiteral("Session Detected"));
    full.sessionName = QStringLiteral("Show");
    full.sessionPath = QStringLiteral("/Sessions/Show.ptx");
    full.playbackStatus = QStringLiteral("Playing");
    full.lastCommand = QStringLiteral("Health");
    full.memoryLocation = 4;
    // pushResult() scripts the answer to one coming refreshStatus call; the timer refresh is
    // simply the shortest way to send a chosen result through the state.
    client->pushResult(Op::refreshStatus, full);
    state().proTools().refreshStatusFromTimer();
    executor->runAll();
    EXPECT_EQ(state().proToolsStatus().title, "Session Detected");
    EXPECT_EQ(state().currentSessionName(), "Show");
    EXPECT_EQ(state().currentSessionPath(), "/Sessions/Show.ptx");
    EXPECT_EQ(state().playbackStatus(), "Playing");
    EXPECT_EQ(state().lastCommand(), "Health");
    EXPECT_EQ(rurire::memoryLocationText(state().lastMemoryLocation()), "4");
    EXPECT_EQ(state().lastError(), std::nullopt);

    // An empty name is a name; an empty path is no path.
    ProToolsClientResult emptyTexts
        = failure(QStringLiteral("Command Failed"), QStringLiteral("Nope."), std::nullopt);
    // Both fields are present but empty, which differs from being unset. The name is overwritten
    // with "", while the path keeps "/Sessions/Show.ptx". Playback status and last command are not
    // set in this result, so their earlier values "Playing" and "Health" survive as well.
    emptyTexts.sessionName = QString();
    emptyTexts.sessionPath = QString();
    client->pushResult(Op::refreshStatus, emptyTexts);
    state().proTools().refreshStatusFromTimer();
    executor->runAll();
    EXPECT_EQ(state().proToolsStatus().title, "Command Failed");
    EXPECT_EQ(state().currentSessionName(), "");
    EXPECT_EQ(state().currentSessionPath(), "/Sessions/Show.ptx");
    EXPECT_EQ(state().playbackStatus(), "Playing");
    EXPECT_EQ(state().lastCommand(), "Health");
    EXPECT_EQ(state().lastError(), "Nope.");
}

TEST_F(RurireStateProTools, TimeOutsReachTheUserAsOneClearText)
{
    build();
    // The odd capitals check that the time-out wording is recognised whatever its case. The user
    // gets the friendly text, while the log keeps the client's raw message and error code for
    // diagnosis.
    client->pushResult(Op::stop,
        failure(QStringLiteral("Command Failed"), QStringLiteral("RPC DeadLine ExCeeded"),
            ProToolsClientErrorCode::sdkConnectionFailed));
    state().proTools().stopFromWindow();
    executor->runAll();
    EXPECT_EQ(state().lastError(),
        "Pro Tools did not respond in time. Make sure Pro Tools is open with a session loaded, then try "
        "again.");
    EXPECT_EQ(newLogLines().last(), "ERROR SDK_CONNECTION_FAILED: RPC DeadLine ExCeeded");
    // 101 is the length of the friendly text compared in full above, so the size check stands for
    // "was replaced by that text". Both spellings count, "TimedOut" as one word and "Timed Out" as
    // two. A message without such wording passes through unchanged.
    for (const char* message : {"rpcTimedOut", "The request Timed Out"})
        EXPECT_EQ(rurire::userFacingProToolsMessage(QString::fromLatin1(message)).size(), 101);
    EXPECT_EQ(rurire::userFacingProToolsMessage(QStringLiteral("No session")), "No session");
}

TEST_F(RurireStateProTools, AFailureWithoutACodeLogsCommandFailed)
{
    build();
    // With no error code in the result, the log line falls back to COMMAND_FAILED as its prefix,
    // so an ERROR line for a failed command still carries a code.
    client->pushResult(
        Op::stop, failure(QStringLiteral("Command Failed"), QStringLiteral("It broke."), std::nullopt));
    state().proTools().stopFromWindow();
    executor->runAll();
    EXPECT_EQ(newLogLines().last(), "ERROR COMMAND_FAILED: It broke.");
}

TEST_F(RurireStateProTools, TheTimerRefreshIsSkippedWhileOneRunsAndLogsOnlyChanges)
{
    build();
    // Plants an error and a command that did not come from a refresh. The successful refresh below
    // must leave both alone, otherwise a background poll would wipe a message the user has not
    // read yet.
    state().setLastError(QStringLiteral("X"));
    state().setLastCommand(QStringLiteral("Cue"));
    state().proTools().refreshStatusFromTimer();
    // The second tick finds the first refresh still queued and is dropped, so slow answers cannot
    // pile up jobs.
    state().proTools().refreshStatusFromTimer();
    EXPECT_EQ(executor->pending(), 1u);
    newLogLines();
    executor->runAll();
    EXPECT_EQ(state().lastError(), "X") << "a refresh clears only the error it raised itself";
    EXPECT_EQ(state().lastCommand(), "Cue");
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Current Pro Tools session refreshed: Stub Session",
            "INFO Pro Tools status changed: Session Detected", "INFO Playback status changed: Stopped"}));

    // The same answer a second time changes no session, status or playback value, so it logs
    // nothing.
    state().proTools().refreshStatusFromTimer();
    executor->runAll();
    EXPECT_TRUE(newLogLines().isEmpty());

    const ProToolsClientResult down = failure(QStringLiteral("Pro Tools Not Running"),
        QStringLiteral("Not there."), ProToolsClientErrorCode::proToolsNotRunning);
    // setResult() is used here instead of pushResult() so that both refreshes get the same
    // failure. Only the first is a change, hence a single ERROR line for two failed polls.
    client->setResult(Op::refreshStatus, down);
    state().proTools().refreshStatusFromTimer();
    executor->runAll();
    state().proTools().refreshStatusFromTimer();
    executor->runAll();
    EXPECT_EQ(newLogLines(), QStringList{"ERROR PRO_TOOLS_NOT_RUNNING: Not there."});
}

TEST_F(RurireStateProTools, TheTimerRefreshDoesNothingWithProToolsOff)
{
    storeSwitches(false, true);
    build();
    state().proTools().refreshStatusFromTimer();
    EXPECT_EQ(executor->pending(), 0u);
    EXPECT_TRUE(newLogLines().isEmpty());
}

// Manual commands share one slot, which is taken when the command is queued and given back when
// its result is applied. Remote commands do not compete for it; they line up in the executor.
TEST_F(RurireStateProTools, AManualCommandHoldsTheSlotUntilItsResultArrives)
{
    build();
    state().proTools().stopFromWindow();
    EXPECT_EQ(state().proToolsStatus().title, "Working");
    EXPECT_EQ(state().lastCommand(), "Stop");
    newLogLines();

    // A refused command still becomes the last command and sets an error, but it adds no job: only
    // the stop is pending.
    state().proTools().cueFromWindow();
    EXPECT_EQ(state().lastCommand(), "Cue");
    EXPECT_EQ(state().lastError(), "Pro Tools is still finishing the previous command.");
    EXPECT_EQ(newLogLines(), QStringList{"WARN Pro Tools is still finishing the previous command."});
    EXPECT_EQ(executor->pending(), 1u);

    // A remote cue is never refused: it waits behind the manual command.
    std::optional<ProToolsClientResult> remote;
    // The title is trimmed before it is logged, so "  Opener \n" appears as "Opener". The callback
    // writes to a local by reference, which is fine because both jobs are run before the test
    // ends.
    state().proTools().cue(3, QStringLiteral("  Opener \n"), [&](ProToolsClientResult r) { remote = r; });
    EXPECT_EQ(newLogLines(), QStringList{"INFO API cue request for Opener, memory location 3."});
    EXPECT_EQ(executor->pending(), 2u);
    // Runs the stop alone. Its result is published while the remote callback is still waiting,
    // which proves the order of the two jobs.
    executor->runNext();
    EXPECT_EQ(state().proToolsStatus().title, "Stopped (stub)");
    EXPECT_FALSE(remote);
    executor->runNext();
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->status, "Cued (stub)");
    EXPECT_EQ(state().lastCommand(), "Cue");
    EXPECT_EQ(rurire::memoryLocationText(state().lastMemoryLocation()), "3");
    EXPECT_EQ(client->operations(), (std::vector<Op>{Op::stop, Op::cue}));

    // The slot is free again, so the same call that was refused above now queues a job.
    state().proTools().cueFromWindow();
    EXPECT_EQ(executor->pending(), 1u);
}

// The checks run as output switch, then arming, then location, and the first that fails decides
// the message. The test begins with all three conditions failing and repairs them one at a time,
// so each stage shows which check answers.
TEST_F(RurireStateProTools, ManualCommandsCheckOutputArmingAndLocationInOrder)
{
    storeSwitches(false, false);
    build();
    state().setIsArmed(false);
    state().setMemoryLocationInput(QStringLiteral("abc"));
    state().proTools().listMemoryLocationsFromWindow();
    state().proTools().cueFromWindow();
    state().proTools().cueAndPlayFromWindow();
    // Stop is refused here for the switched-off output, but it is absent from the disarmed stage
    // below, where just the two cue commands are tried.
    state().proTools().stopFromWindow();
    EXPECT_EQ(newLogLines(),
        (QStringList{"WARN Memory locations require Pro Tools output to be enabled.",
            "WARN Cue requires Pro Tools output to be enabled.",
            "WARN Cue + Play requires Pro Tools output to be enabled.",
            "WARN Stop requires Pro Tools output to be enabled."}));
    // Enabling the output may itself queue a connect. Draining it here keeps the later pending
    // count at 0 and explains why the final check accepts either no client call or a single
    // connect.
    state().setProToolsOutputEnabled(true);
    executor->runAll();
    state().setLastCommand(QStringLiteral("Before"));
    state().setLastError(QStringLiteral("Kept"));
    newLogLines();
    state().proTools().cueFromWindow();
    state().proTools().cueAndPlayFromWindow();
    EXPECT_EQ(newLogLines(),
        (QStringList{"WARN Cue blocked because bridge is disarmed.",
            "WARN Cue + Play blocked because bridge is disarmed."}));
    // A command blocked by disarming leaves the last command and last error untouched, unlike a
    // bad location, which sets both.
    EXPECT_EQ(state().lastCommand(), "Before");
    EXPECT_EQ(state().lastError(), "Kept");

    state().setIsArmed(true);
    state().proTools().cueAndPlayFromWindow();
    EXPECT_EQ(newLogLines(), QStringList{"ERROR Cue + Play failed: enter a valid memory location number."});
    EXPECT_EQ(state().lastCommand(), "Cue + Play");
    EXPECT_EQ(state().lastError(), "Enter a valid Pro Tools memory location number.");
    EXPECT_EQ(executor->pending(), 0u);
    EXPECT_TRUE(client->calls().empty() || client->operations() == std::vector<Op>{Op::connect});
}

TEST_F(RurireStateProTools, ParsesTheMemoryLocationField)
{
    build();
    // Surrounding white space is dropped, including the no-break space U+00A0, and a leading plus
    // is allowed. What remains must be ASCII digits forming a number from 1 to
    // 9223372036854775807, the largest qint64; one more overflows and gives no value instead of
    // wrapping. U+0661 and U+0662 are digits in Unicode, yet they are refused, and so is a space
    // between digits.
    const std::pair<const char16_t*, std::optional<qint64>> cases[] = {
        {u" 12 ", 12},
        {u"+7", 7},
        {u"\u00A012\n", 12},
        {u"", std::nullopt},
        {u"0", std::nullopt},
        {u"-3", std::nullopt},
        {u"1.5", std::nullopt},
        {u"abc", std::nullopt},
        {u"9223372036854775808", std::nullopt},
        {u"9223372036854775807", 9223372036854775807},
        {u"\u0661\u0662", std::nullopt},
        {u"1 2", std::nullopt},
        {u"+", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        state().setMemoryLocationInput(QString::fromUtf16(text));
        EXPECT_EQ(state().proTools().parsedMemoryLocation(), expected)
            << QString::fromUtf16(text).toStdString();
    }
}

TEST_F(RurireStateProTools, CueAndPlayIsOneJobOfStopCueAndPlay)
{
    build();
    state().setMemoryLocationInput(QStringLiteral("5"));
    state().proTools().cueAndPlayFromWindow();
    // One job holds all three steps, so no other queued command can run between the stop, the cue
    // and the play.
    EXPECT_EQ(executor->pending(), 1u);
    executor->runAll();
    EXPECT_EQ(client->operations(), (std::vector<Op>{Op::stop, Op::cue, Op::play}));
    // Index 1 is the cue, the step that carries the location typed into the field.
    EXPECT_EQ(client->calls()[1].memoryLocation, 5);
    EXPECT_EQ(state().proToolsStatus().title, "Playing (stub)");
    EXPECT_EQ(state().lastCommand(), "Cue + Play");
    EXPECT_EQ(rurire::memoryLocationText(state().lastMemoryLocation()), "5");
}

TEST_F(RurireStateProTools, CueAndPlayEndsAtTheFirstFailedStep)
{
    build();
    // Failing the very first step shows that neither the cue nor the play is sent after it. The
    // published location is nevertheless the requested 5, and the last command names the whole
    // "Cue + Play" rather than the step that failed.
    client->pushResult(
        Op::stop, failure(QStringLiteral("Command Failed"), QStringLiteral("Stop refused."), std::nullopt));
    state().setMemoryLocationInput(QStringLiteral("5"));
    state().proTools().cueAndPlayFromWindow();
    executor->runAll();
    EXPECT_EQ(client->operations(), std::vector<Op>{Op::stop});
    EXPECT_EQ(state().lastCommand(), "Cue + Play");
    EXPECT_EQ(rurire::memoryLocationText(state().lastMemoryLocation()), "5");
    EXPECT_EQ(state().lastError(), "Stop refused.");
    EXPECT_EQ(newLogLines().last(), "ERROR COMMAND_FAILED: Stop refused.");
}

TEST_F(RurireStateProTools, HealthChecksEachSwitchedOnOutput)
{
    build();
    state().getHealth();
    EXPECT_EQ(state().lastCommand(), "Health");
    EXPECT_EQ(
        newLogLines(), (QStringList{"INFO Tavi Doruri MIDI is active.", "INFO MIDI health check passed."}));
    // Unlike connect and the timer refresh, a health check is not skipped while another is queued,
    // so two calls leave two jobs. The MIDI half has already reported by now, before the executor
    // runs anything.
    state().getHealth();
    EXPECT_EQ(executor->pending(), 2u);
    executor->runAll();
    EXPECT_EQ(state().proToolsStatus().title, "Session Detected");
}

// Whether the start ends inside the call or later, on the MIDI service's thread.
TEST_F(RurireStateProTools, TheMidiHealthCheckSaysWhatTheStartItWaitedOnDid)
{
    // One way for the MIDI start to end: sourceFailure holds the backend's error text, or nothing
    // when the source should open, and lines is the exact log expected. The start's own line must
    // come before the health verdict.
    struct HealthCase
    {
        std::string name;
        bool onServiceThread;
        std::optional<QString> sourceFailure;
        QStringList lines;
    };
    const std::vector<HealthCase> cases = {
        {"failed at once", false, QStringLiteral("no sequencer"),
            {"ERROR Could not start Tavi Doruri MIDI: MIDI backend error: no sequencer",
                "ERROR MIDI health check failed."}},
        {"failed on the service thread", true, QStringLiteral("no sequencer"),
            {"ERROR Could not start Tavi Doruri MIDI: MIDI backend error: no sequencer",
                "ERROR MIDI health check failed."}},
        {"started on the service thread", true, std::nullopt,
            {"INFO Tavi Doruri MIDI is active.", "INFO MIDI health check passed."}},
    };
    for (const HealthCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps MIDI status and log lines from carrying over to the
        // next one.
        CoordinatorHarness h;
        h.storeSwitches(false, true);
        h.midiBackend->sourceFailure = c.sourceFailure;
        if (c.onServiceThread) {
            // The factory has to be replaced before build(), which creates the coordinator with
            // its MIDI manager. Passing a MidiServiceThread makes the start finish outside the
            // getHealth() call.
            h.makeMidiManager = [&h] {
                return std::make_unique<MidiRurireManager>(
                    h.midiBackend, h.midiScheduler, std::make_shared<MidiServiceThread>());
            };
        }
        h.build();
        h.state().getHealth();
        // Waits up to 5000 ms while processing events, because an answer from the service thread
        // is delivered through the event loop. A failed start also leaves the inactive state, so
        // the condition covers both outcomes. The log is read straight afterwards, so the verdict
        // has to be logged by the time the new status is visible.
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.state().midiStatus() != MidiRunState::inactive; }, 5000));
        EXPECT_EQ(h.newLogLines(), c.lines);
    }
}

TEST_F(RurireStateProTools, HealthWithBothOutputsOffOnlySetsTheCommand)
{
    storeSwitches(false, false);
    build();
    state().getHealth();
    EXPECT_EQ(state().lastCommand(), "Health");
    EXPECT_TRUE(newLogLines().isEmpty());
    EXPECT_EQ(executor->pending(), 0u);
}

// A stop from a remote caller is carried out even with both outputs off, whereas the window's stop
// is refused in that state.
TEST_F(RurireStateProTools, RemoteStopIgnoresTheSwitchesAndReturnsTheAppliedResult)
{
    storeSwitches(false, false);
    build();
    std::optional<ProToolsClientResult> result;
    state().proTools().stop([&](ProToolsClientResult r) { result = r; });
    executor->runAll();
    ASSERT_TRUE(result);
    // Compares with the answer of a fresh stub, so the callback must receive the client's result
    // unaltered, not a rewritten copy.
    EXPECT_EQ(*result, StubProToolsClient().stop());
    EXPECT_EQ(state().proToolsStatus().title, result->status);
    EXPECT_EQ(state().lastCommand(), "Stop");
}

// A "%1" or "%2" in the phone's title is the title's own text, not a place for the next argument.
TEST_F(RurireStateProTools, ATitleHoldingPlaceMarkersIsLoggedAsItIs)
{
    build();
    // Chained QString::arg() calls would spoil this title: once it is inserted, its own "%1" is
    // the lowest marker left, and the location 7 would land there as "Song 1007". The log is
    // written at request time, so the jobs need not run.
    state().proTools().cue(7, QStringLiteral("Song 100%1 %2"), [](ProToolsClientResult) {});
    state().proTools().cueAndPlay(8, QStringLiteral("%2%1"), [](ProToolsClientResult) {});
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO API cue request for Song 100%1 %2, memory location 7.",
            "INFO API cue request for %2%1, memory location 8."}));
}

TEST_F(RurireStateProTools, RemoteCueAndPlayLogsItsRequestAndRunsOneJob)
{
    build();
    std::optional<ProToolsClientResult> result;
    // Without a title the log line leaves that part out and names only the location. It is checked
    // before runAll(), since the request is logged when it is made and not when it finishes.
    state().proTools().cueAndPlay(8, std::nullopt, [&](ProToolsClientResult r) { result = r; });
    EXPECT_EQ(newLogLines(), QStringList{"INFO API cue request for memory location 8."});
    executor->runAll();
    ASSERT_TRUE(result);
    EXPECT_EQ(client->operations(), (std::vector<Op>{Op::stop, Op::cue, Op::play}));
    EXPECT_EQ(state().lastCommand(), "Cue + Play");
    EXPECT_EQ(rurire::memoryLocationText(state().lastMemoryLocation()), "8");
}

// The locations go to the caller through the callback; of the published fields, the test expects
// the last command to name the listing.
TEST_F(RurireStateProTools, RemoteListingKeepsTheListInItsResultOnly)
{
    build();
    std::optional<ProToolsClientResult> result;
    state().proTools().listMemoryLocations([&](ProToolsClientResult r) { result = r; });
    executor->runAll();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->memoryLocations.empty());
    EXPECT_EQ(state().lastCommand(), "List Memory Locations");
}

TEST_F(RurireStateProTools, RemoteListingWithProToolsOffIsRefusedWithoutAJob)
{
    storeSwitches(false, true);
    build();
    std::optional<ProToolsClientResult> result;
    state().proTools().listMemoryLocations([&](ProToolsClientResult r) { result = r; });
    // Like every other path, the answer comes later from the event loop, never inside the call.
    EXPECT_FALSE(result);
    // The refusal was posted to the event loop, not to the executor, so processing events is what
    // delivers it. The caller gets an ordinary failed result with a code, and the state publishes
    // and logs it as an error, where the window's listing logs only a warning.
    QCoreApplication::processEvents();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->errorCode, ProToolsClientErrorCode::commandFailed);
    // With Pro Tools off, the status text describes MIDI instead, which is switched on here but
    // was not started.
    EXPECT_EQ(result->status, "MIDI: Inactive");
    EXPECT_EQ(state().proToolsStatus().title, "MIDI: Inactive");
    EXPECT_EQ(state().lastCommand(), "List Memory Locations");
    EXPECT_EQ(newLogLines(),
        QStringList{"ERROR COMMAND_FAILED: Memory locations require Pro Tools output to be enabled."});
    EXPECT_EQ(executor->pending(), 0u);
}

TEST_F(RurireStateProTools, AResultArrivingAfterTheCoordinatorIsGoneIsDropped)
{
    build();
    state().connect();
    bool called = false;
    state().proTools().stop([&](ProToolsClientResult) { called = true; });
    // Destroys the coordinator while a connect and a stop are still queued. Running the executor
    // afterwards must neither touch the destroyed state nor call the callback, so a remote caller
    // cannot count on an answer once the coordinator is gone.
    destroyState();
    executor->runAll();
    EXPECT_FALSE(called);
}

} // namespace
