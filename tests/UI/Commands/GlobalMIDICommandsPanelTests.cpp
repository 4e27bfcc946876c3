/*
 * Drives the commands panel with real mouse clicks and compares what it shows with what reaches
 * the disk. A click goes from a row through the coordinator's state into
 * global-midi-commands.json, and the row and the status line are then refreshed from it. The event
 * loop passes between a click and its checks let that round trip finish. The panel does not exist
 * until start() has run, so the fixture's tests call it first. The stepper's arithmetic is checked
 * on its own, without a panel.
 */
#include "Model/GlobalMidiCommandStore.h"
#include "UI/Commands/GlobalMIDICommandsPanel.h"
#include "UI/Commands/MidiStepper.h"
#include "UI/Kit/IconButton.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/ToggleSwitch.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

class CommandsPanelTest : public CoordinatorFixture
{
protected:
    void start()
    {
        // Pro Tools off and MIDI on, stored before build() so that the coordinator starts with
        // them.
        storeSwitches(false, true);
        build();
        panel = std::make_unique<GlobalMIDICommandsPanel>(state());
        panel->resize(900, 1400);
        panel->show();
    }
    GlobalMIDICommandRow* play() const { return panel->row(GlobalCommandAction::play); }
    // Loads the file anew at each call, so a check sees what was saved and not what the panel
    // holds in memory. An action missing from the file gives a default-constructed command.
    GlobalMidiCommand stored(GlobalCommandAction action) const
    {
        for (const GlobalMidiCommand& c :
            GlobalMidiCommandStore(dataPath("global-midi-commands.json")).loadCommands().value)
            if (c.action == action)
                return c;
        return {};
    }
    QString status() const
    {
        return panel->findChild<LineLimitedLabel*>(QStringLiteral("commands.status"))->fullText();
    }

    // Null until start(). As a member of the derived class it is destroyed before the base
    // fixture's members, which matters because it was built on the fixture's state.
    std::unique_ptr<GlobalMIDICommandsPanel> panel;
};

} // namespace

TEST(MidiStepperRule, StepsStayInTheRangeAndOutOfRangeValuesComeBackToIt)
{
    struct Case
    {
        qint64 value;
        int direction;
        int minimum, maximum, step;
        qint64 expected;
    };
    // A value already outside the range goes to the nearest bound without taking the step: 3
    // stepping up by 10 in 10 to 5000 gives 10, not 13, and 200 stepping down in 0 to 127 gives
    // 127, not 126. A value on a bound stays there when stepped outwards.
    for (const Case& c :
        {Case{60, -1, 0, 127, 1, 59}, Case{127, +1, 0, 127, 1, 127}, Case{0, -1, 0, 127, 1, 0},
            Case{200, -1, 0, 127, 1, 127}, Case{3, +1, 10, 5000, 10, 10}, Case{4990, +1, 10, 5000, 10, 5000},
            Case{5000, +1, 10, 5000, 10, 5000}, Case{16, +1, 1, 16, 1, 16}, Case{1, -1, 1, 16, 1, 1}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MidiStepper::stepped(c.value, c.direction, c.minimum, c.maximum, c.step), c.expected);
    }
}

TEST_F(CommandsPanelTest, ShowsTheDefaultsAndOpensAnEditor)
{
    start();
    EXPECT_EQ(status(), QStringLiteral("Global MIDI commands ready."));
    EXPECT_EQ(play()->pill()->title(), QStringLiteral("Enabled"));
    EXPECT_FALSE(play()->isOpen());
    QTest::mouseClick(play()->detailsButton(), Qt::LeftButton);
    EXPECT_TRUE(play()->isOpen());
    EXPECT_EQ(play()->detailsButton()->property("symbol").toString(), QStringLiteral("chevron.up"));
    EXPECT_TRUE(play()->enabledSwitch()->isChecked());
    EXPECT_EQ(play()->note()->valueText(), QStringLiteral("120"));
    // Notes are named with octaves starting at -2: 120 is 10 times 12 with nothing left over, so
    // it is a C, and 10 - 2 makes it C8.
    EXPECT_EQ(play()->note()->suffix(), QStringLiteral("C8 / 120"));
    EXPECT_EQ(play()->channel()->valueText(), QStringLiteral("1"));
    EXPECT_EQ(play()->velocity()->valueText(), QStringLiteral("127"));
    EXPECT_EQ(play()->duration()->valueText(), QStringLiteral("100"));
    EXPECT_EQ(play()->detailsText()->text(), QStringLiteral("C8 / 120, Ch 1, Vel 127, 100ms"));
}

TEST_F(CommandsPanelTest, EachStepSavesOnceAndTheOpenRowSurvivesAReset)
{
    start();
    QTest::mouseClick(play()->detailsButton(), Qt::LeftButton);
    QSignalSpy changes(&state(), &RurireState::changed);
    // One step is 10 ms, so the default of 100 becomes 110.
    QTest::mouseClick(play()->duration()->increaseButton(), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_EQ(stored(GlobalCommandAction::play).durationMs, 110);
    EXPECT_EQ(play()->duration()->valueText(), QStringLiteral("110"));
    EXPECT_EQ(status(), QStringLiteral("Saved Play."));
    // The save has already refreshed the row. If setting the stepper's value counted as an edit,
    // the next pass would save again and raise the count.
    const qsizetype afterOneStep = changes.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.size(), afterOneStep) << "the refresh writes nothing back";

    QTest::mouseClick(play()->enabledSwitch(), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_FALSE(stored(GlobalCommandAction::play).enabled);
    EXPECT_EQ(play()->pill()->title(), QStringLiteral("Disabled"));
    EXPECT_EQ(play()->pill()->tone(), StatusPillTone::neutral);

    panel->findChild<TaviButton*>(QStringLiteral("commands.reset"))->click();
    rurire::finishEventLoopPasses();
    EXPECT_EQ(status(), QStringLiteral("Global MIDI commands reset to defaults."));
    EXPECT_EQ(play()->duration()->valueText(), QStringLiteral("100"));
    // The row opened at the start must still be open: a reset replaces the commands but not the
    // view's own state.
    EXPECT_TRUE(play()->isOpen());
}

TEST_F(CommandsPanelTest, BoundsKeepOutOfRangeValuesFromTheStore)
{
    start();
    QTest::mouseClick(play()->detailsButton(), Qt::LeftButton);
    // From 120 the first seven clicks reach 127; the other three meet a disabled button and must
    // change nothing.
    for (int i = 0; i < 10; ++i) {
        QTest::mouseClick(play()->note()->increaseButton(), Qt::LeftButton);
        rurire::finishEventLoopPasses();
    }
    EXPECT_EQ(stored(GlobalCommandAction::play).note, 127);
    EXPECT_FALSE(play()->note()->increaseButton()->isEnabled());
    // Velocity starts at its top, 127, and channel at its bottom, 1, so each has one button
    // disabled without a click.
    EXPECT_FALSE(play()->velocity()->increaseButton()->isEnabled());
    EXPECT_FALSE(play()->channel()->decreaseButton()->isEnabled());
    QTest::mouseClick(play()->note()->decreaseButton(), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    // The expected text works out as "F#8 / 126": 126 is 10 times 12 plus 6, six semitones above
    // C8.
    EXPECT_EQ(play()->note()->suffix(),
        QStringLiteral("G8 / 126").replace(QStringLiteral("G8"), QStringLiteral("F#8")));
}

TEST_F(CommandsPanelTest, SendPlaysTheStoredNote)
{
    start();
    // The button is found by its object name, as the row is never opened here.
    panel->findChild<TaviButton*>(QStringLiteral("commands.row.play.send"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !midiBackend->sent().isEmpty(); }, 3000));
    rurire::finishEventLoopPasses();
    // 90 is a note-on on channel 1, 78 is 120 in hex and 7F is 127. Only the first message is
    // compared.
    EXPECT_EQ(midiBackend->sent().value(0), QStringLiteral("90 78 7F"));
    EXPECT_EQ(status(), QStringLiteral("Sent Play: C8 / 120 on channel 1."));
}

TEST_F(CommandsPanelTest, AHeldStepperStepsAgainAndSavesEveryStep)
{
    start();
    QTest::mouseClick(play()->detailsButton(), Qt::LeftButton);
    // Takes the lines logged so far, so that the count below covers only the saves made while the
    // button is held.
    newLogLines();
    QAbstractButton* increase = play()->duration()->increaseButton();
    QTest::mousePress(increase, Qt::LeftButton);
    // Held for a second at least, and for as long as a busy machine needs to deliver a few repeats.
    QElapsedTimer held;
    held.start();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return held.elapsed() >= 1000 && play()->duration()->value() >= 130; }, 10000))
        << "a held button steps more than once";
    // Released before counting, so that no further repeat can slip in between the log and the
    // stored value.
    QTest::mouseRelease(increase, Qt::LeftButton);
    rurire::finishEventLoopPasses();
    const qsizetype saves
        = newLogLines().count(QStringLiteral("INFO Global MIDI command settings saved for Play."));
    EXPECT_GE(saves, 3);
    // How many repeats fit depends on the machine, so the expected value follows from the saves
    // counted: five saves must give 150. A step left unsaved or saved twice breaks the match.
    EXPECT_EQ(stored(GlobalCommandAction::play).durationMs, 100 + 10 * saves) << "every step is saved once";
    EXPECT_EQ(play()->duration()->valueText(), QString::number(100 + 10 * saves));
}
