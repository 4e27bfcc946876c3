/*
 * Drives the settings panels against a coordinator built on test doubles, and reads back what
 * their pills, rows, switches and buttons show. Changes travel both ways: a click on a widget must
 * reach the coordinator once, and a change in the coordinator must reach the widgets without being
 * written back. Panels catch up through the event loop, so the tests let its passes finish between
 * a change and the checks on it. Anything the coordinator should start with is stored or scripted
 * before it is built.
 */
#include "UI/StatusTestSupport.h"
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"

#include "Model/SongLibraryCacheStore.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/StatusRow.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/ToggleSwitch.h"
#include "UI/Settings/OutputsPanel.h"
#include "UI/Settings/SettingsActionsPanel.h"
#include "UI/Status/DashboardTiles.h"
#include "UI/Status/StatusTabView.h"
#include "support/EventLoopPasses.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

class SettingsPanels : public PinnedLocale, public CoordinatorHarness
{
protected:
    // The ASSERT returns from this helper only, so a window that is not exposed marks the test as
    // failed but does not end it.
    template <typename W> void showAndWait(W& widget)
    {
        widget.resize(900, 600);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }

    // Collects the five values from top to bottom. Row 1 is the Pro Tools state, row 2 the session
    // name and row 4 the MIDI state; the tests index the list by these positions.
    QStringList rowValues(const OutputsPanel& panel) const
    {
        QStringList values;
        for (int i = 0; i < 5; ++i)
            values << panel.row(i).valueWidget()->fullText();
        return values;
    }
};

TEST_F(SettingsPanels, BothOutputsOffShowDisabledAndOfferEnable)
{
    // Stored before build(), so the coordinator starts with both outputs off and the panel is
    // checked without any change having passed through it.
    storeSwitches(false, false);
    build();
    OutputsPanel panel(state());
    for (OutputToggleCard* card : {panel.proToolsCard(), panel.midiCard()}) {
        EXPECT_EQ(card->pill()->title(), "Disabled");
        EXPECT_EQ(card->pill()->tone(), StatusPillTone::neutral);
        EXPECT_FALSE(card->isOn());
        EXPECT_EQ(card->fill().color(), TaviTheme::softFill());
        EXPECT_EQ(card->outlineColor(), TaviTheme::stroke());
        EXPECT_EQ(card->outlineWidth(), 1.0);
    }
    EXPECT_EQ(panel.proToolsCard()->toggle()->toolTip(), "Enable Pro Tools output.");
    EXPECT_EQ(panel.midiCard()->toggle()->toolTip(), "Enable MIDI output.");
    EXPECT_EQ(rowValues(panel),
        (QStringList{"None", "Disabled", "No session loaded", "Tavi Doruri MIDI", "Disabled"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(panel.row(i).copyButton(), nullptr);
}

TEST_F(SettingsPanels, AUserFlipCallsTheCoordinatorOnceAndARefreshCallsNothing)
{
    build();
    OutputsPanel panel(state());
    showAndWait(panel);
    OutputToggleCard* proTools = panel.proToolsCard();
    // Nothing was stored here, so this also pins the default: Pro Tools output is on.
    ASSERT_TRUE(proTools->isOn());
    EXPECT_EQ(proTools->toggle()->toolTip(), "Disable Pro Tools output.");
    EXPECT_EQ(proTools->outlineColor(), TaviTheme::withAlpha(TaviTheme::red(), 0.85));
    EXPECT_EQ(proTools->outlineWidth(), 1.4);
    state().connect(); // "Connecting", with the connect held by the executor
    rurire::finishEventLoopPasses();
    EXPECT_EQ(proTools->pill()->title(), "Connecting");

    QTest::mouseClick(proTools->toggle(), Qt::LeftButton);
    rurire::finishEventLoopPasses();

    // Only the clicked output changes. The connect is still pending at this point, yet the pill
    // has to give up "Connecting" for "Disabled".
    EXPECT_EQ(
        state().outputSettings(), (RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = true}));
    EXPECT_EQ(state().lastCommand(), "Disable Pro Tools Output");
    EXPECT_FALSE(proTools->isOn());
    EXPECT_EQ(proTools->pill()->title(), "Disabled");
    EXPECT_EQ(panel.row(1).valueWidget()->fullText(), "Disabled");
    EXPECT_EQ(proTools->toggle()->toolTip(), "Enable Pro Tools output.");

    // Refreshes that move the switch write nothing back.
    state().setLastCommand(QStringLiteral("Marker"));
    // Turns the switch from the coordinator's side. If the card took that movement for a user's
    // flip, it would issue a command and replace "Marker".
    state().setOutputSettings({.proToolsEnabled = true, .midiEnabled = true});
    rurire::finishEventLoopPasses();
    EXPECT_TRUE(proTools->isOn());
    EXPECT_EQ(state().lastCommand(), "Marker");
}

TEST_F(SettingsPanels, MidiSwitchAndItsWording)
{
    build();
    OutputsPanel panel(state());
    showAndWait(panel);
    EXPECT_EQ(panel.midiCard()->pill()->title(), "Needs Setup");
    EXPECT_EQ(panel.midiCard()->pill()->tone(), StatusPillTone::warning);
    EXPECT_EQ(panel.row(4).valueWidget()->fullText(), "Needs Setup");
    // With the output on, the wording depends on whether MIDI is running: "Needs Setup" before
    // this call, "MIDI Active" after it.
    state().startMidiRurire();
    rurire::finishEventLoopPasses();
    EXPECT_EQ(panel.midiCard()->pill()->title(), "MIDI Active");
    EXPECT_EQ(panel.midiCard()->pill()->tone(), StatusPillTone::success);

    QTest::mouseClick(panel.midiCard()->toggle(), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_EQ(state().lastCommand(), "Disable MIDI Output");
    EXPECT_EQ(
        state().outputSettings(), (RurireOutputSettings{.proToolsEnabled = true, .midiEnabled = false}));
    EXPECT_EQ(panel.midiCard()->pill()->title(), "Disabled");
}

TEST_F(SettingsPanels, ClearCachedSongsNeedsALibraryAndResetIsAlwaysThere)
{
    for (const bool withLibrary : {false, true}) {
        SCOPED_TRACE(withLibrary);
        // Each pass has a harness of its own, because the cached library has to be on disk before
        // build() for the coordinator to find it.
        CoordinatorHarness harness;
        if (withLibrary) {
            CachedSongLibrary library;
            library.syncedAt = utc("2025-01-05T15:04:00Z");
            SongLibraryCacheStore(
                harness.dataPath("song-library.json"), harness.dataPath("latest-setlist.json"))
                .saveLibrary(library);
        }
        harness.build();
        SettingsActionsPanel panel(harness.state());
        showAndWait(panel);
        TaviButton* clear = panel.clearCachedSongsButton();
        TaviButton* reset = panel.resetGlobalMidiDefaultsButton();
        EXPECT_EQ(clear->isEnabled(), withLibrary);
        EXPECT_TRUE(reset->isEnabled());
        EXPECT_EQ(clear->toolTip(),
            "Removes the local song cache from this Mac. Your songs in Tavi are not deleted.");
        EXPECT_EQ(reset->toolTip(), "Restores the default bridge-level MIDI command notes.");
        EXPECT_EQ(clear->style(), TaviButtonStyle::destructive);
        EXPECT_EQ(reset->style(), TaviButtonStyle::secondary);

        // Reading the log lines also uses them up, so this throws away what was logged during the
        // build and leaves only the click's lines for the check below.
        harness.newLogLines();
        // Without a library the button is disabled and the click must do nothing: no log line is
        // expected in that pass.
        QTest::mouseClick(clear, Qt::LeftButton);
        if (withLibrary) {
            // Clearing does not finish within the click, so the test waits up to five seconds for
            // the command to be reported.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return harness.state().lastCommand() == "Clear Cached Songs"; }, 5000));
        }
        rurire::finishEventLoopPasses();
        EXPECT_FALSE(harness.state().cachedSongLibrary());
        EXPECT_EQ(harness.newLogLines(),
            withLibrary ? QStringList{QStringLiteral("WARN Cached songs cleared.")} : QStringList());
        EXPECT_FALSE(clear->isEnabled());

        GlobalMidiCommand edited
            = harness.state().globalCommands().globalMidiCommand(GlobalCommandAction::play);
        // A note other than the default for play. The check after the reset only asks that 10 is
        // gone, so it does not depend on the default's value.
        edited.note = 10;
        harness.state().globalCommands().updateGlobalMidiCommand(edited);
        QTest::mouseClick(reset, Qt::LeftButton);
        rurire::finishEventLoopPasses();
        EXPECT_EQ(harness.state().lastCommand(), "Reset Global MIDI Defaults");
        EXPECT_NE(harness.state().globalCommands().globalMidiCommand(GlobalCommandAction::play).note, 10);
    }
}

TEST_F(SettingsPanels, ASessionNameThatLooksLikeMarkupShowsLiterally)
{
    ProToolsClientResult detected;
    detected.ok = true;
    detected.status = QStringLiteral("Session Detected");
    detected.statusKind = ProToolsStatusKind::connected;
    detected.message = QStringLiteral("Connected.");
    detected.sessionName = QStringLiteral("<b>Show</b> <a href='x'>night</a>");
    // Scripted before the connect: this is the answer the client gives once the executor runs the
    // held work.
    client->setResult(ScriptableProToolsClient::Operation::connect, detected);
    build();
    OutputsPanel outputs(state());
    StatusTabView status(state());
    // Views follow the coordinator while they are shown.
    outputs.show();
    status.show();
    state().connect();
    // The connect waits in the executor until this call. The event loop passes after it then carry
    // the result into both views.
    executor->runAll();
    rurire::finishEventLoopPasses();

    EXPECT_EQ(rowValues(outputs)[1], "Ready");
    EXPECT_EQ(outputs.row(1).valueWidget()->palette().color(QPalette::WindowText), TaviTheme::green());
    EXPECT_EQ(rowValues(outputs)[2], "<b>Show</b> <a href='x'>night</a>");
    EXPECT_EQ(outputs.proToolsCard()->pill()->title(), "Ready");
    EXPECT_EQ(status.proToolsTile()->value(), "Ready");
    EXPECT_EQ(status.proToolsTile()->detail(), "<b>Show</b> <a href='x'>night</a>");
    for (QWidget* view : {static_cast<QWidget*>(&outputs), static_cast<QWidget*>(&status)}) {
        for (QLabel* label : view->findChildren<QLabel*>()) {
            SCOPED_TRACE(label->text().toStdString());
            // QLabel's default is AutoText, which would take the tags in the session name for rich
            // text. Checking every label in both views also covers those that do not show the name
            // now.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

} // namespace
