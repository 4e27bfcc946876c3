/*
 * Opens and closes an AdvancedDetailsPanel on the state of a CoordinatorFixture, and checks that
 * its rows and log exist only while it is open and show what the state holds. SetUp() builds the
 * state before the panel; the tests then click the disclosure header through open() and find value
 * labels by object name. After a change to the state, the event loop must finish its passes before
 * a label is read. The last two tests need no panel, as they call its static functions for the
 * cache text and the status colour.
 */
#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Settings/AdvancedDetailsPanel.h"
#include "UI/Settings/LogListModel.h"
#include "UI/Settings/LogStream.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

namespace {

class AdvancedDetailsPanelTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        // Set before build(), since the expected local IP and phone URL are made from it.
        localAddress = QStringLiteral("192.0.2.10");
        build();
        panel = std::make_unique<AdvancedDetailsPanel>(state());
        panel->resize(900, 800);
        panel->show();
    }

    // Clicks the header, which toggles: a second call closes the panel again.
    void open() { QTest::mouseClick(panel->disclosure()->header(), Qt::LeftButton); }

    // Null while the panel is closed, because the rows do not exist then, so open the panel before
    // using the result or valueColor().
    LineLimitedLabel* value(const char* name) const
    {
        return panel->findChild<LineLimitedLabel*>(QStringLiteral("details.row.") + QLatin1String(name));
    }
    QColor valueColor(const char* name) const { return value(name)->palette().color(QPalette::WindowText); }

    std::unique_ptr<AdvancedDetailsPanel> panel;
};

} // namespace

TEST_F(AdvancedDetailsPanelTest, BuildsNothingUntilOpened)
{
    EXPECT_EQ(panel->disclosure()->header()->text(), QStringLiteral("Show Details"));
    EXPECT_EQ(panel->disclosure()->content(), nullptr);
    EXPECT_EQ(panel->findChild<LogStream*>(), nullptr);
}

TEST_F(AdvancedDetailsPanelTest, OpenedShowsTheSixteenValuesAsTheCoordinatorHoldsThem)
{
    open();
    EXPECT_EQ(panel->disclosure()->header()->text(), QStringLiteral("Hide Details"));
    const QStringList labels = {"Local IP", "Phone URL", "HTTP Server", "Outputs", "Output Status",
        "Last Command", "Last Error", "Current Session", "Playback", "Last Memory", "MIDI Output",
        "Last MIDI Song", "Last MIDI Note", "Last MIDI Channel", "Last MIDI Velocity", "Cache Status"};
    QStringList shown;
    for (QLabel* label : panel->disclosure()->content()->findChildren<QLabel*>()) {
        // Keeps only the texts that are row labels, in child order. Comparing the whole list then
        // catches a missing, repeated or misplaced label; a value that happened to read like a
        // label would be caught up in it too.
        if (labels.contains(label->text()))
            shown << label->text();
    }
    EXPECT_EQ(shown, labels);

    struct Expected
    {
        const char* row;
        QString text;
    };
    // Twelve of the sixteen rows, with what they show for a fresh state; Outputs, Output Status,
    // Last Command and Last Memory are checked here by label only.
    for (const Expected& e :
        {Expected{"localIp", "192.0.2.10"}, Expected{"phoneUrl", "http://192.0.2.10:5055"},
            Expected{"httpServer", "Not started"}, Expected{"lastError", "None"},
            Expected{"currentSession", "No session loaded"}, Expected{"playback", "Unavailable from SDK"},
            Expected{"midiOutput", "Tavi Doruri MIDI"}, Expected{"cacheStatus", "No cached songs"},
            Expected{"lastMidiSong", "None"}, Expected{"lastMidiNote", "None"},
            Expected{"lastMidiChannel", "None"}, Expected{"lastMidiVelocity", "None"}}) {
        SCOPED_TRACE(e.row);
        ASSERT_NE(value(e.row), nullptr);
        EXPECT_EQ(value(e.row)->fullText(), e.text);
    }
    // "None" is shown muted; a real error turns the same label red, as the next test checks.
    EXPECT_EQ(valueColor("lastError"), TaviTheme::muted());

    const QList<CopyValueButton*> copies = panel->findChildren<CopyValueButton*>();
    // Only the phone URL has a copy button. The check is fatal because front() needs an element.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.front()->value(), QStringLiteral("http://192.0.2.10:5055"));
    EXPECT_EQ(copies.front()->accessibleName(), QStringLiteral("Copy phone url"));
    QTest::mouseClick(copies.front(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://192.0.2.10:5055"));
}

TEST_F(AdvancedDetailsPanelTest, FollowsTheCoordinatorAndShowsOutsideTextAsPlainText)
{
    open();
    state().setLastError(QStringLiteral("<b>Enter a valid Pro Tools memory location number.</b>"));
    rurire::finishEventLoopPasses();
    EXPECT_EQ(value("lastError")->fullText(),
        QStringLiteral("<b>Enter a valid Pro Tools memory location number.</b>"));
    // With plain text the tags appear as typed, so a message from outside cannot change how the
    // row looks.
    EXPECT_EQ(value("lastError")->textFormat(), Qt::PlainText);
    EXPECT_EQ(valueColor("lastError"), TaviTheme::red());
    state().setLastCommand(QStringLiteral("Cue"));
    rurire::finishEventLoopPasses();
    EXPECT_EQ(value("lastCommand")->fullText(), QStringLiteral("Cue"));
}

TEST_F(AdvancedDetailsPanelTest, ClosingDropsTheRowsAndLogAndReopeningScrollsToTheNewest)
{
    // Logged while the panel is closed, so the log view has to pick these entries up when it is
    // built.
    for (int i = 0; i < 300; ++i)
        state().logger().info(QStringLiteral("line ") + QString::number(i));
    open();
    ASSERT_NE(panel->findChild<LogStream*>(), nullptr);
    // This second click closes the panel, which deletes the rows and the log view instead of
    // hiding them.
    open();
    EXPECT_EQ(panel->disclosure()->content(), nullptr);
    EXPECT_EQ(panel->findChild<LogStream*>(), nullptr);
    // No row exists to receive this change, so the reopened panel has to read the current value
    // from the state.
    state().setLastCommand(QStringLiteral("while closed"));

    open();
    LogStream* log = panel->findChild<LogStream*>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->model().rowCount(), int(state().logger().entries().size()));
    const QScrollBar* bar = log->listView()->verticalScrollBar();
    // The bar must have a range first: before layout its value and maximum can both be 0, which
    // would look like the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 10000));
    EXPECT_EQ(value("lastCommand")->fullText(), QStringLiteral("while closed"));
}

TEST(AdvancedDetailsTexts, CacheStatusCountsSongsOnly)
{
    // Without a cue count the library's cues stay unset, which differs from an empty list. Cues
    // must not affect the text: one song with three cues reads "1 cached songs".
    auto library = [](int songs, std::optional<int> cues) {
        CachedSongLibrary l;
        for (int i = 0; i < songs; ++i) {
            CachedSongTrigger song;
            song.songId = QString::number(i);
            song.title = QStringLiteral("Song");
            l.songs.push_back(song);
        }
        if (cues)
            l.cues = std::vector<CachedLibraryCue>(std::size_t(*cues));
        return std::optional<CachedSongLibrary>(l);
    };
    EXPECT_EQ(AdvancedDetailsPanel::cacheStatusText(std::nullopt), QStringLiteral("No cached songs"));
    EXPECT_EQ(AdvancedDetailsPanel::cacheStatusText(library(1, 3)), QStringLiteral("1 cached songs"));
    // A library without songs gives a count of 0, while no library at all gives "No cached songs".
    EXPECT_EQ(AdvancedDetailsPanel::cacheStatusText(library(0, 2)), QStringLiteral("0 cached songs"));
    EXPECT_EQ(AdvancedDetailsPanel::cacheStatusText(library(2000, std::nullopt)),
        QStringLiteral("2000 cached songs"));
}

TEST(AdvancedDetailsTexts, OutputStatusColourFollowsTheEnabledOutputs)
{
    struct Case
    {
        bool proTools;
        bool midi;
        ProToolsStatusKind proToolsStatus;
        MidiRunState midiStatus;
        QColor expected;
    };
    using K = ProToolsStatusKind;
    using M = MidiRunState;
    const QColor white = Qt::white;
    // A disabled output is ignored, so a failed Pro Tools that is off leaves an active MIDI green.
    // Among enabled outputs one failure gives red, even beside a working one; green needs all of
    // them working; anything else, such as connected with inactive MIDI, is white. With both off
    // the colour is white even if both failed.
    for (const Case& c :
        {Case{false, false, K::failed, M::failed, white},
            Case{true, true, K::connected, M::active, TaviTheme::green()},
            Case{true, false, K::connected, M::failed, TaviTheme::green()},
            Case{false, true, K::failed, M::active, TaviTheme::green()},
            Case{true, true, K::failed, M::active, TaviTheme::red()},
            Case{true, true, K::connected, M::failed, TaviTheme::red()},
            Case{true, true, K::disconnected, M::active, white}, Case{true, true, K::other, M::active, white},
            Case{true, true, K::connected, M::inactive, white}}) {
        SCOPED_TRACE(testing::Message() << c.proTools << c.midi << " " << int(c.proToolsStatus) << " / "
                                        << rurire::midiRunStateText(c.midiStatus).toStdString());
        EXPECT_EQ(
            AdvancedDetailsPanel::outputStatusColor({c.proTools, c.midi}, c.proToolsStatus, c.midiStatus),
            c.expected);
    }
}
