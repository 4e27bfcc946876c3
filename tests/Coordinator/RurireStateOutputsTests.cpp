/*
 * Drives the coordinator's output switches and checks what a change does to the stored settings,
 * the log, the queue of Pro Tools jobs and the MIDI backend. Tests that need certain switches at
 * the start store them before build(), then change a switch and compare the results. Jobs wait in
 * the executor until a test runs them, so a connect shows up as one pending job and the title
 * "Connecting". newLogLines() hands over the lines logged since its last call, so a test calls it
 * once beforehand to leave out its own preparation.
 */
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"

#include "MIDI/MidiRurireManager.h"

namespace {

using Op = ScriptableProToolsClient::Operation;

class RurireStateOutputs : public CoordinatorFixture
{
};

TEST_F(RurireStateOutputs, SettingAnUnchangedSwitchOnlySetsTheCommand)
{
    build();
    // Counted after build(), so anything written during the start does not blur the comparison.
    const qsizetype writes = settings->writtenKeys().size();
    state().setProToolsOutputEnabled(true);
    EXPECT_EQ(state().lastCommand(), "Enable Pro Tools Output");
    EXPECT_EQ(settings->writtenKeys().size(), writes);
    EXPECT_EQ(executor->pending(), 0u);
    EXPECT_TRUE(newLogLines().isEmpty());
}

TEST_F(RurireStateOutputs, SwitchingMidiOnSavesConnectsAndStartsTheSource)
{
    storeSwitches(true, false);
    build();
    state().setMIDIOutputEnabled(true);
    EXPECT_EQ(storedSwitches(), (RurireOutputSettings{.proToolsEnabled = true, .midiEnabled = true}));
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Output settings saved: Pro Tools enabled, MIDI enabled.",
            "INFO Pro Tools output enabled.", "INFO Tavi Doruri MIDI is active."}));
    // The job is queued but not run here, which is why the title below is still "Connecting".
    EXPECT_EQ(executor->pending(), 1u);
    EXPECT_EQ(state().proToolsStatus().title, "Connecting");
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(state().lastCommand(), "Enable MIDI Output");
    EXPECT_EQ(midiBackend->openSources(), 1);
}

TEST_F(RurireStateOutputs, AConnectInFlightIsNotRepeatedButMidiStillStarts)
{
    storeSwitches(true, false);
    build();
    // Leaves one job waiting in the executor. The switch below must find it there, so the count
    // stays at 1 instead of rising to 2.
    state().connect();
    newLogLines();
    state().setMIDIOutputEnabled(true);
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Output settings saved: Pro Tools enabled, MIDI enabled.",
            "INFO Pro Tools output enabled.", "INFO Pro Tools connect already in progress.",
            "INFO Tavi Doruri MIDI is active."}));
    EXPECT_EQ(executor->pending(), 1u);
}

TEST_F(RurireStateOutputs, SwitchingProToolsOffDisablesItAtOnceUntilACallUnderWayReturns)
{
    build();
    // The job this queues is not run until runAll(), so the switch goes off while the call is
    // still outstanding.
    state().proTools().stopFromWindow();
    state().setProToolsOutputEnabled(false);
    EXPECT_EQ(state().proToolsStatus().title, "Disabled");
    EXPECT_EQ(state().lastCommand(), "Disable Pro Tools Output");
    EXPECT_EQ(storedSwitches(), (RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = true}));
    // Running the outstanding call lets its own result replace "Disabled" as the title.
    executor->runAll();
    EXPECT_EQ(state().proToolsStatus().title, "Stopped (stub)");
}

TEST_F(RurireStateOutputs, SwitchingMidiOffSendsPendingNoteOffsThenStops)
{
    storeSwitches(false, true);
    build();
    state().startMidiRurire();
    newLogLines();
    midiManager->sendNote(60, 1, 100, 500);
    state().setMIDIOutputEnabled(false);
    // Note 60 is 3C and velocity 100 is 64 in hex, and channel 1 has the status byte 90. The
    // note-off for 3C comes from switching off, which must send it before the source closes.
    EXPECT_EQ(midiBackend->sent(), (QStringList{"90 3C 64", "80 3C 00"}));
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Output settings saved: Pro Tools disabled, MIDI disabled.",
            "INFO Pro Tools output disabled.", "INFO Tavi Doruri MIDI stopped.",
            "INFO MIDI output disabled."}));
    EXPECT_EQ(midiBackend->openSources(), 0);
    EXPECT_EQ(midiBackend->openClients(), 0);
}

struct SwitchCase
{
    RurireOutputSettings from;
    RurireOutputSettings to;
    const char* proToolsStatus;
    MidiRunState midiStatus;
    // Jobs expected in the executor after the change: 1 in the cases whose target has Pro Tools
    // on, even if it was on before, and 0 in the others.
    std::size_t jobs;
};

TEST_F(RurireStateOutputs, EveryCombinationAppliesBothOutputs)
{
    const SwitchCase cases[] = {
        {.from = {.proToolsEnabled = true, .midiEnabled = true},
            .to = {.proToolsEnabled = false, .midiEnabled = true},
            .proToolsStatus = "Disabled",
            .midiStatus = MidiRunState::active,
            .jobs = 0},
        {.from = {.proToolsEnabled = true, .midiEnabled = true},
            .to = {.proToolsEnabled = true, .midiEnabled = false},
            .proToolsStatus = "Connecting",
            .midiStatus = MidiRunState::inactive,
            .jobs = 1},
        {.from = {.proToolsEnabled = false, .midiEnabled = false},
            .to = {.proToolsEnabled = true, .midiEnabled = false},
            .proToolsStatus = "Connecting",
            .midiStatus = MidiRunState::inactive,
            .jobs = 1},
        {.from = {.proToolsEnabled = false, .midiEnabled = false},
            .to = {.proToolsEnabled = false, .midiEnabled = true},
            .proToolsStatus = "Disabled",
            .midiStatus = MidiRunState::active,
            .jobs = 0},
        {.from = {.proToolsEnabled = true, .midiEnabled = false},
            .to = {.proToolsEnabled = false, .midiEnabled = true},
            .proToolsStatus = "Disabled",
            .midiStatus = MidiRunState::active,
            .jobs = 0},
    };
    for (const SwitchCase& c : cases) {
        // A new harness for each case keeps jobs, settings and errors of one combination out of
        // the next.
        auto fixture = std::make_unique<CoordinatorHarness>();
        fixture->storeSwitches(c.from.proToolsEnabled, c.from.midiEnabled);
        fixture->build();
        fixture->state().setOutputSettings(c.to);
        // The switches print as digits, so the first case is labelled "11 to 01".
        const std::string label = QStringLiteral("%1%2 to %3%4")
                                      .arg(c.from.proToolsEnabled)
                                      .arg(c.from.midiEnabled)
                                      .arg(c.to.proToolsEnabled)
                                      .arg(c.to.midiEnabled)
                                      .toStdString();
        EXPECT_EQ(fixture->state().outputSettings(), c.to) << label;
        EXPECT_EQ(fixture->storedSwitches(), c.to) << label;
        EXPECT_EQ(fixture->state().proToolsStatus().title, c.proToolsStatus) << label;
        EXPECT_EQ(fixture->state().midiStatus(), c.midiStatus) << label;
        EXPECT_EQ(fixture->executor->pending(), c.jobs) << label;
        EXPECT_EQ(fixture->state().lastError(), std::nullopt) << label;
    }
}

TEST_F(RurireStateOutputs, AFailedSaveStaysVisibleAfterTheSwitchesApply)
{
    storeSwitches(false, false);
    build();
    // Set after build(), so it is the save made by the switch that fails. The new setting still
    // applies in memory and MIDI still starts.
    settings->writeFailure = QStringLiteral("disk full");
    state().setMIDIOutputEnabled(true);
    EXPECT_EQ(
        state().outputSettings(), (RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = true}));
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(state().lastError(), "Could not save output settings.");
    const QStringList lines = newLogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("ERROR Could not save output settings: "))
        << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains("disk full"));
}

} // namespace
