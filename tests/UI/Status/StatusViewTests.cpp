/*
 * Drives the Status tab's widgets with clicks, keys and grabbed pixels, over a coordinator built
 * from files and switches planted beforehand. Planting has to come before build(), and a widget
 * has to be shown before the visibility of its parts means anything. A click or key changes the
 * state at once, while the widgets follow the state later, so tests finish the event loop passes
 * or wait before they read the view again. A panel on a hidden page skips changes and catches up
 * on show. Some tests feed the hero or the small tone widgets directly, without a coordinator.
 */
#include "UI/StatusTestSupport.h"
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"

#include "Model/PairedDeviceStore.h"
#include "Model/SongLibraryCacheStore.h"
#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Status/ActionBadge.h"
#include "UI/Status/ActivitySummaryStrip.h"
#include "UI/Status/DashboardChips.h"
#include "UI/Status/DashboardHeroPanel.h"
#include "UI/Status/DashboardTiles.h"
#include "UI/Status/LastTriggerPanel.h"
#include "UI/Status/StatusTabView.h"
#include "UI/Status/ToneIcon.h"
#include "support/EventLoopPasses.h"

#include <QLabel>
#include <QLayout>
#include <QTest>

namespace {

// PinnedLocale brings the test fixture and CoordinatorHarness the bridge, so test bodies can call
// build(), state() and storeSwitches() directly. A test that needs a fresh bridge for each round
// makes a separate harness.
class StatusViews : public PinnedLocale, public CoordinatorHarness
{
protected:
    void SetUp() override
    {
        // This override replaces the base version, so the base has to be called here or its own
        // setup would be skipped.
        PinnedLocale::SetUp();
        // Set before any test body runs, so it is in place when build() is called; the expected
        // URL is made from it.
        localAddress = QStringLiteral("192.0.2.10");
    }

    // The view, shown, so that clicks reach it.
    std::unique_ptr<StatusTabView> showView()
    {
        auto view = std::make_unique<StatusTabView>(state());
        view->resize(900, 900);
        view->show();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns something.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    static void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    void plantDevices(const std::vector<PairedDevice>& devices)
    {
        // The store is given the data directory; the name x only serves to get a path inside it
        // and is dropped by path(). Tests call this before build(), so the bridge starts with
        // these devices.
        PairedDeviceStore(QFileInfo(dataPath("x")).path()).save(devices);
    }

    // A Last Trigger panel alone on `page`, shown, on a bridge with only its MIDI output on.
    LastTriggerPanel* showPanelOnPage(QWidget& page)
    {
        storeSwitches(false, true);
        build();
        // The page owns the panel as its Qt parent, so the returned pointer is good only while the
        // page lives.
        auto* panel = new LastTriggerPanel(state(), &page);
        page.resize(600, 400);
        page.show();
        return panel;
    }
};

TEST_F(StatusViews, EitherArmControlArmsAndBothThenShowTheArmedState)
{
    // The two controls need a bridge each, because the first click arms and leaves the other
    // nothing to do.
    for (const bool fromHero : {true, false}) {
        SCOPED_TRACE(fromHero ? "hero" : "remote tile");
        CoordinatorHarness harness;
        harness.build();
        harness.state().setIsArmed(false);
        harness.state().setLastError(QStringLiteral("Boom"));
        StatusTabView view(harness.state());
        view.resize(900, 900);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        DashboardHeroPanel* hero = view.hero();
        DashboardMetricTile* remote = view.metricTile(2);
        ASSERT_TRUE(hero->armButton()->isVisible());
        EXPECT_FALSE(hero->armedPill()->isVisible());
        EXPECT_EQ(hero->armButton()->toolTip(), "Arm remote triggers.");
        EXPECT_TRUE(remote->isClickable());
        EXPECT_EQ(remote->toolTip(), "Arm Remote.");
        EXPECT_EQ(remote->value(), "Disarmed");
        EXPECT_TRUE(remote->badge()->isVisible());
        EXPECT_EQ(remote->badge()->title(), "Arm");

        click(fromHero ? static_cast<QWidget*>(hero->armButton()) : remote);
        // The click changes the state, and the widgets are brought up to date in later event loop
        // passes, so the view is not read before they are done.
        rurire::finishEventLoopPasses();

        EXPECT_TRUE(harness.state().isArmed());
        EXPECT_EQ(harness.state().lastCommand(), "Arm");
        EXPECT_EQ(harness.state().lastError(), std::nullopt);
        EXPECT_FALSE(hero->armButton()->isVisible());
        EXPECT_TRUE(hero->armedPill()->isVisible());
        EXPECT_EQ(hero->armedPill()->title(), "Armed");
        EXPECT_EQ(hero->armedPill()->tone(), StatusPillTone::danger);
        EXPECT_FALSE(remote->isClickable());
        EXPECT_EQ(remote->toolTip(), "");
        EXPECT_EQ(remote->value(), "Armed");
        EXPECT_EQ(remote->icon()->symbol(), "bolt.fill");
        EXPECT_FALSE(remote->badge()->isVisible());
    }
}

TEST_F(StatusViews, ReturnOnAFocusedTileRunsItsActionAndSpaceDoesNot)
{
    build();
    state().setIsArmed(false);
    auto view = showView();
    // Space goes first: after Return the bridge is armed, and a Space that did nothing could no
    // longer be told from one that armed.
    QTest::keyClick(view->metricTile(2), Qt::Key_Space);
    EXPECT_FALSE(state().isArmed());
    QTest::keyClick(view->metricTile(2), Qt::Key_Return);
    EXPECT_TRUE(state().isArmed());
}

TEST_F(StatusViews, EnableOnAnOutputTileTurnsOnlyThatOutputOn)
{
    storeSwitches(false, true);
    build();
    state().setLastError(QStringLiteral("Boom"));
    auto view = showView();
    OutputDashboardTile* tile = view->proToolsTile();
    EXPECT_EQ(tile->toolTip(), "Enable Pro Tools output.");
    EXPECT_TRUE(tile->badge()->isVisible());
    EXPECT_FALSE(tile->pill()->isVisible());
    EXPECT_FALSE(view->midiTile()->isClickable());
    EXPECT_EQ(view->midiTile()->pill()->title(), "Enabled");

    click(tile);
    rurire::finishEventLoopPasses();

    EXPECT_EQ(state().outputSettings(), (RurireOutputSettings{.proToolsEnabled = true, .midiEnabled = true}));
    EXPECT_EQ(state().lastCommand(), "Enable Pro Tools Output");
    // The switches' save clears the error; the tile itself writes none.
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_FALSE(tile->isClickable());
    EXPECT_FALSE(tile->badge()->isVisible());
    EXPECT_EQ(tile->pill()->title(), "Enabled");
    // Being enabled does not mean being ready: with no Pro Tools session behind the test, the tile
    // says so in both value and detail.
    EXPECT_EQ(tile->value(), "No session connected");
    EXPECT_EQ(tile->detail(), "No session loaded");

    // A click on a tile without an action does nothing.
    click(view->midiTile());
    EXPECT_EQ(state().lastCommand(), "Enable Pro Tools Output");
}

TEST_F(StatusViews, NotStartedServerHasNoHeroCopyButtonButTheURLTileKeepsOne)
{
    build();
    auto view = showView();
    DashboardHeroPanel* hero = view->hero();
    EXPECT_EQ(hero->headline()->text(), "Not started");
    EXPECT_EQ(hero->detail()->fullText(), "HTTP server not started");
    // The hero's detail is a status sentence here, so its copy button is hidden, though the widget
    // and its label still exist.
    EXPECT_FALSE(hero->copyButton()->isVisible());
    EXPECT_EQ(hero->copyButton()->label(), "rurire URL");
    EXPECT_EQ(hero->dot()->tone(), StatusPillTone::warning);
    EXPECT_EQ(hero->chip(1)->value(), "Not started");
    EXPECT_EQ(hero->outputsPill()->title(), "Outputs: Pro Tools + MIDI");

    DashboardMetricTile* url = view->metricTile(3);
    EXPECT_EQ(url->value(), "192.0.2.10");
    ASSERT_TRUE(url->copyButton()->isVisible());
    EXPECT_EQ(url->copyButton()->value(), "http://192.0.2.10:5055");
    EXPECT_EQ(url->copyButton()->toolTip(), "Copy doruri url.");
    EXPECT_FALSE(view->metricTile(0)->copyButton()->isVisible());
}

// A hero with a long headline and a long detail line.
DashboardHero listeningHero()
{
    DashboardHero hero;
    hero.rurireStatus = QStringLiteral("Listening for the phone on the local network");
    hero.rurireDetail = QStringLiteral("Phones on this network reach the bridge at http://192.0.2.10:5055");
    return hero;
}

// The hero's detail line shrinks to fit before it is cut.
TEST_F(StatusViews, TheHerosDetailShrinksBeforeItIsCut)
{
    DashboardHeroPanel hero([] {});
    const DashboardHero shown = listeningHero();
    hero.setHero(shown);
    const QFont full = TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold);
    const int natural = int(QFontMetricsF(full).horizontalAdvance(shown.rurireDetail));
    // A width of 80 more than the text is still too narrow once the rest of the hero has its
    // share, yet close enough that a smaller font fits. The assertion on the width below makes
    // sure the line really is squeezed.
    hero.resize(natural + 80, 300);
    hero.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hero));
    ASSERT_LT(hero.detail()->width(), natural);
    // The text is still the whole sentence, so the smaller font measured next, and not a cut, is
    // what made it fit.
    EXPECT_EQ(hero.detail()->text(), shown.rurireDetail);
    EXPECT_LT(QFontMetricsF(hero.detail()->font()).height(), QFontMetricsF(full).height());
}

// The hero's left and right columns keep a spacer at least 12 wide between them, with the row's 16 on
// either side of it, however narrow the hero gets.
TEST_F(StatusViews, TheHerosColumnsStayApart)
{
    DashboardHeroPanel hero([] {});
    hero.setHero(listeningHero());
    hero.resize(hero.minimumSizeHint().width(), 400);
    hero.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hero));
    auto* top = hero.layout()->itemAt(0)->layout();
    ASSERT_TRUE(top);
    const QRect left = top->itemAt(0)->geometry();
    const QRect right = top->itemAt(top->count() - 1)->geometry();
    // QRect::right() is the last pixel inside, hence the 1: a left column ending at 99 and a right
    // one starting at 144 leave 144 - 99 - 1 = 44, just the 16 + 12 + 16 required.
    EXPECT_GE(right.left() - left.right() - 1, 16 + 12 + 16);
}

TEST_F(StatusViews, OutsideTextShowsLiterally)
{
    const QDateTime seen = utc("2025-01-05T21:41:00Z");
    plantDevices(
        {{QStringLiteral("A"), QStringLiteral("<b>Phone</b>"), QString(64, QLatin1Char('a')), seen, seen}});
    build();
    state().setLastError(QStringLiteral("<i>Boom</i> &amp;"));
    auto view = showView();
    EXPECT_EQ(view->metricTile(0)->value(), "<b>Phone</b>");
    EXPECT_EQ(view->activity()->item(1)->value(), "<i>Boom</i> &amp;");
    LastTriggerStatus trigger = LastTriggerStatus::empty();
    // Without a time later than the epoch the panel would stay in its waiting state and show none
    // of these texts.
    trigger.receivedAt = seen;
    trigger.title = QStringLiteral("<h1>Encore</h1>");
    trigger.midiResult = QStringLiteral("<a href='x'>sent</a>");
    view->lastTrigger()->showStatus(trigger);
    EXPECT_EQ(view->lastTrigger()->triggerTitle(), "<h1>Encore</h1>");
    EXPECT_EQ(view->lastTrigger()->resultChip(0)->value(), "<a href='x'>sent</a>");
    // Goes over every label in the view, not just the ones filled above. A QLabel left at its
    // default format guesses from the text whether it is rich text, so tags in a device name or an
    // error would be rendered.
    for (QLabel* label : view->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
        EXPECT_FALSE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    }
}

TEST_F(StatusViews, LastTriggerPanelPresentations)
{
    build();
    LastTriggerPanel panel(state());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(panel.waitingBlock()->isVisible());
    EXPECT_EQ(panel.triggerTitle(), "Ready for Tavi");
    EXPECT_EQ(panel.timeText(), "Listening");
    EXPECT_EQ(panel.headerIcon()->symbol(), "dot.radiowaves.left.and.right");
    // A chip that is not in use is hidden, not removed, so the accessor still returns a widget.
    EXPECT_FALSE(panel.resultChip(0)->isVisible());
    EXPECT_FALSE(panel.warningChip()->isVisible());

    struct Case
    {
        const char* name;
        std::optional<QString> proTools = {};
        std::optional<QString> midi = {};
        std::optional<QString> warning = {};
        QStringList chips = {};
    };
    const Case cases[] = {
        {.name = "both and a warning",
            .proTools = "Cued memory location 3.",
            .midi = "MIDI output is disabled.",
            .warning = "Careful",
            .chips = {"Pro Tools", "MIDI"}},
        {.name = "MIDI only", .midi = "Song MIDI sent: A, C3 / 60 on channel 1.", .chips = {"MIDI"}},
        {.name = "transport only"},
    };
    // One panel takes all the cases in turn, so each also checks that chips left by the one before
    // are gone: both are shown first, then MIDI alone, then none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LastTriggerStatus status = LastTriggerStatus::empty();
        status.receivedAt = utc("2025-01-05T21:41:07Z");
        status.proToolsResult = c.proTools;
        status.midiResult = c.midi;
        status.warning = c.warning;
        // Set in every case: it gets no chip, yet a trigger with nothing else still ends the
        // waiting state.
        status.transportResult = QStringLiteral("Playing");
        panel.showStatus(status);
        EXPECT_FALSE(panel.waitingBlock()->isVisible());
        EXPECT_EQ(spaced(panel.timeText()), "9:41:07 PM");
        EXPECT_EQ(panel.triggerTitle(), "Command");
        EXPECT_EQ(panel.headerIcon()->symbol(), "bolt.horizontal.circle.fill");
        QStringList shown;
        for (int i = 0; i < 2; ++i)
            if (panel.resultChip(i)->isVisible())
                shown << panel.resultChip(i)->title();
        EXPECT_EQ(shown, c.chips);
        EXPECT_EQ(panel.warningChip()->isVisible(), c.warning.has_value());
        if (c.warning) {
            EXPECT_EQ(panel.warningChip()->chip().tone, StatusPillTone::warning);
            EXPECT_EQ(panel.warningChip()->icon()->symbol(), "exclamationmark.triangle.fill");
        }
    }
}

// A view on a page that is not shown skips the coordinator's changes, and shows the newest trigger as soon as
// its page is shown again.
TEST_F(StatusViews, ALastTriggerPanelOnAHiddenPageCatchesUpWhenShown)
{
    QWidget page;
    LastTriggerPanel* panel = showPanelOnPage(page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.hide();

    RurireMIDINoteTriggerRequest note;
    note.note = 60;
    note.channel = 1;
    note.velocity = 100;
    note.durationMs = 20;
    note.label = QStringLiteral("Click");
    ASSERT_TRUE(state().commands().handleMIDINoteTriggerFromAPI(note).ok);
    // With the passes done, a panel that still followed the bridge would have changed by now, so
    // the old texts show that it skipped the trigger.
    rurire::finishEventLoopPasses();
    EXPECT_EQ(panel->triggerTitle(), "Ready for Tavi");
    EXPECT_EQ(panel->timeText(), "Listening");

    page.show();
    // No event loop pass in between: showing the page has to bring the panel up to date by itself.
    EXPECT_EQ(panel->triggerTitle(), "Click");
    EXPECT_NE(panel->timeText(), "Listening");
    EXPECT_FALSE(panel->waitingBlock()->isVisible());
}

// The phone sending one note again and again: each time moves the panel's time, at once while it is shown
// and on showing while hidden, and another note then shows its own title and result.
TEST_F(StatusViews, ARepeatedTriggerMovesThePanelsTimeAndAnotherShowsItsOwnTexts)
{
    QWidget page;
    LastTriggerPanel* panel = showPanelOnPage(page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // A fatal assertion inside a lambda leaves only the lambda, so the checks after a failed send
    // still run.
    const auto send = [&](const char* label, qint64 note, const char* at) {
        // The trigger's time comes from this clock, so it is set before the request goes out.
        now = utc(at);
        RurireMIDINoteTriggerRequest request;
        request.note = note;
        request.channel = 1;
        request.velocity = 100;
        request.durationMs = 20;
        request.label = QLatin1String(label);
        ASSERT_TRUE(state().commands().handleMIDINoteTriggerFromAPI(request).ok);
        rurire::finishEventLoopPasses();
    };
    const auto expectShown = [&](const char* title, const char* result, const char* time) {
        EXPECT_EQ(panel->triggerTitle(), title);
        EXPECT_EQ(panel->resultChip(0)->value(), result);
        EXPECT_EQ(spaced(panel->timeText()), time);
    };

    send("Click", 60, "2026-03-14T21:41:07Z");
    expectShown("Click", "MIDI note sent: Click, C3 / 60 on channel 1.", "9:41:07 PM");
    // Only the time differs from the send before, by one second; a panel that compared texts alone
    // would miss it.
    send("Click", 60, "2026-03-14T21:41:08Z");
    expectShown("Click", "MIDI note sent: Click, C3 / 60 on channel 1.", "9:41:08 PM");
    page.hide();
    send("Click", 60, "2026-03-14T21:41:09Z");
    page.show();
    expectShown("Click", "MIDI note sent: Click, C3 / 60 on channel 1.", "9:41:09 PM");
    // Now the time stays the same and the texts differ, so comparing times alone would miss this
    // one. Note 36 is two octaves below 60, hence C1 after C3.
    send("Kick", 36, "2026-03-14T21:41:09Z");
    expectShown("Kick", "MIDI note sent: Kick, C1 / 36 on channel 1.", "9:41:09 PM");
}

// A song trigger from the phone through the coordinator, as the panel shows it: the song's own title never
// makes its MIDI result a warning, while the bridge's own words still do.
TEST_F(StatusViews, TheResultChipReadsTheBridgesWordsNotTheSongsTitle)
{
    struct Case
    {
        const char* title;
        bool hasTrigger;
        StatusPillTone tone;
    };
    // The titles themselves hold words that would warn if they were read as the bridge's. The last
    // case repeats the first title without a MIDI trigger, so the warning there comes from the
    // bridge's text.
    const Case cases[] = {{"No Surprises", true, StatusPillTone::success},
        {"Nothing Else Matters", true, StatusPillTone::success}, {"Not Found", true, StatusPillTone::success},
        {"No Surprises", false, StatusPillTone::warning}};
    CachedSongLibrary library;
    library.syncedAt = utc("2025-01-05T21:41:07Z");
    for (const Case& c : cases) {
        CachedSongTrigger song;
        // The size before the push is the song's index, so ids run from 0 to 3 and keep the two
        // songs with the same title apart.
        song.songId = QString::number(library.songs.size());
        song.title = QString::fromUtf8(c.title);
        if (c.hasTrigger)
            song.midi = MidiTrigger{true, 60, std::nullopt, 1, 100, 100};
        library.songs.push_back(song);
    }
    SongLibraryCacheStore(dataPath("song-library.json"), dataPath("latest-setlist.json"))
        .saveLibrary(library);
    // With Pro Tools off, the MIDI result is the only one and lands in chip 0.
    storeSwitches(false, true);
    build();
    LastTriggerPanel panel(state());
    panel.show();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].title) + (cases[i].hasTrigger ? "" : " without a trigger"));
        RurireSongTriggerRequest request;
        request.songId = library.songs[i].songId;
        bool done = false;
        state().commands().handleSongTriggerFromAPIAsync(
            request, [&](const RurireCommandResult&) { done = true; });
        // The command reports back through the callback, so the test waits up to five seconds for
        // it and only then lets the panel catch up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        rurire::finishEventLoopPasses();
        ASSERT_TRUE(state().lastTriggerStatus().midiResult.has_value());
        EXPECT_EQ(panel.resultChip(0)->title(), "MIDI");
        EXPECT_EQ(panel.resultChip(0)->chip().tone, cases[i].tone)
            << state().lastTriggerStatus().midiResult->toStdString();
    }
}

TEST_F(StatusViews, DeviceAndSongTilesReadThePlantedFiles)
{
    plantDevices({{QStringLiteral("A"), QStringLiteral("Older"), QString(64, QLatin1Char('a')),
                      utc("2025-01-04T10:00:00Z"), utc("2025-01-04T10:00:00Z")},
        {QStringLiteral("B"), QStringLiteral("Stage iPad"), QString(64, QLatin1Char('b')),
            utc("2025-01-05T21:41:00Z"), utc("2025-01-05T21:41:00Z")}});
    CachedSongLibrary library;
    library.syncedAt = utc("2025-01-05T15:04:00Z");
    library.songs.resize(3);
    for (std::size_t i = 0; i < 3; ++i) {
        library.songs[i].songId = QString::number(i);
        library.songs[i].title = QStringLiteral("Song ") + QString::number(i);
    }
    SongLibraryCacheStore(dataPath("song-library.json"), dataPath("latest-setlist.json"))
        .saveLibrary(library);
    build();
    auto view = showView();
    EXPECT_EQ(view->metricTile(0)->value(), "Stage iPad");
    EXPECT_EQ(spaced(view->metricTile(0)->detail()), "Last seen 9:41 PM");
    EXPECT_EQ(view->metricTile(0)->icon()->tone(), StatusPillTone::success);
    EXPECT_EQ(view->metricTile(1)->value(), "3");
    EXPECT_EQ(spaced(view->metricTile(1)->detail()), "Jan 5, 2025, 3:04 PM");
    EXPECT_EQ(spaced(view->activity()->item(2)->value()), "Jan 5, 2025, 3:04 PM");
}

// A phone seen while the clock was a day ahead keeps the Device tile only until another phone is heard.
TEST_F(StatusViews, TheDeviceTileFollowsThePhoneHeardLast)
{
    // The stored hash of Stage iPad must be that of the token passed to authorize() below,
    // otherwise the phone heard could not be matched to it.
    plantDevices({{QStringLiteral("A"), QStringLiteral("Seen Tomorrow"), QString(64, QLatin1Char('a')),
                      now.addDays(1), now.addDays(1)},
        {QStringLiteral("B"), QStringLiteral("Stage iPad"),
            PairedDeviceStore::hashToken(QStringLiteral("ipad")), now.addSecs(-3600), now.addSecs(-3600)}});
    build();
    auto view = showView();
    EXPECT_EQ(view->metricTile(0)->value(), "Seen Tomorrow");
    // Five seconds on is still almost a day behind Seen Tomorrow's time, so the tile can change
    // only because the phone was heard in this run.
    now = now.addSecs(5);
    ASSERT_TRUE(state().pairing().authorize(QStringLiteral("ipad"), QStringLiteral("/api/health")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->metricTile(0)->value() == "Stage iPad"; }, 2000));
}

// Tone colours as drawn on black: the icon's ground, the badge's fill and the dot's centre.
TEST_F(StatusViews, TonesReachThePixels)
{
    // Allows a difference of 2 out of 255 per channel for rounding in painting and blending.
    const auto near = [](QColor actual, QColor expected) {
        return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2
            && qAbs(actual.blue() - expected.blue()) <= 2;
    };
    // Blending over black leaves colour times alpha: a channel of 200 at 0.14 comes out as 28.
    const auto over = [](const QColor& c, qreal alpha) {
        return QColor::fromRgbF(c.redF() * alpha, c.greenF() * alpha, c.blueF() * alpha);
    };
    const auto onBlack = [](QWidget& widget) {
        QWidget back;
        back.setAutoFillBackground(true);
        QPalette palette = back.palette();
        palette.setColor(QPalette::Window, Qt::black);
        back.setPalette(palette);
        widget.setParent(&back);
        back.resize(widget.sizeHint().expandedTo(widget.size()) + QSize(4, 4));
        widget.move(2, 2);
        widget.resize(widget.sizeHint().expandedTo(widget.minimumSize()));
        const QImage image = back.grab().toImage();
        // The widget lives on the caller's stack; it must be taken off its parent before the
        // backing goes, or the backing would delete it as a child.
        widget.setParent(nullptr);
        return image.copy(QRect(widget.pos(), widget.size()));
    };
    for (const StatusPillTone tone :
        {StatusPillTone::success, StatusPillTone::warning, StatusPillTone::danger, StatusPillTone::neutral}) {
        SCOPED_TRACE(testing::PrintToString(tone));
        const QColor color = TaviTheme::toneColor(tone, TaviTheme::dashboardNeutralAlpha);
        // The tone may be translucent, so it is first flattened onto black. The grounds below
        // apply their own alpha to that: a tone at half alpha would give 0.5 x 0.14 = 0.07 of its
        // colour.
        const QColor opaque = over(color, color.alphaF());

        ToneIcon icon(ToneIcon::dashboard(36), QStringLiteral("waveform"), tone);
        const QImage iconImage = onBlack(icon);
        EXPECT_TRUE(near(iconImage.pixelColor(18, 4), over(opaque, 0.14)))
            << iconImage.pixelColor(18, 4).name().toStdString();

        ActionBadge badge(QStringLiteral("Enable"), tone);
        const QImage badgeImage = onBlack(badge);
        // A point near the top edge is used so that it reads the fill and not the letters of the
        // title.
        const QPoint inside(badgeImage.width() / 2, 3);
        EXPECT_TRUE(near(badgeImage.pixelColor(inside), over(opaque, 0.22)))
            << badgeImage.pixelColor(inside).name().toStdString();

        if (tone == StatusPillTone::neutral)
            continue; // a translucent dot mixes with its own glow
        GlowDot dot;
        dot.setTone(tone);
        const QImage dotImage = onBlack(dot);
        EXPECT_TRUE(near(dotImage.pixelColor(dotImage.rect().center()), opaque))
            << dotImage.pixelColor(dotImage.rect().center()).name().toStdString();
    }
}

} // namespace
