// The window as a keyboard user meets it: the real main window over the real coordinator, its Pro Tools
// calls recorded by the scriptable client, keys sent to the window as the keyboard sends them (Qt hands
// them to the focused widget or a shortcut) and clicks made with the mouse.

#include "Model/SongLibraryCacheStore.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/ToggleSwitch.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Shell/RurireTabBar.h"
#include "UI/SongLibraryFixture.h"
#include "UI/Songs/ProgramRowDelegate.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"
#include "support/QuietWindowServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

using Operation = ScriptableProToolsClient::Operation;

// These tests show which key presses reach Pro Tools and which stay with the window's own widgets.
// A test calls open() first, since that builds the coordinator and the window the other helpers
// use. It then moves focus by mouse, by Tab or directly, sends keys through press(), and compares
// newCalls() and the coordinator's state with what the key should have caused. Because newCalls()
// moves a mark forward, its result covers just the stretch since the previous look.
class WindowKeyboardTest : public CoordinatorFixture
{
protected:
    // It returns void because ASSERT_TRUE leaves the function it stands in with a bare return.
    void open(bool proTools, bool midi)
    {
        // The switches and any other stored data have to be in place before build().
        storeSwitches(proTools, midi);
        build();
        window = std::make_unique<MainWindowView>(state(), std::make_unique<QuietWindowServices>(), nullptr);
        window->resize(1100, 720);
        window->show();
        window->activateWindow();
        // Activation is asynchronous, and QApplication::focusWidget() stays null until the window
        // is active, so keys sent earlier would find no focused widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The search goes through the whole widget tree by object name and gives null when no widget
    // has both that name and type T. The window keeps ownership of the result.
    template <typename T = QWidget> T* child(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    RurireTabButton* tab(RurireMainTab tab) const
    {
        return child<RurireTabButton>(QStringLiteral("tab.") + rurire::rawValueOf(tab));
    }
    void clickTab(RurireMainTab which)
    {
        QTest::mouseClick(tab(which), Qt::LeftButton);
        rurire::finishEventLoopPasses();
    }
    // A key as the keyboard sends it: to the window, which hands it to a shortcut or the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The window handle exists only once the window has been shown, so press() cannot come
        // before open().
        QTest::keyClick(window->windowHandle(), key, modifiers);
        rurire::finishEventLoopPasses();
    }
    // The Pro Tools calls made since the last look, once the coordinator's queued jobs have run.
    std::vector<Operation> newCalls()
    {
        // Queued jobs run first, because the client records a call only when its job does. With
        // one call already seen and stop, cue, play recorded, the result is cue, play and the mark
        // moves to 3.
        executor->runAll();
        rurire::finishEventLoopPasses();
        const std::vector<Operation> all = client->operations();
        std::vector<Operation> fresh(all.begin() + std::ptrdiff_t(m_seenCalls), all.end());
        m_seenCalls = all.size();
        return fresh;
    }
    // Only the focused widget is asked, so having no focus at all counts as no ring.
    static bool anyRingShows()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus && rurire::hasKeyboardFocus(*focus);
    }

    // As a member of the derived fixture, the window is destroyed before the members of
    // CoordinatorFixture.
    std::unique_ptr<MainWindowView> window;

private:
    // A count into the client's growing list. It starts at 0, so a test's first newCalls() also
    // reports anything that opening the window sent.
    std::size_t m_seenCalls = 0;
};

const std::vector<Operation> stop = {Operation::stop};
// The order counts, since the vectors are compared element by element: the expected sequence stops
// first, then cues, then plays.
const std::vector<Operation> cueAndPlay = {Operation::stop, Operation::cue, Operation::play};

} // namespace

TEST_F(WindowKeyboardTest, AfterClickingATabSpaceStopsOnceAndTheTabStays)
{
    open(true, true);
    EXPECT_FALSE(anyRingShows()) << "the focus Qt gives the window at start came from no key";

    // Space on another tab must not press the tab button Qt focused at start.
    clickTab(RurireMainTab::songs);
    press(Qt::Key_Space);
    EXPECT_EQ(window->selectedTab(), RurireMainTab::songs);

    clickTab(RurireMainTab::settings);
    EXPECT_FALSE(anyRingShows());
    press(Qt::Key_Space);
    // This is the test's first look at the calls, so a single Stop also proves that opening the
    // window, the tab clicks and Space on Songs sent nothing.
    EXPECT_EQ(newCalls(), stop);
    EXPECT_EQ(window->selectedTab(), RurireMainTab::settings);
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Stop"));
}

TEST_F(WindowKeyboardTest, SpaceStopsAndControlReturnCuesAndPlaysFromEveryFocusSpotOfSettings)
{
    open(true, true);
    clickTab(RurireMainTab::settings);
    auto* field = child<QLineEdit>(QStringLiteral("control.memoryLocation"));
    // The lambdas and checks below dereference the field, so a missing one has to end the test
    // here.
    ASSERT_TRUE(field);
    struct Spot
    {
        QString name;
        std::function<void()> focus;
    };
    std::vector<Spot> spots = {
        {QStringLiteral("nothing"),
            [] {
                if (QWidget* focus = QApplication::focusWidget())
                    focus->clearFocus();
            }},
        {QStringLiteral("the memory-location field, clicked"),
            [&] { QTest::mouseClick(field, Qt::LeftButton); }},
        {QStringLiteral("the page, clicked"),
            [&] {
                QTest::mouseClick(child<QScrollArea>(QStringLiteral("scroll"))->viewport(), Qt::LeftButton);
            }},
    };
    // Then every stop of the Tab chain, once round from the first tab.
    tab(RurireMainTab::status)->setFocus(Qt::TabFocusReason);
    // QPointer turns null if its widget is destroyed, where a plain pointer would dangle.
    std::vector<QPointer<QWidget>> chain;
    // The empty check lets the starting tab in, and meeting it again ends the walk: with stops A,
    // B, C, the third Tab lands on A and the chain holds three. Losing the focus ends it too.
    for (QWidget* at = QApplication::focusWidget(); at && (chain.empty() || at != chain.front());
         at = QApplication::focusWidget()) {
        // Without a limit, a loop among later stops that never returned to the first would run
        // forever.
        ASSERT_LT(chain.size(), 200u) << "the Tab chain comes round";
        chain.emplace_back(at);
        press(Qt::Key_Tab);
    }
    // Inside this loop, stop is the widget and hides the list of expected calls with the same
    // name.
    for (const QPointer<QWidget>& stop : chain) {
        const QString name
            = QStringLiteral("%1 \"%2\", by Tab")
                  .arg(QString::fromLatin1(stop->metaObject()->className()),
                      stop->objectName().isEmpty() ? stop->accessibleName() : stop->objectName());
        spots.push_back({name, [stop] { stop->setFocus(Qt::TabFocusReason); }});
    }
    // These two checks keep the spot loop from passing on a walk that ended too early to reach a
    // text field or a switch.
    EXPECT_NE(std::find(chain.begin(), chain.end(), field), chain.end()) << "the field is a Tab stop";
    EXPECT_NE(std::find(chain.begin(), chain.end(), child(QStringLiteral("control.proTools.arm.switch"))),
        chain.end());

    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.name.toStdString());
        // Each spot starts from the same number, and the event loop passes let the field catch up
        // with the state before focus moves.
        state().setMemoryLocationInput(QStringLiteral("4"));
        rurire::finishEventLoopPasses();
        spot.focus();
        rurire::finishEventLoopPasses();
        // Read after the focus has been placed, so that a difference later can only come from
        // Space.
        const bool armed = state().isArmed();
        press(Qt::Key_Space);
        // Taking the Stop here also moves the mark, which leaves only the calls of Control+Return
        // for the second comparison.
        EXPECT_EQ(newCalls(), stop);
        EXPECT_EQ(field->text(), QStringLiteral("4")) << "Space neither types in the field nor wipes it";
        EXPECT_EQ(state().memoryLocationInput(), QStringLiteral("4"));
        EXPECT_EQ(state().isArmed(), armed) << "Space never flips a focused switch here";
        EXPECT_EQ(window->selectedTab(), RurireMainTab::settings);
        // A widget on a hidden page is not visible either, so this means something only because
        // Settings was just found to be selected.
        EXPECT_FALSE(child(QStringLiteral("control.memoryLocations"))->isVisible())
            << "Space never opens a focused disclosure here";
        EXPECT_FALSE(child(QStringLiteral("control.scene.7"))->isVisible());

        press(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(newCalls(), cueAndPlay);
        EXPECT_EQ(state().lastCommand(), QStringLiteral("Cue + Play"));
    }
}

TEST_F(WindowKeyboardTest, AHandCueTypesTheNumberCuesAndPlaysWithControlReturnAndStopsWithSpace)
{
    open(true, true);
    clickTab(RurireMainTab::settings);
    auto* field = child<QLineEdit>(QStringLiteral("control.memoryLocation"));
    QTest::mouseClick(field, Qt::LeftButton);
    // With everything selected the typed digit replaces the old text. Otherwise a field holding 1
    // could end up as 14.
    field->selectAll();
    press(Qt::Key_4);
    EXPECT_EQ(state().memoryLocationInput(), QStringLiteral("4"));
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(newCalls(), cueAndPlay);
    press(Qt::Key_Space);
    EXPECT_EQ(newCalls(), stop);
    EXPECT_EQ(field->text(), QStringLiteral("4"));
    EXPECT_TRUE(field->hasFocus()) << "the field keeps the focus for the next number";

    // Tab selects the field's number: Space still stops and leaves the number.
    press(Qt::Key_Tab);
    // QLineEdit selects all its text when focus arrives by Tab or Shift+Tab, so a Space that got
    // through as typing would wipe the 4 rather than add to it.
    press(Qt::Key_Backtab);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), QStringLiteral("4"));
    press(Qt::Key_Space);
    EXPECT_EQ(newCalls(), stop);
    EXPECT_EQ(field->text(), QStringLiteral("4"));

    // A click on Cue gives the field's focus up; Space stops as before.
    QTest::mouseClick(child(QStringLiteral("control.cue")), Qt::LeftButton);
    // The Cue button sends the cue alone, without the Stop before it and the Play after it that
    // Control+Return brings.
    EXPECT_EQ(newCalls(), std::vector<Operation>{Operation::cue});
    EXPECT_FALSE(field->hasFocus());
    press(Qt::Key_Space);
    EXPECT_EQ(newCalls(), stop);
}

TEST_F(WindowKeyboardTest, TabToCueThenSpaceStopsRatherThanCues)
{
    open(true, true);
    clickTab(RurireMainTab::settings);
    auto* field = child<QLineEdit>(QStringLiteral("control.memoryLocation"));
    auto* cue = child(QStringLiteral("control.cue"));
    QTest::mouseClick(field, Qt::LeftButton);
    // The limit keeps a broken Tab chain from looping forever; the assertion after the loop then
    // reports it.
    for (int i = 0; i < 10 && QApplication::focusWidget() != cue; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), cue) << "Cue follows the field in the Tab chain";
    EXPECT_TRUE(rurire::hasKeyboardFocus(*cue));
    press(Qt::Key_Space);
    EXPECT_EQ(newCalls(), stop);
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Stop"));
}

TEST_F(WindowKeyboardTest, ReturnPressesTheFocusedControlAndSpaceStartsNothing)
{
    open(true, true);
    clickTab(RurireMainTab::settings);
    // A tab reached by Tab: Return selects it, even on Settings.
    tab(RurireMainTab::status)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(window->selectedTab(), RurireMainTab::status);
    tab(RurireMainTab::commands)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(window->selectedTab(), RurireMainTab::status) << "Space presses no tab";
    // The keypad's Enter is a different key code from Return and carries the keypad modifier, so
    // this covers the second way to press a control. The rest of the test needs the Commands page,
    // hence the assertion.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(window->selectedTab(), RurireMainTab::commands);

    // Play's "Send", reached by Tab: Space plays nothing, Return sends the command.
    QWidget* send = child(QStringLiteral("commands.row.play.send"));
    ASSERT_TRUE(send);
    for (int i = 0; i < 20 && QApplication::focusWidget() != send; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), send);
    // Kept for comparison, so the check does not depend on which text was there before Space.
    const QString lastCommand = state().lastCommand();
    press(Qt::Key_Space);
    // As the first look in this test, it also shows that changing tabs by Return and Enter sent no
    // calls.
    EXPECT_TRUE(newCalls().empty());
    EXPECT_EQ(state().lastCommand(), lastCommand);
    press(Qt::Key_Return);
    const std::vector<Operation> played = newCalls();
    // Only the presence of Play is required, whatever other calls come with it.
    EXPECT_NE(std::find(played.begin(), played.end(), Operation::play), played.end());
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Global MIDI: Play"));
}

TEST_F(WindowKeyboardTest, AHeldSpaceStopsOnceAndNeverPressesTheFocusedButton)
{
    open(true, true);
    clickTab(RurireMainTab::settings);
    child(QStringLiteral("control.cue"))->setFocus(Qt::TabFocusReason);
    QWindow* keyboard = window->windowHandle();
    // The last argument marks auto-repeat: one real press, four repeats and one release, as a held
    // key delivers them. The release matters because a Qt button clicks when Space is let go.
    QTest::simulateEvent(keyboard, true, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false);
    for (int i = 0; i < 4; ++i)
        QTest::simulateEvent(keyboard, true, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QTest::simulateEvent(keyboard, false, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false);
    rurire::finishEventLoopPasses();
    // The executor has not been run by newCalls() yet, so the error is read while the first Stop's
    // job may still be waiting.
    EXPECT_EQ(state().lastError(), std::nullopt) << "no second Stop ran into the first";
    EXPECT_EQ(newCalls(), stop);
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Stop"));
}

TEST_F(WindowKeyboardTest, WithBothOutputsOffNeitherKeyDoesAnything)
{
    open(false, false);
    clickTab(RurireMainTab::settings);
    press(Qt::Key_Space);
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(newCalls().empty());
    // The initial text is still there, so neither key was even noted as a command.
    EXPECT_EQ(state().lastCommand(), QStringLiteral("None"));
    EXPECT_EQ(window->selectedTab(), RurireMainTab::settings);
}

TEST_F(WindowKeyboardTest, ALongSongListIsOneTabStopWhoseRingStaysInView)
{
    CachedSongLibrary library;
    library.syncedAt = now;
    // This makes Song 00 to Song 21 with triggers 40 to 61. Every third song from 0 also gets a
    // segue, with triggers 80 to 101, so rows with and without one alternate along the way down.
    for (int i = 0; i < 22; ++i)
        library.songs.push_back(cachedSong(QStringLiteral("s%1").arg(i),
            QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0')), std::nullopt, noteTrigger(40 + i),
            i % 3 == 0 ? std::optional(songSegue(true, noteTrigger(80 + i))) : std::nullopt));
    // Saved before open(), so that the library is on disk when the coordinator is built.
    SongLibraryCacheStore(dataPath("song-library.json"), dataPath("latest-setlist.json"))
        .saveLibrary(library);
    open(false, true);
    clickTab(RurireMainTab::songs);
    auto* list = child<ProgramListView>(QStringLiteral("songs.list"));
    auto* page = child<QScrollArea>(QStringLiteral("scroll"));
    ASSERT_TRUE(list && page);

    // The ring's button lies inside the list's viewport and inside the page's.
    auto expectRingInView = [&](const std::string& step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_TRUE(rurire::hasKeyboardFocus(*list));
        const QRect button = list->focusedButtonRect();
        // Checked first, because an empty rectangle would make the containment checks below
        // meaningless.
        ASSERT_FALSE(button.isEmpty());
        EXPECT_TRUE(list->viewport()->rect().contains(button));
        // The rectangle is in the list viewport's coordinates and has to be moved into the page's.
        // A button at y 600 in a list whose top sits at -300 on the page lies at 300 there.
        const QRect onPage(list->viewport()->mapTo(page->viewport(), button.topLeft()), button.size());
        EXPECT_TRUE(page->viewport()->rect().contains(onPage))
            << onPage.y() << ".." << onPage.bottom() << " in a page " << page->viewport()->height()
            << " high";
    };
    QTest::mouseClick(child(QStringLiteral("songs.search")), Qt::LeftButton);
    for (int i = 0; i < 10 && QApplication::focusWidget() != list; ++i)
        press(Qt::Key_Tab);
    expectRingInView("into the list");
    // The arrows move the ring along a row and from row to row, and the page follows it.
    auto& delegate = static_cast<ProgramRowDelegate&>(*list->itemDelegate());
    // Two steps right move the ring off the row's first button, so the way down and the return by
    // Shift+Tab are tried from further along the row.
    for (int i = 1; i <= 2; ++i) {
        press(Qt::Key_Right);
        expectRingInView("Right " + std::to_string(i));
    }
    for (int i = 1; i <= 20; ++i) {
        // Read before the key, since delegate is a reference to the live object and its focus
        // moves with each press.
        const int row = delegate.focus().index.row();
        press(Qt::Key_Down);
        EXPECT_EQ(delegate.focus().index.row(), row + 1);
        expectRingInView("Down " + std::to_string(i));
    }
    // The whole list is one Tab stop: Tab goes on past it, and Shift+Tab comes back to the same button.
    const ProgramRowDelegate::Focus ringed = delegate.focus();
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list);
    press(Qt::Key_Backtab);
    EXPECT_EQ(delegate.focus().index, ringed.index);
    EXPECT_EQ(delegate.focus().element, ringed.element);
    expectRingInView("back by Shift+Tab");

    // A click on a row with the mouse leaves no ring behind.
    const QRect firstRow = list->visualRect(list->model()->index(list->indexAt(QPoint(20, 20)).row(), 0));
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, QPoint(firstRow.left() + 30, firstRow.center().y()));
    EXPECT_FALSE(anyRingShows());
}
