/*
 * Runs dashboard actions against a built coordinator state and checks what they leave in memory
 * and in storage, then checks the snapshot that feeds the dashboard model. Stored switches and the
 * local address are set before build(), so that the state starts from them. Actions change the
 * state directly, so the checks follow at once with no event loop pass.
 */
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"

#include "UI/Status/DashboardActions.h"

namespace {

class DashboardActions : public CoordinatorFixture
{
};

TEST_F(DashboardActions, ArmSetsArmedCommandAndClearsTheErrorWithoutLogging)
{
    build();
    state().setIsArmed(false);
    state().setLastError(QStringLiteral("Boom"));
    // The result is dropped: this call takes the lines logged so far, so the one at the end sees
    // only what the action itself logged.
    newLogLines();
    rurire::runDashboardAction(state(), DashboardAction::arm);
    EXPECT_TRUE(state().isArmed());
    EXPECT_EQ(state().lastCommand(), "Arm");
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_TRUE(newLogLines().isEmpty());
}

TEST_F(DashboardActions, EnablingOneOutputKeepsTheOther)
{
    struct Case
    {
        DashboardAction action;
        RurireOutputSettings before;
        RurireOutputSettings after;
        const char* command;
    };
    const Case cases[] = {
        {.action = DashboardAction::enableProTools,
            .before = {.proToolsEnabled = false, .midiEnabled = true},
            .after = {.proToolsEnabled = true, .midiEnabled = true},
            .command = "Enable Pro Tools Output"},
        {.action = DashboardAction::enableProTools,
            .before = {.proToolsEnabled = false, .midiEnabled = false},
            .after = {.proToolsEnabled = true, .midiEnabled = false},
            .command = "Enable Pro Tools Output"},
        {.action = DashboardAction::enableMidi,
            .before = {.proToolsEnabled = true, .midiEnabled = false},
            .after = {.proToolsEnabled = true, .midiEnabled = true},
            .command = "Enable MIDI Output"},
        {.action = DashboardAction::enableMidi,
            .before = {.proToolsEnabled = false, .midiEnabled = false},
            .after = {.proToolsEnabled = false, .midiEnabled = true},
            .command = "Enable MIDI Output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case gets its own harness, so switches stored by one case cannot leak into the
        // next. They are stored before build() so that the state starts from them.
        CoordinatorHarness harness;
        harness.storeSwitches(c.before.proToolsEnabled, c.before.midiEnabled);
        harness.build();
        rurire::runDashboardAction(harness.state(), c.action);
        EXPECT_EQ(harness.state().outputSettings(), c.after);
        // The stored switches are checked as well as the live ones, because an enable that was not
        // saved would pass the check above.
        EXPECT_EQ(harness.storedSwitches(), c.after);
        EXPECT_EQ(harness.state().lastCommand(), c.command);
    }
}

TEST_F(DashboardActions, SnapshotCopiesWhatTheDashboardReads)
{
    localAddress = QStringLiteral("192.0.2.10");
    storeSwitches(false, true);
    build();
    const DashboardSnapshot s = DashboardSnapshot::of(state());
    EXPECT_EQ(rurire::httpServerStatusText(s.httpServer), "Not started");
    EXPECT_EQ(s.rurireURL, "http://192.0.2.10:5055");
    EXPECT_EQ(s.localIPAddress, "192.0.2.10");
    EXPECT_EQ(s.enabledOutputsText, "MIDI");
    EXPECT_EQ(s.currentOutputStatus, "MIDI: Inactive");
    EXPECT_EQ(s.outputSettings, (RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = true}));
    EXPECT_EQ(s.midiOutputName, "Tavi Doruri MIDI");
    EXPECT_FALSE(s.library);
    EXPECT_EQ(s.lastTriggerStatus, LastTriggerStatus::empty());
    // The server was not started, so the hero gets a status text in place of the URL, although the
    // snapshot holds one.
    EXPECT_EQ(DashboardModel(s).hero().rurireDetail, "HTTP server not started");
}

} // namespace
