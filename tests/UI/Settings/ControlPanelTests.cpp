/*
 * Drives the settings control panel in a real, active window and compares what it shows with the
 * state behind it. Each fixture test calls start() first, which stores the output switches, builds
 * the state and only then makes the panel from it. Clicks and key presses go through the panel's
 * children, found by object name, into the state and the MIDI backend. Queued work has to run
 * before results are read, so most steps pump the event loop or the executor between acting and
 * checking.
 */
#include "UI/Kit/DisclosureSection.h"
#include "UI/Kit/StatusRow.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/ToggleSwitch.h"
#include "UI/Settings/ControlPanel.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

class ControlPanelTest : public CoordinatorFixture
{
protected:
    // The switches are stored before build() so that the state is made with them in place. The
    // ASSERT leaves only start(), so the test body still runs after a failed activation.
    void start(bool proTools, bool midi)
    {
        storeSwitches(proTools, midi);
        build();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        panel = new ControlPanel(state(), window.get());
        layout->addWidget(panel);
        window->resize(900, 1100);
        window->show();
        // A child gets the keyboard focus only while its window is active, and later steps rely on
        // setFocus().
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    template <typename T> T* child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    // isVisibleTo() asks whether the widget would show along with the window. A name that is not
    // found counts as not shown, the same as a hidden widget.
    bool shows(const char* name) const
    {
        auto* widget = child<QWidget>(name);
        return widget && widget->isVisibleTo(window.get());
    }
    // Started from both on or from both off, each of the four steps is a real change, and two of
    // them flip both outputs at once.
    void expectSectionsFollowEveryChangeOfTheOutputs()
    {
        for (const RurireOutputSettings outputs :
            {RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = true},
                RurireOutputSettings{.proToolsEnabled = true, .midiEnabled = false},
                RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = false},
                RurireOutputSettings{.proToolsEnabled = true, .midiEnabled = true}}) {
            SCOPED_TRACE(QStringLiteral("Pro Tools %1, MIDI %2")
                             .arg(outputs.proToolsEnabled)
                             .arg(outputs.midiEnabled)
                             .toStdString());
            state().setOutputSettings(outputs);
            QCoreApplication::processEvents();
            EXPECT_EQ(shows("control.proTools"), outputs.proToolsEnabled);
            EXPECT_EQ(shows("control.midi"), outputs.midiEnabled);
            EXPECT_EQ(shows("control.empty"), !outputs.proToolsEnabled && !outputs.midiEnabled);
        }
    }

    std::unique_ptr<QWidget> window;
    ControlPanel* panel = nullptr;
};

} // namespace

TEST(ControlPanelStatus, ProToolsStatusReadsAsTheUserNeedsIt)
{
    struct Case
    {
        ProToolsStatusKind kind;
        const char* status;
        const char* title;
        QColor color;
    };
    using K = ProToolsStatusKind;
    // Disconnected, failed and connected ignore the status text: "Command Failed" still reads as
    // no session and "Cued" as "Ready". Only `other` passes its text through as the title.
    for (const Case& c :
        {Case{K::disconnected, "Disconnected", "No Pro Tools session connected", TaviTheme::muted()},
            Case{K::failed, "Command Failed", "No Pro Tools session connected", TaviTheme::muted()},
            Case{K::connected, "Cued", "Ready", TaviTheme::green()},
            Case{K::connected, "Pro Tools Connected", "Ready", TaviTheme::green()},
            Case{K::other, "Connecting", "Connecting", TaviTheme::muted()},
            Case{K::other, "Working", "Working", TaviTheme::muted()}}) {
        SCOPED_TRACE(c.status);
        const ProToolsDisplayStatus shown
            = ControlPanel::proToolsDisplayStatus(c.kind, QString::fromLatin1(c.status));
        EXPECT_EQ(shown.title, QString::fromLatin1(c.title));
        EXPECT_EQ(shown.color, c.color);
    }
}

TEST_F(ControlPanelTest, BothOutputsOffShowsOnlyTheEmptyStateAndTheShortcutsDoNothing)
{
    start(false, false);
    EXPECT_TRUE(shows("control.empty"));
    EXPECT_FALSE(shows("control.proTools"));
    EXPECT_FALSE(shows("control.midi"));
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Space);
    // A shortcut that ran would have left "Cue + Play" or "Stop" here, as the typing test shows.
    EXPECT_EQ(state().lastCommand(), QStringLiteral("None"));
}

TEST_F(ControlPanelTest, TheSectionsFollowTheOutputsWhileShownWhenBuiltWithBothOn)
{
    start(true, true);
    expectSectionsFollowEveryChangeOfTheOutputs();
}

// Here the sections start hidden, so the first step has to bring up one that was not shown at
// build time.
TEST_F(ControlPanelTest, TheSectionsFollowTheOutputsWhileShownWhenBuiltWithBothOff)
{
    start(false, false);
    expectSectionsFollowEveryChangeOfTheOutputs();
}

TEST_F(ControlPanelTest, ArmSwitchDisarmsAndBothRowsFollow)
{
    start(true, true);
    EXPECT_EQ(panel->findChild<TaviCard*>()->isWarning(), true);
    // Only the MIDI switch is clicked, so the Pro Tools row has to follow by way of the shared
    // state.
    QTest::mouseClick(child<ToggleSwitch>("control.midi.arm.switch"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_FALSE(state().isArmed());
    for (const char* row : {"control.proTools.arm", "control.midi.arm"}) {
        SCOPED_TRACE(row);
        auto* arm = child<ArmRow>(row);
        EXPECT_EQ(arm->titleLabel()->text(), QStringLiteral("Disarmed"));
        EXPECT_EQ(arm->subtitleLabel()->text(), QStringLiteral("Remote triggers blocked"));
        EXPECT_EQ(arm->icon()->property("symbol").toString(), QStringLiteral("bolt.slash"));
        EXPECT_FALSE(arm->toggle()->isChecked());
    }
    EXPECT_FALSE(panel->findChild<TaviCard*>()->isWarning());
    EXPECT_EQ(state().lastCommand(), QStringLiteral("None"));
}

TEST_F(ControlPanelTest, TypingWritesEveryEditAndSpaceInTheFieldStops)
{
    start(true, false);
    auto* field = child<QLineEdit>("control.memoryLocation");
    field->setFocus();
    // Selecting the text makes the typed keys replace the starting "1" rather than join it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));
    EXPECT_EQ(state().memoryLocationInput(), QStringLiteral("12"));
    EXPECT_EQ(field->cursorPosition(), 2) << "a refresh must not move the cursor";
    EXPECT_NE(state().lastCommand(), QStringLiteral("Stop"));

    QTest::keyClick(field, Qt::Key_Space);
    executor->runAll();
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Stop"));
    // Space acted as a command and left no character in the field or in the state.
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    EXPECT_EQ(state().memoryLocationInput(), QStringLiteral("12"));

    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Cue + Play"));
}

TEST_F(ControlPanelTest, SpaceStopsWhateverHasTheFocus)
{
    start(true, false);
    // Each of these would normally use Space itself, to press, to toggle or to type. The armed
    // state and the "1" checked below show that none did.
    for (const char* name : {"control.cue", "control.proTools.arm.switch", "control.memoryLocation"}) {
        SCOPED_TRACE(name);
        executor->runAll();
        // Reset so that a "Stop" left by the round before cannot pass for this one.
        state().setLastCommand(QStringLiteral("None"));
        auto* focused = child<QWidget>(name);
        focused->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        executor->runAll();
        EXPECT_EQ(state().lastCommand(), QStringLiteral("Stop"));
        EXPECT_TRUE(state().isArmed());
        EXPECT_EQ(state().memoryLocationInput(), QStringLiteral("1"));
    }
}

TEST_F(ControlPanelTest, TestNotesReachTheMidiBackend)
{
    start(false, true);
    child<TaviButton>("control.testNote")->click();
    rurire::finishEventLoopPasses();
    // A Note On for channel 1: 3C is 60, the C3 shown below, at velocity 7F, or 127. value(0)
    // gives an empty string if nothing was sent.
    EXPECT_EQ(midiBackend->sent().value(0), QStringLiteral("90 3C 7F"));
    EXPECT_EQ(state().lastMIDINote(), QStringLiteral("C3 / 60"));
    EXPECT_EQ(state().lastMIDISongTitle(), QStringLiteral("None"));
    child<TaviButton>("control.scene.9")->click();
    rurire::finishEventLoopPasses();
    // 9F is a Note On for channel 16, as the low digit F counts channels from zero. With note 60
    // as C3, note 9 is A-2.
    EXPECT_TRUE(midiBackend->sent().contains(QStringLiteral("9F 09 7F")));
    EXPECT_EQ(state().lastMIDISongTitle(), QStringLiteral("Scene 3 A-2"));
    EXPECT_EQ(state().lastMIDIChannel(), QStringLiteral("16"));
    EXPECT_EQ(child<LineLimitedLabel>("control.midiStatus")->fullText(), QStringLiteral("Active"));
}

// The scene test notes lie in a grid 10 apart across and 8 apart down.
TEST_F(ControlPanelTest, TheSceneButtonsAreTenApartAcrossAndEightDown)
{
    start(false, true);
    const auto* scenes = child<DisclosureHeader>("control.scenes");
    ASSERT_TRUE(scenes);
    dynamic_cast<DisclosureSection*>(scenes->parentWidget())->setExpanded(true);
    rurire::finishEventLoopPasses();
    std::vector<QRect> buttons;
    for (int note = 7; note <= 14; ++note) {
        const auto* button = child<TaviButton>(("control.scene." + std::to_string(note)).c_str());
        ASSERT_TRUE(button && button->isVisibleTo(window.get()));
        buttons.push_back(button->geometry());
    }
    ASSERT_GT(buttons[1].left(), buttons[0].left()) << "two or more columns";
    // QRect::right() is the last pixel inside, left + width - 1. With one button over 0 to 99 and
    // the next at 110, 110 - 99 - 1 gives 10.
    EXPECT_EQ(buttons[1].left() - buttons[0].right() - 1, 10);
    // The first button lower than button 0 starts the second row, however many columns the width
    // allows.
    const auto below = std::find_if(
        buttons.begin(), buttons.end(), [&](const QRect& button) { return button.top() > buttons[0].top(); });
    ASSERT_NE(below, buttons.end()) << "two or more rows";
    EXPECT_EQ(below->top() - buttons[0].bottom() - 1, 8);
}
