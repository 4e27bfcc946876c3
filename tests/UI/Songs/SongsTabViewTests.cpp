/*
 * Runs the Songs tab against a real application state, with a library that reaches it through the
 * cache file on disk. Tests drive the view with mouse clicks and key presses, then read back the
 * summary tiles, the rows the delegate would paint, the focus ring, the last command and the bytes
 * handed to the MIDI backend. The rows' buttons are painted rather than being widgets, so clicks
 * are aimed with the delegate's own layout. Each test calls start() first, because the view does
 * not exist before it.
 */
#include "Model/SongLibraryCacheStore.h"
#include "UI/Kit/InfoTile.h"
#include "UI/Kit/TaviButton.h"
#include "UI/SongLibraryFixture.h"
#include "UI/Songs/ProgramListModel.h"
#include "UI/Songs/ProgramRowDelegate.h"
#include "UI/Songs/SongsTabView.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {

// Adds a shown Songs tab to the coordinator fixture, along with helpers that read it by object
// name and by row title, so that tests need not know row numbers.
class SongsTabViewTest : public CoordinatorFixture
{
protected:
    // The library has to be on disk before build(), because the file is the only way it is passed
    // on. With no library nothing is written, which gives the never-synced case. Showing the view
    // at a fixed size and processing events lets the list lay out its rows before a test measures
    // or clicks them.
    void start(const std::optional<CachedSongLibrary>& library)
    {
        if (library)
            SongLibraryCacheStore(dataPath("song-library.json"), dataPath("latest-setlist.json"))
                .saveLibrary(*library);
        storeSwitches(false, true);
        build();
        view = std::make_unique<SongsTabView>(state());
        view->resize(900, 1200);
        view->show();
        QCoreApplication::processEvents();
    }

    // Reads the tiles by their numbered object names, from "songs.tile.0" to "songs.tile.5", in
    // display order: the first five are counts and the last is the sync time.
    QStringList tileValues() const
    {
        QStringList values;
        for (int i = 0; i < 6; ++i)
            values << view->findChild<InfoTile*>(QStringLiteral("songs.tile.") + QString::number(i))->value();
        return values;
    }
    // Lists what a user reads from top to bottom. A heading is not a row of its own but a flag on
    // the first row of its section, so this list can be longer than the proxy's row count.
    QStringList listedTitles() const
    {
        QStringList titles;
        for (int row = 0; row < view->proxy().rowCount(); ++row) {
            const ProgramRowData data = view->delegate().rowData(view->proxy().index(row, 0));
            if (data.startsSection)
                titles << (data.isCue ? QStringLiteral("CUES") : QStringLiteral("SONGS"));
            titles << data.title;
        }
        return titles;
    }
    int rowOf(const QString& title) const
    {
        for (int row = 0; row < view->proxy().rowCount(); ++row)
            if (view->proxy().index(row, 0).data(ProgramListModel::TitleRole).toString() == title)
                return row;
        // An unlisted title gives -1, from which the proxy makes an invalid index.
        return -1;
    }
    // Clicks a painted element of the row with the title, as the user would.
    void click(const QString& title, ProgramRowDelegate::Element element)
    {
        const QModelIndex index = view->proxy().index(rowOf(title), 0);
        QListView* list = view->listView();
        // Scrolling comes first, since visualRect() depends on the scroll position and the click
        // must land inside the viewport.
        list->scrollTo(index);
        const QRect rect = list->visualRect(index);
        const ProgramRowLayout layout = view->delegate().layoutRow(rect, view->delegate().rowData(index));
        const QRect target = layout.rectOf(element);
        // An empty rectangle means that the row does not paint this button. The assertion leaves
        // only this helper, so the calling test carries on after the failure.
        ASSERT_FALSE(target.isEmpty()) << title.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
    }
    bool shows(const char* name) const
    {
        auto* widget = view->findChild<QWidget*>(QLatin1String(name));
        // isVisibleTo() asks whether the widget would show whenever the view does, so the window's
        // own state does not matter. A name that finds no widget counts as not shown.
        return widget && widget->isVisibleTo(view.get());
    }

    // As a member of the derived class it is destroyed before the members of the base fixture.
    std::unique_ptr<SongsTabView> view;
};

} // namespace

TEST_F(SongsTabViewTest, WithoutALibraryShowsZerosAndTheEmptyState)
{
    start(std::nullopt);
    EXPECT_EQ(tileValues(), (QStringList{"0", "0", "0", "0", "0", "Not synced"}));
    EXPECT_TRUE(shows("songs.empty"));
    EXPECT_FALSE(shows("songs.list"));
    EXPECT_FALSE(view->findChild<TaviButton*>(QStringLiteral("songs.clear"))->isEnabled());
}

TEST_F(SongsTabViewTest, SummarisesAndListsTheLibraryInOrder)
{
    start(fixtureLibrary());
    QStringList values = tileValues();
    // Some locale data put a narrow no-break space before "PM", others a plain one; replacing it
    // lets one expected text fit both.
    values.last().replace(QChar(0x202F), u' ');
    EXPECT_EQ(values, (QStringList{"4", "2", "3", "1", "3", "Jan 5, 2025, 3:04 PM"}));
    EXPECT_EQ(listedTitles(),
        (QStringList{"CUES", "Band intro", "Walk-on", "SONGS", "Alpha", "beta", "Delta", "Gamma"}));
    EXPECT_TRUE(shows("songs.list"));
    EXPECT_FALSE(shows("songs.noMatch"));
    EXPECT_TRUE(view->findChild<TaviButton*>(QStringLiteral("songs.clear"))->isEnabled());
}

TEST_F(SongsTabViewTest, TypingAndFilteringChangeTheListButNotTheSummary)
{
    start(fixtureLibrary());
    const QStringList summary = tileValues();
    QTest::keyClicks(view->findChild<QLineEdit*>(QStringLiteral("songs.search")), QStringLiteral("ALP"));
    EXPECT_EQ(listedTitles(), (QStringList{"SONGS", "Alpha"}));
    // The filter adds to the search instead of replacing it: "ALP" leaves only Alpha, and Alpha is
    // ready, so nothing remains.
    QTest::mouseClick(
        view->findChild<QAbstractButton*>(QStringLiteral("songs.filter.missingMIDI")), Qt::LeftButton);
    EXPECT_TRUE(listedTitles().isEmpty());
    EXPECT_TRUE(shows("songs.noMatch"));
    EXPECT_EQ(tileValues(), summary);
    EXPECT_EQ(state().lastCommand(), QStringLiteral("None")) << "searching writes nothing to the bridge";
}

TEST_F(SongsTabViewTest, ANewSearchOrFilterShowsTheListFromItsTop)
{
    CachedSongLibrary library = fixtureLibrary();
    // Makes the list long enough to scroll. Songs with an odd number get a trigger, notes 31 to
    // 51, and the even ones none, so eleven of the new songs are still there under the Ready
    // filter.
    for (int i = 0; i < 22; ++i)
        library.songs.push_back(cachedSong(QStringLiteral("s%1").arg(i), QStringLiteral("Song %1").arg(i),
            std::nullopt, i % 2 ? std::optional(noteTrigger(30 + i)) : std::nullopt));
    start(library);
    QListView* list = view->listView();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list is long enough to scroll";
    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    // The changes build on each other: both filters run with "o" still in the search box, and one
    // Backspace then empties it.
    const Change changes[] = {
        {"typing",
            [&] { QTest::keyClicks(view->findChild<QLineEdit*>(QStringLiteral("songs.search")), "o"); }},
        {"the Ready filter",
            [&] {
                QTest::mouseClick(
                    view->findChild<QAbstractButton*>(QStringLiteral("songs.filter.ready")), Qt::LeftButton);
            }},
        {"the All filter",
            [&] {
                QTest::mouseClick(
                    view->findChild<QAbstractButton*>(QStringLiteral("songs.filter.all")), Qt::LeftButton);
            }},
        {"clearing the search",
            [&] {
                QTest::keyClick(
                    view->findChild<QLineEdit*>(QStringLiteral("songs.search")), Qt::Key_Backspace);
            }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Starting each change from the bottom makes a scroll value of zero the effect of that
        // change and not a leftover.
        bar->setValue(bar->maximum());
        change.make();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(list->indexAt(QPoint(5, 5)).row(), 0) << "the first section starts the list";
    }
}

TEST_F(SongsTabViewTest, ArrowKeysMoveTheRingBetweenRowsAndAlongThem)
{
    start(fixtureLibrary());
    // Keyboard focus needs an active window, so the test stops here if the window never becomes
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    using Element = ProgramRowDelegate::Element;
    auto ring = [&] {
        const ProgramRowDelegate::Focus& focus = view->delegate().focus();
        return std::pair(focus.index.data(ProgramListModel::TitleRole).toString(), focus.element);
    };
    view->listView()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(ring(), std::pair(QStringLiteral("Band intro"), Element::sendPrimary));
    struct Step
    {
        Qt::Key key;
        const char* title;
        Element element;
    };
    // Each step starts where the one before it ended. Down and Up keep the kind of button where
    // the next row has it: details stays details, although it is Walk-on's first button and
    // Alpha's third. beta has no segue button, so Right goes from its Song MIDI straight to
    // details.
    const Step steps[] = {
        {Qt::Key_Down, "Walk-on", Element::details}, // no send there: the button at the same place
        {Qt::Key_Down, "Alpha", Element::details}, // the same button where the row has it
        {Qt::Key_Left, "Alpha", Element::sendSegue}, {Qt::Key_Left, "Alpha", Element::sendPrimary},
        {Qt::Key_Left, "Alpha", Element::sendPrimary}, // the row's first button stays
        {Qt::Key_Down, "beta", Element::sendPrimary}, {Qt::Key_Right, "beta", Element::details},
        {Qt::Key_Right, "beta", Element::details}, {Qt::Key_Up, "Alpha", Element::details},
        {Qt::Key_Up, "Walk-on", Element::details}, {Qt::Key_Up, "Band intro", Element::details},
        {Qt::Key_Up, "Band intro", Element::details}, // the first row stays
    };
    for (const Step& step : steps) {
        QTest::keyClick(view->listView(), step.key);
        EXPECT_EQ(ring(), std::pair(QString::fromLatin1(step.title), step.element))
            << "after key " << step.key << " to " << step.title;
    }
    EXPECT_EQ(QApplication::focusWidget(), view->listView()) << "the arrows never leave the list";
}

TEST_F(SongsTabViewTest, RowSendsReachTheMidiBackend)
{
    start(fixtureLibrary());
    click(QStringLiteral("Alpha"), ProgramRowDelegate::Element::sendPrimary);
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Song MIDI"));
    ASSERT_TRUE(state().lastTriggerStatus().midiResult.has_value());
    EXPECT_EQ(*state().lastTriggerStatus().midiResult,
        QStringLiteral("Song MIDI sent: Alpha, C3 / 60 on channel 1."));
    // A note-on for channel 1: 90 is the status byte, 3C is note 60 and 64 is velocity 100, all in
    // hexadecimal.
    EXPECT_EQ(midiBackend->sent().value(0), QStringLiteral("90 3C 64"));

    click(QStringLiteral("Alpha"), ProgramRowDelegate::Element::sendSegue);
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Segue MIDI"));
    // Alpha's segue trigger is note 61, hence 3D. It is looked for anywhere in the log, so its
    // position does not matter.
    EXPECT_TRUE(midiBackend->sent().contains(QStringLiteral("90 3D 64")));

    click(QStringLiteral("Band intro"), ProgramRowDelegate::Element::sendPrimary);
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Intro MIDI"));

    // Gamma's button is painted and can be clicked although the song has no trigger. The click
    // must end in an error that names the song, with the number of sent messages unchanged.
    const qsizetype sent = midiBackend->sent().size();
    click(QStringLiteral("Gamma"), ProgramRowDelegate::Element::sendPrimary);
    EXPECT_EQ(state().lastError(), QStringLiteral("No MIDI trigger assigned for \"Gamma.\""));
    EXPECT_EQ(state().lastCommand(), QStringLiteral("MIDI Trigger"));
    EXPECT_EQ(midiBackend->sent().size(), sent);
}

TEST_F(SongsTabViewTest, TheListIsOneTabStopThatComesBackToItsLastButton)
{
    start(fixtureLibrary());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QListView* list = view->listView();
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("songs.search"));
    search->setFocus();
    // Where the focus ring is: the row's title and the button.
    auto ring = [&] {
        const ProgramRowDelegate::Focus& focus = view->delegate().focus();
        return std::pair(focus.index.data(ProgramListModel::TitleRole).toString(), focus.element);
    };
    // Keys go to whichever widget has the focus at that moment, so repeated Tabs walk the chain.
    // Events are processed after each key so that the focus has settled before it is read.
    auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents();
    };
    using Element = ProgramRowDelegate::Element;
    QWidget* beforeList = nullptr;
    // The limit of ten ends the loop even if the list is not in the chain. beforeList is left
    // holding the last stop before the list, which the Shift+Tab check below needs.
    for (int i = 0; i < 10 && QApplication::focusWidget() != list; ++i) {
        beforeList = QApplication::focusWidget();
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), list) << "the list is in the Tab chain";
    EXPECT_EQ(ring(), std::pair(QStringLiteral("Band intro"), Element::sendPrimary))
        << "first: the first button";

    press(Qt::Key_Space);
    EXPECT_TRUE(midiBackend->sent().isEmpty()) << "Space presses no row's button";
    press(Qt::Key_Return);
    // Return presses the button with the ring: hexadecimal 46 is note 70, Band intro's trigger.
    EXPECT_EQ(midiBackend->sent().value(0), QStringLiteral("90 46 64"));
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Intro MIDI"));
    // Down to Walk-on moves the ring to details, its only button, and Down again keeps details on
    // Alpha. Two Lefts then pass Segue MIDI and reach Song MIDI.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Left})
        press(key);
    ASSERT_EQ(ring(), std::pair(QStringLiteral("Alpha"), Element::sendPrimary));

    // One Tab leaves the list and one Shift+Tab comes back, to the same button; likewise the other way.
    press(Qt::Key_Tab);
    QWidget* afterList = QApplication::focusWidget();
    EXPECT_NE(afterList, list);
    // Focus on a child of the list would also differ from the list itself, so this rules out a
    // second stop inside it.
    EXPECT_FALSE(list->isAncestorOf(afterList));
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(ring(), std::pair(QStringLiteral("Alpha"), Element::sendPrimary));
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), beforeList);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(ring(), std::pair(QStringLiteral("Alpha"), Element::sendPrimary));
    press(Qt::Key_Return);
    // Reads the newest message, because Band intro's send is already in the log.
    EXPECT_EQ(midiBackend->sent().last(), QStringLiteral("90 3C 64"));

    // A search that hides the ring's row: the list is entered on its first button again.
    QTest::keyClicks(search, QStringLiteral("ga"));
    // Alpha held the ring and is now filtered out, so there is no earlier button to come back to.
    ASSERT_EQ(listedTitles(), (QStringList{"SONGS", "Gamma"}));
    search->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && QApplication::focusWidget() != list; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(ring(), std::pair(QStringLiteral("Gamma"), Element::sendPrimary));
}

TEST_F(SongsTabViewTest, TheRingStaysOnItsItemWhileASearchKeepsItListed)
{
    start(fixtureLibrary());
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("songs.search"));
    using Element = ProgramRowDelegate::Element;
    auto ring = [&] {
        const ProgramRowDelegate::Focus& focus = view->delegate().focus();
        return std::pair(focus.index.data(ProgramListModel::TitleRole).toString(), focus.element);
    };
    // Puts the ring on Delta directly, without giving the list keyboard focus, so the typing below
    // can go to the search box.
    view->delegate().setFocus(view->proxy().index(rowOf(QStringLiteral("Delta")), 0), Element::details);
    QTest::keyClicks(search, QStringLiteral("t"));
    ASSERT_EQ(listedTitles(), (QStringList{"CUES", "Band intro", "SONGS", "beta", "Delta"}));
    // Delta moves from proxy row 4 to row 2, so the ring has to follow the item and not the row
    // number.
    EXPECT_EQ(ring(), std::pair(QStringLiteral("Delta"), Element::details))
        << "the row moved up, the ring with it";
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(ring(), std::pair(QStringLiteral("Delta"), Element::details));
    QTest::keyClicks(search, QStringLiteral("zz"));
    EXPECT_FALSE(view->delegate().focus().index.isValid()) << "a search that hides the row takes the ring";
}

TEST_F(SongsTabViewTest, RowsShowTheirButtonsByReadiness)
{
    start(fixtureLibrary());
    auto data = [&](const char* title) {
        return view->delegate().rowData(view->proxy().index(rowOf(QLatin1String(title)), 0));
    };
    // The rectangle passed in has a width but no height; the height compared below is the one that
    // the layout works out from the row's data.
    auto layout
        = [&](const char* title) { return view->delegate().layoutRow(QRect(0, 0, 860, 0), data(title)); };
    // Each row's buttons leading to trailing, by title.
    const struct
    {
        const char* row;
        QStringList buttons;
    } cases[] = {
        {"Walk-on", {"details"}}, // a cue that is not ready has no send
        {"Band intro", {"Send Intro MIDI", "details"}}, {"Alpha", {"Song MIDI", "Segue MIDI", "details"}},
        {"beta", {"Song MIDI", "details"}}, // its segue's trigger is disabled
        {"Gamma", {"Song MIDI", "details"}}, // Song MIDI is always there
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const ProgramRowButton& button : layout(c.row).buttons) {
            // Details is recognised by its element, the send buttons by their titles, so a wrong
            // caption on a send button fails the comparison.
            titles << (button.element == ProgramRowElement::details ? QStringLiteral("details")
                                                                    : button.title);
            EXPECT_FALSE(button.rect.isEmpty()) << c.row;
        }
        EXPECT_EQ(titles, c.buttons) << c.row;
    }
    EXPECT_EQ(MIDICueProgramRow::sendTitle(data("Band intro")), QStringLiteral("Send Intro MIDI"));
    // The caption follows the kind of cue and not its readiness: Walk-on has one although its row
    // paints no send button.
    EXPECT_EQ(MIDICueProgramRow::sendTitle(data("Walk-on")), QStringLiteral("Send Cue MIDI"));
    // Both rows are closed, and a missing trigger must not change a closed row's height.
    EXPECT_EQ(layout("Delta").frame.height(), layout("Gamma").frame.height());
}

TEST_F(SongsTabViewTest, DetailsOpenTheTriggerBlocksAndSurviveTicks)
{
    start(fixtureLibrary());
    const int resets = view->model().resetCount();
    click(QStringLiteral("Gamma"), ProgramRowDelegate::Element::details);
    // A plain model index, not a persistent one, so it can be reused below only because neither
    // opening the row nor the ticks reset or reorder the list.
    const QModelIndex gamma = view->proxy().index(rowOf(QStringLiteral("Gamma")), 0);
    // This is a copy of the row's data at this moment, which is why later checks call rowData()
    // again.
    const ProgramRowData open = view->delegate().rowData(gamma);
    ASSERT_TRUE(open.expanded);
    ASSERT_EQ(open.blocks.size(), 2u);
    EXPECT_EQ(open.blocks[0].title, QStringLiteral("Song Trigger"));
    EXPECT_EQ(open.blocks[0].text, QStringLiteral("No MIDI trigger assigned"));
    EXPECT_EQ(open.blocks[1].title, QStringLiteral("Segue Trigger"));
    // Gamma's segue has a ready trigger, note 64, but the segue is switched off, and that is what
    // the block reports.
    EXPECT_EQ(open.blocks[1].text, QStringLiteral("Segue off"));
    EXPECT_GT(view->delegate().layoutRow(QRect(0, 0, 860, 0), open).frame.height(),
        view->delegate()
            .layoutRow(QRect(0, 0, 860, 0), view->delegate().rowData(view->proxy().index(rowOf("Delta"), 0)))
            .frame.height());

    // Refreshes pairing text, which has nothing to do with the songs. A model reset here would
    // mean that the list is rebuilt for unrelated changes.
    for (int tick = 0; tick < 10; ++tick)
        state().pairing().refreshPairingExpiresAtText();
    EXPECT_EQ(view->model().resetCount(), resets);
    EXPECT_TRUE(view->delegate().rowData(gamma).expanded);
    click(QStringLiteral("Gamma"), ProgramRowDelegate::Element::details);
    EXPECT_FALSE(view->delegate().rowData(gamma).expanded);
}

TEST_F(SongsTabViewTest, ClearEmptiesTheCacheAndKeepsTheSearch)
{
    start(fixtureLibrary());
    QTest::keyClicks(view->findChild<QLineEdit*>(QStringLiteral("songs.search")), QStringLiteral("a"));
    view->findChild<TaviButton*>(QStringLiteral("songs.clear"))->click();
    // The clear is not taken to be finished when click() returns: the test waits up to five
    // seconds for the command to be recorded, then lets pending event loop passes run so that the
    // view has caught up before it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().lastCommand() == "Clear Cached Songs"; }, 5000));
    rurire::finishEventLoopPasses();
    EXPECT_FALSE(state().cachedSongLibrary().has_value());
    EXPECT_TRUE(shows("songs.empty"));
    EXPECT_EQ(tileValues(), (QStringList{"0", "0", "0", "0", "0", "Not synced"}));
    // Clearing takes the songs and the file on disk but leaves the user's search text in the box.
    EXPECT_EQ(view->findChild<QLineEdit*>(QStringLiteral("songs.search"))->text(), QStringLiteral("a"));
    EXPECT_FALSE(view->findChild<TaviButton*>(QStringLiteral("songs.clear"))->isEnabled());
    EXPECT_FALSE(QFile::exists(dataPath("song-library.json")));
}
