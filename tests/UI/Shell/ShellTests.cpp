/*
 * Tests the window's shell from its pure parts up to the whole. Tables of cases check the
 * functions that choose pill wording and window frames, while fixture tests show real widgets over
 * a test coordinator. Most window tests hand in services that only record their calls, so the
 * order and time of starting, ticking and stopping can be read without a server; the last test
 * runs the real ones. Widgets are found by object name, which makes those names part of what is
 * tested. Coordinator changes reach the widgets through the event loop, so its passes, or the
 * layout's, must finish before anything is read.
 */
#include "Coordinator/RurireState.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Shell/HeaderPanel.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Shell/RurireStatusFooter.h"
#include "UI/Shell/RurireTabBar.h"
#include "UI/Shell/RurireWindowServices.h"
#include "UI/Shell/ShellModels.h"
#include "UI/Shell/ShellPanels.h"
#include "UI/Shell/WindowConfigurator.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"
#include "support/InMemorySettings.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Records each lifecycle call with the time since the recorder was made.
class RecordingServices final : public RurireWindowServices
{
public:
    // One recorded call. Times count from the recorder's construction, so they can be compared
    // with a later reading of the same clock.
    struct Call
    {
        QString name;
        qint64 atMs;
    };

    void startHTTPServer() override { record(QStringLiteral("startHTTPServer")); }
    void connect() override { record(QStringLiteral("connect")); }
    void stopHTTPServer() override { record(QStringLiteral("stopHTTPServer")); }
    void stopMidiRurire() override { record(QStringLiteral("stopMidiRurire")); }
    void pairingTick() override { record(QStringLiteral("pairingTick")); }
    void statusTick() override { record(QStringLiteral("statusTick")); }

    // Ticks are left out by default: how many arrive depends on how long a test waits, while the
    // lifecycle calls have a fixed order.
    QStringList names(bool withTicks = false) const
    {
        QStringList result;
        for (const Call& call : calls) {
            if (withTicks || !call.name.endsWith(QLatin1String("Tick")))
                result << call.name;
        }
        return result;
    }
    int count(const QString& name) const
    {
        int n = 0;
        for (const Call& call : calls)
            n += call.name == name ? 1 : 0;
        return n;
    }

    std::vector<Call> calls;
    QElapsedTimer clock;

    RecordingServices() { clock.start(); }

private:
    void record(const QString& name) { calls.push_back({name, clock.elapsed()}); }
};

class ShellFixture : public CoordinatorFixture
{
protected:
    void SetUp() override { build(); }

    // The raw pointer is taken before ownership moves into the window. It is good only while that
    // window lives, and the next call to makeWindow points it at a new recorder.
    std::unique_ptr<MainWindowView> makeWindow(RurireSettings* frameSettings = nullptr)
    {
        auto services = std::make_unique<RecordingServices>();
        recorder = services.get();
        return std::make_unique<MainWindowView>(state(), std::move(services), frameSettings);
    }

    RecordingServices* recorder = nullptr;
};

PillModel pill(const char* title, StatusPillTone tone)
{
    return {QString::fromUtf8(title), tone};
}

} // namespace

TEST(HeaderModelTest, ConnectionPillTakesTheFirstRuleThatHolds)
{
    struct Case
    {
        bool proTools;
        bool midi;
        MidiRunState midiStatus;
        ProToolsStatusKind proToolsStatus;
        PillModel expected;
    };
    using K = ProToolsStatusKind;
    using M = MidiRunState;
    // The rows fix the order of the rules. Both outputs off wins over everything, even active
    // MIDI. Next comes MIDI that is switched on and active, then Pro Tools that is switched on and
    // connected, and the rest is "Ready". In the fourth row MIDI is active but switched off, so
    // the result is "Connected"; failures on both sides still give "Ready".
    const Case cases[] = {
        {false, false, M::active, K::connected, pill("No Outputs", StatusPillTone::neutral)},
        {true, true, M::active, K::connected, pill("MIDI Active", StatusPillTone::success)},
        {false, true, M::active, K::other, pill("MIDI Active", StatusPillTone::success)},
        {true, false, M::active, K::connected, pill("Connected", StatusPillTone::success)},
        {true, false, M::inactive, K::connected, pill("Connected", StatusPillTone::success)},
        {true, true, M::failed, K::failed, pill("Ready", StatusPillTone::success)},
        {true, true, M::inactive, K::other, pill("Ready", StatusPillTone::success)},
        {false, true, M::inactive, K::other, pill("Ready", StatusPillTone::success)},
        {true, true, M::inactive, K::disconnected, pill("Ready", StatusPillTone::success)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.proTools << c.midi << " " << rurire::midiRunStateText(c.midiStatus).toStdString() << " / "
            << int(c.proToolsStatus));
        EXPECT_EQ(
            HeaderModel::connectionPill({c.proTools, c.midi}, c.midiStatus, c.proToolsStatus), c.expected);
    }
    EXPECT_EQ(rurire::armedPill(true), pill("Armed", StatusPillTone::danger));
    EXPECT_EQ(rurire::armedPill(false), pill("Disarmed", StatusPillTone::neutral));
}

TEST(FooterModelTest, BridgeAndOutputsPills)
{
    using enum RurireServerRunState;
    struct ServerCase
    {
        RurireServerStatus status;
        PillModel expected;
    };
    // A running server reads "Ready" whatever its port; the other states put their own wording
    // after "Doruri" and take the warning tone.
    const ServerCase bridge[] = {
        {{running, 5055}, pill("Doruri Ready", StatusPillTone::success)},
        {{running, 49152}, pill("Doruri Ready", StatusPillTone::success)},
        {{portInUse}, pill("Doruri Port in use", StatusPillTone::warning)},
        {{notStarted}, pill("Doruri Not started", StatusPillTone::warning)},
        {{stopped}, pill("Doruri Stopped", StatusPillTone::warning)},
        {{failed}, pill("Doruri Failed", StatusPillTone::warning)},
    };
    for (const ServerCase& c : bridge) {
        SCOPED_TRACE(rurire::httpServerStatusText(c.status).toStdString());
        EXPECT_EQ(FooterModel::bridgePill(c.status), c.expected);
    }
    struct OutputsCase
    {
        RurireOutputSettings outputs;
        const char* text;
        PillModel expected;
    };
    // The switches and their wording are passed separately: the text ends up behind "Outputs: ",
    // and only the row with both switches off has the warning tone.
    const OutputsCase outputs[] = {
        {{false, false}, "None", pill("Outputs: None", StatusPillTone::warning)},
        {{true, true}, "Pro Tools + MIDI", pill("Outputs: Pro Tools + MIDI", StatusPillTone::neutral)},
        {{false, true}, "MIDI", pill("Outputs: MIDI", StatusPillTone::neutral)},
        {{true, false}, "Pro Tools", pill("Outputs: Pro Tools", StatusPillTone::neutral)},
    };
    for (const OutputsCase& c : outputs) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FooterModel::outputsPill(c.outputs, QString::fromUtf8(c.text)), c.expected);
    }
}

TEST_F(ShellFixture, HeaderAndFooterFollowTheCoordinator)
{
    HeaderPanel header(state());
    RurireStatusFooter footer(state());
    auto* armed = header.findChild<StatusPill*>(QStringLiteral("header.armedPill"));
    auto* connection = header.findChild<StatusPill*>(QStringLiteral("header.connectionPill"));
    auto* pairing = header.findChild<StatusPill*>(QStringLiteral("header.pairingPill"));
    auto* bridge = footer.findChild<StatusPill*>(QStringLiteral("footer.bridgePill"));
    auto* outputs = footer.findChild<StatusPill*>(QStringLiteral("footer.outputsPill"));
    auto* lastAction = footer.findChild<FittedLabel*>(QStringLiteral("footer.lastAction"));
    // One check for all the lookups: findChild gives null for a renamed or missing widget, and the
    // lines below dereference each of them.
    ASSERT_TRUE(armed && connection && pairing && bridge && outputs && lastAction);
    // Shown before the checks because isVisible() is false for any child of a hidden parent, which
    // would make the pairing check below pass for the wrong reason.
    header.show();
    footer.show();
    EXPECT_EQ(armed->title(), QStringLiteral("Armed"));
    EXPECT_FALSE(pairing->isVisible());
    EXPECT_EQ(bridge->title(), QStringLiteral("Doruri Not started"));
    EXPECT_EQ(bridge->tone(), StatusPillTone::warning);

    state().setIsArmed(false);
    state().setLastCommand(QStringLiteral("Arm"));
    state().setOutputSettings({.proToolsEnabled = false, .midiEnabled = false});
    // The three changes above are made in a row and brought to both widgets by a single wait.
    rurire::finishEventLoopPasses();
    EXPECT_EQ(armed->title(), QStringLiteral("Disarmed"));
    EXPECT_EQ(armed->tone(), StatusPillTone::neutral);
    EXPECT_EQ(connection->title(), QStringLiteral("No Outputs"));
    EXPECT_EQ(outputs->title(), QStringLiteral("Outputs: None"));
    EXPECT_EQ(outputs->tone(), StatusPillTone::warning);
    EXPECT_EQ(lastAction->text(), QStringLiteral("Last Action: Arm"));
}

// Between the title and the pills lies a spacer at least 12 wide, with the row's 16 on either side of it,
// however narrow the header gets.
TEST_F(ShellFixture, TheHeadersTitleAndPillsStayApart)
{
    HeaderPanel header(state());
    // The narrowest width the layout allows, where the spacer is squeezed hardest.
    header.resize(header.minimumSizeHint().width(), header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    const QWidget* title = header.layout()->itemAt(0)->widget();
    const auto* connection = header.findChild<StatusPill*>(QStringLiteral("header.connectionPill"));
    ASSERT_TRUE(title && connection);
    // Adds up to 44: a title that ends at x = 200 needs the pill to start at 244 or beyond.
    EXPECT_GE(connection->x() - (title->x() + title->width()), 16 + 12 + 16);
}

TEST_F(ShellFixture, ErrorPanelShowsAnyErrorVerbatimAndPlain)
{
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* panel = window->findChild<ErrorPanel*>(QStringLiteral("scroll.errorPanel"));
    auto* warning = window->findChild<ArmedWarningPanel*>(QStringLiteral("scroll.armedWarning"));
    ASSERT_TRUE(panel && warning);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(warning->isVisible());

    struct Case
    {
        const char* lastError; // none: no error
        bool shown;
    };
    // Only a missing error hides the panel. The word "none" and an empty string are errors like
    // others and must show. The closing null row checks that the panel goes away again after it
    // has been visible.
    const Case cases[] = {{nullptr, false}, {"none", true}, {"", true}, {"<b>x</b>", true},
        {"HTTP server failed: <a href='x'>boom</a>", true}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastError ? c.lastError : "no error");
        state().setLastError(c.lastError ? std::optional(QString::fromUtf8(c.lastError)) : std::nullopt);
        rurire::finishEventLoopPasses();
        EXPECT_EQ(panel->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(panel->message(), QString::fromUtf8(c.lastError));
            // Plain text format keeps tags in an error from being rendered or turned into links.
            EXPECT_EQ(panel->messageLabel()->textFormat(), Qt::PlainText);
        }
    }
    state().setLastError(QStringLiteral("<b>x</b>"));
    rurire::finishEventLoopPasses();
    // Gives the event loop one more turn, to see that the text is still the literal one
    // afterwards.
    QTest::qWait(0);
    EXPECT_EQ(panel->messageLabel()->text(), QStringLiteral("<b>x</b>"));

    state().setIsArmed(false);
    rurire::finishEventLoopPasses();
    EXPECT_FALSE(warning->isVisible());
    state().setIsArmed(true);
    rurire::finishEventLoopPasses();
    EXPECT_TRUE(warning->isVisible());
    // The warning above the error, both above the tab's page.
    EXPECT_LT(warning->y(), panel->y());
    EXPECT_LT(panel->y(), window->currentPage()->y());
}

// Settings scrolled to the end of the log: an error that brings in the panel at the top of the page leaves
// the newest log lines where they were.
TEST_F(ShellFixture, APageAtItsEndStaysThereWhenTheErrorPanelAppears)
{
    auto window = makeWindow();
    window->resize(1100, 720);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->selectTab(RurireMainTab::settings);
    auto* details = window->findChild<QWidget*>(QStringLiteral("details.toggle"));
    // The named widget is the section's toggle, so the section that can be expanded is its parent.
    // A missing toggle gives null here and stops at the assertion.
    auto* section = details ? qobject_cast<DisclosureSection*>(details->parentWidget()) : nullptr;
    ASSERT_TRUE(section);
    section->setExpanded(true);
    ASSERT_TRUE(rurire::finishLayoutPasses());
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("scroll"));
    auto* log = window->findChild<QWidget*>(QStringLiteral("details.log"));
    auto* panel = window->findChild<ErrorPanel*>(QStringLiteral("scroll.errorPanel"));
    ASSERT_TRUE(scroll && log && panel);
    ASSERT_FALSE(panel->isVisible());
    QScrollBar* bar = scroll->verticalScrollBar();
    // The log's lower edge in viewport coordinates, that is, where the user sees it. It stays the
    // same only if scrolling makes up exactly for what is added above.
    const auto logBottom = [&] { return log->mapTo(scroll->viewport(), QPoint(0, log->height())).y(); };
    // Scrolled to the end once the opened details have taken their place.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(rurire::finishLayoutPasses());
    ASSERT_EQ(bar->value(), bar->maximum());
    const int before = logBottom();
    // The edge must start inside the viewport, or the comparison below would be about lines nobody
    // can see.
    ASSERT_GT(before, 0);
    ASSERT_LE(before, scroll->viewport()->height());

    // The panel appears, grows and goes. If it adds 60 to the page's height, the scroll maximum
    // rises by 60 and the bar's value has to rise by 60 too. The cast gives the null the same type
    // as the strings, which the braced list needs.
    for (const char* error : {"Pro Tools is not running. Open a session and try again.",
             "A longer error, which takes the panel's second line: Pro Tools is not running. Open a session "
             "in "
             "Pro Tools, check that its scripting service is on, and then try the song again from Tavi.",
             static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(error ? error : "no error");
        state().setLastError(error ? std::optional(QString::fromUtf8(error)) : std::nullopt);
        // The change reaches the page over several passes, and the page is judged once they are done.
        ASSERT_TRUE(rurire::finishLayoutPasses());
        EXPECT_EQ(panel->isVisible(), error != nullptr);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(logBottom(), before);
    }
}

// A Send that fails brings in the error panel above the Commands page; a second click on the same spot
// presses the same Send, not the one of the command above it.
TEST_F(ShellFixture, TheControlUnderThePointerStaysWhereItWasWhenAPanelAppearsOrGoes)
{
    // With Pro Tools off, the command goes out through MIDI alone, whose backend is set to refuse
    // the send. That makes the click below produce an error.
    state().setOutputSettings({.proToolsEnabled = false, .midiEnabled = true});
    midiBackend->sendFailure = QStringLiteral("boom");
    auto window = makeWindow();
    window->resize(1100, 720);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->selectTab(RurireMainTab::commands);
    ASSERT_TRUE(rurire::finishLayoutPasses());
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("scroll"));
    auto* panel = window->findChild<ErrorPanel*>(QStringLiteral("scroll.errorPanel"));
    auto* send = window->findChild<QWidget*>(QStringLiteral("commands.row.stop.send"));
    ASSERT_TRUE(scroll && panel && send);
    ASSERT_FALSE(panel->isVisible());
    // Worked out once, in window coordinates, and used for all three clicks. Finding the button
    // again each time would hide the shift this test looks for.
    const QPoint spot = send->mapTo(window.get(), send->rect().center());
    ASSERT_TRUE(scroll->viewport()->rect().contains(scroll->viewport()->mapFrom(window.get(), spot)));
    // Puts the real pointer on the spot as well, since a simulated click only sends events to a
    // widget and does not move the cursor.
    QCursor::setPos(window->mapToGlobal(spot));
    const auto clickAtTheSpot = [&] {
        // Asks the window what lies at the spot, as a real click would. The answer may be a child
        // of the button, so descendants are accepted.
        QWidget* under = window->childAt(spot);
        EXPECT_TRUE(under == send || send->isAncestorOf(under))
            << (under ? qPrintable(under->objectName()) : "");
        if (under)
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), spot));
    };

    clickAtTheSpot();
    ASSERT_TRUE(rurire::finishLayoutPasses());
    ASSERT_TRUE(state().lastError()) << "the failed send shows an error";
    ASSERT_TRUE(panel->isVisible());
    // The panel now takes up room above the page, and the same spot must still hit the same Send.
    clickAtTheSpot();

    // And when the panel goes again.
    state().setLastError(std::nullopt);
    ASSERT_TRUE(rurire::finishLayoutPasses());
    ASSERT_FALSE(panel->isVisible());
    clickAtTheSpot();
}

TEST_F(ShellFixture, FirstShowingStartsTheServerAfterItAndConnectsOnce)
{
    auto window = makeWindow();
    EXPECT_TRUE(recorder->calls.empty());
    auto* pairingTimer = window->findChild<QTimer*>(QStringLiteral("pairingTimer"));
    auto* statusTimer = window->findChild<QTimer*>(QStringLiteral("proToolsStatusTimer"));
    ASSERT_TRUE(pairingTimer && statusTimer);
    EXPECT_FALSE(pairingTimer->isActive());
    EXPECT_FALSE(statusTimer->isActive());
    EXPECT_EQ(pairingTimer->interval(), 1000);
    EXPECT_EQ(statusTimer->interval(), 5000);
    EXPECT_EQ(pairingTimer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(statusTimer->timerType(), Qt::PreciseTimer);

    // Read just before show(), on the clock that stamps the calls, so the delay measured below
    // cannot come out too short.
    const qint64 shownAtMs = recorder->clock.elapsed();
    window->show();
    // Posted: not inside the showing itself.
    EXPECT_TRUE(recorder->names().isEmpty());
    EXPECT_TRUE(pairingTimer->isActive());
    EXPECT_TRUE(statusTimer->isActive());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return recorder->count(QStringLiteral("startHTTPServer")) == 1; }, 1000));

    // Connects 0.8 s after the showing, never sooner; a loaded machine may only make it later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder->count(QStringLiteral("connect")) == 1; }, 5000));
    for (const RecordingServices::Call& call : recorder->calls) {
        if (call.name == QLatin1String("connect")) {
            // Ten milliseconds of slack under the 800: a window shown at 40 ms may connect at 830
            // ms at the earliest.
            EXPECT_GE(call.atMs - shownAtMs, 790);
        }
    }

    // Hidden and shown again, minimised and restored: nothing starts again.
    window->hide();
    window->show();
    window->showMinimized();
    window->showNormal();
    // Longer than the 0.8 s delay, so a second connect started by the showings above would have
    // arrived by now. Pairing ticks also come in meanwhile, and names() leaves them out.
    QTest::qWait(1000);
    EXPECT_EQ(recorder->names(), (QStringList{QStringLiteral("startHTTPServer"), QStringLiteral("connect")}));

    // The stops are checked with no wait in between: they must happen within close() itself, the
    // HTTP server before MIDI.
    window->close();
    EXPECT_EQ(recorder->names(),
        (QStringList{QStringLiteral("startHTTPServer"), QStringLiteral("connect"),
            QStringLiteral("stopHTTPServer"), QStringLiteral("stopMidiRurire")}));
    EXPECT_FALSE(pairingTimer->isActive());
    EXPECT_FALSE(statusTimer->isActive());
    EXPECT_TRUE(window->didStartRurireServices());
}

TEST_F(ShellFixture, TheTimersTickWhileShownAndStopOnClose)
{
    auto window = makeWindow();
    window->show();
    // Two ticks at an interval of one second, with 1.5 seconds to spare for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder->count(QStringLiteral("pairingTick")) >= 2; }, 3500));
    window->close();
    const int ticks = recorder->count(QStringLiteral("pairingTick"));
    // More than one interval, so a timer left running would have ticked at least once.
    QTest::qWait(1300);
    EXPECT_EQ(recorder->count(QStringLiteral("pairingTick")), ticks);
    // Called by hand after the close, and still passed on. The count is exactly 1 because the
    // window was open for less than the five seconds the status timer needs.
    window->statusTick();
    EXPECT_EQ(recorder->count(QStringLiteral("statusTick")), 1);
}

TEST_F(ShellFixture, TabsInOrderAndAPageBuiltAfreshOnReturn)
{
    auto window = makeWindow();
    window->show();
    auto* bar = window->findChild<RurireTabBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList names;
    QStringList titles;
    QStringList symbols;
    for (RurireMainTab tab : rurire::valuesOf(rurire::mainTabRows)) {
        names << bar->button(tab)->objectName();
        titles << bar->button(tab)->text();
        symbols << bar->button(tab)->symbol();
    }
    EXPECT_EQ(names.join(','), "tab.status,tab.songs,tab.commands,tab.settings,tab.help");
    EXPECT_EQ(titles,
        (QStringList{QStringLiteral("Status"), QStringLiteral("Songs"), QStringLiteral("Commands"),
            QStringLiteral("Settings"), QStringLiteral("Help")}));
    EXPECT_EQ(symbols,
        (QStringList{QStringLiteral("gauge"), QStringLiteral("music.note.list"),
            QStringLiteral("play.circle"), QStringLiteral("gearshape"),
            QStringLiteral("questionmark.circle")}));
    EXPECT_EQ(window->selectedTab(), RurireMainTab::status);
    EXPECT_TRUE(bar->button(RurireMainTab::status)->isSelected());

    QTest::mouseClick(bar->button(RurireMainTab::songs), Qt::LeftButton);
    EXPECT_EQ(window->selectedTab(), RurireMainTab::songs);
    // A QPointer turns null when its widget is destroyed, which is how the test learns that the
    // old page is really gone.
    QPointer<QWidget> songs = window->currentPage();
    // Pressing the selected tab keeps its page.
    QTest::mouseClick(bar->button(RurireMainTab::songs), Qt::LeftButton);
    QTest::qWait(0);
    EXPECT_EQ(window->currentPage(), songs.data());

    QTest::mouseClick(bar->button(RurireMainTab::status), Qt::LeftButton);
    QTest::mouseClick(bar->button(RurireMainTab::songs), Qt::LeftButton);
    QTest::qWait(0);
    // Runs deferred deletions now, so that a page given up with deleteLater() is destroyed before
    // the pointer is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(songs.isNull());
    EXPECT_NE(window->currentPage(), nullptr);
    EXPECT_TRUE(bar->button(RurireMainTab::songs)->isSelected());
    EXPECT_FALSE(bar->button(RurireMainTab::status)->isSelected());
    EXPECT_LE(bar->width(), RurireTabBar::maximumWidth);
}

TEST_F(ShellFixture, TheSettingsStackHoldsItsPanelsInOrder)
{
    auto window = makeWindow();
    window->selectTab(RurireMainTab::settings);
    QWidget* page = window->currentPage();
    ASSERT_EQ(page->objectName(), QStringLiteral("settings.stack"));
    QStringList order;
    // children() keeps the order in which children were added. The cast skips those that are not
    // widgets, such as the layout.
    for (QObject* child : page->children()) {
        if (auto* w = qobject_cast<QWidget*>(child))
            order << w->objectName();
    }
    const QWidget* grid = page->findChild<QWidget*>(QStringLiteral("settings.grid"));
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(order.size(), 4);
    EXPECT_EQ(order.first(), QStringLiteral("settings.grid"));
    EXPECT_EQ(grid->children().size(), 3); // the layout and the two panels side by side
}

TEST(WindowFrameTest, TooSmallFramesAreSizedAndCentredOnTheScreen)
{
    struct Case
    {
        QRectF frame;
        std::optional<QRectF> visible;
        std::optional<QRectF> expected;
    };
    // A frame is replaced when it is narrower than 700 or lower than 500; exactly 700 x 500 stays.
    // The expected sizes fit 72% of the visible area, at least 1100 x 720 and at most the area
    // itself. For 2560 x 1415 that is 1843.2 x 1018.8, centred at x = (2560 - 1843.2) / 2 = 358.4.
    // For 1440 x 875 the minimum wins, and y = 25 + (875 - 720) / 2 = 102.5. With no visible area
    // the result is 1100 x 720 at (130, 120).
    const Case cases[] = {
        {{0, 0, 690, 800}, QRectF(0, 25, 1440, 875), QRectF(170, 102.5, 1100, 720)},
        {{0, 0, 690, 800}, QRectF(0, 0, 1024, 700), QRectF(0, 0, 1024, 700)},
        {{0, 0, 100, 100}, QRectF(0, 0, 2560, 1415), QRectF(358.4, 198.1, 1843.2, 1018.8)},
        {{10, 10, 700, 500}, QRectF(0, 0, 1440, 875), std::nullopt},
        {{10, 10, 1200, 900}, QRectF(0, 0, 1440, 875), std::nullopt},
        {{0, 0, 699.5, 900}, QRectF(0, 25, 1440, 875), QRectF(170, 102.5, 1100, 720)},
        {{0, 0, 900, 499}, std::nullopt, QRectF(130, 120, 1100, 720)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.width());
        const std::optional<QRectF> result = WindowConfigurator::resizedFrame(c.frame, c.visible);
        // Must stop the test on a mismatch, because the block below reads the expected value
        // whenever there is a result.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_NEAR(result->x(), c.expected->x(), 1e-6);
            EXPECT_NEAR(result->y(), c.expected->y(), 1e-6);
            EXPECT_NEAR(result->width(), c.expected->width(), 1e-6);
            EXPECT_NEAR(result->height(), c.expected->height(), 1e-6);
        }
    }
}

TEST_F(ShellFixture, TheFrameIsSavedOnCloseAndRestoredNextTime)
{
    // Declared outside the block so that it outlives the first window and hands its saved frame to
    // the second.
    InMemorySettings frames;
    {
        auto window = makeWindow(&frames);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Above the window's minimum and the size at which frames are replaced, so neither can
        // alter it before it is saved.
        window->setGeometry(40, 50, 1000, 700);
        window->close();
    }
    ASSERT_TRUE(frames.data(WindowConfigurator::autosaveName()).has_value());
    auto window = makeWindow(&frames);
    // The second window is not shown: the saved frame has to be in place once it is constructed.
    EXPECT_EQ(window->size(), QSize(1000, 700));
    EXPECT_EQ(window->pos(), QPoint(40, 50));
}

TEST_F(ShellFixture, TheWindowNeverShrinksBelowItsMinimum)
{
    auto window = makeWindow();
    window->show();
    window->resize(800, 600);
    QTest::qWait(0);
    EXPECT_GE(window->centralWidget()->width(), 900);
    EXPECT_GE(window->centralWidget()->height(), 640);
}

TEST(CoordinatorServicesTest, TheWindowRunsTheRealServerAndThePairingTick)
{
    CoordinatorHarness harness;
    // Port 0 lets the system pick a free one, so the test cannot collide with a server already
    // running. The number is not known beforehand, which is why only the start of the status text
    // is compared. It has to be set before build().
    harness.httpPort = 0;
    harness.build();
    RurireState& state = harness.state();
    // Without services of its own the window works on the coordinator itself. It is declared after
    // the harness, so it is destroyed first.
    MainWindowView window(state, nullptr, nullptr);
    HeaderPanel* header = window.findChild<HeaderPanel*>();
    ASSERT_NE(header, nullptr);
    auto* pairingPill = header->findChild<StatusPill*>(QStringLiteral("header.pairingPill"));

    window.show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return state.httpServerStatus().startsWith(QLatin1String("Running on port ")); }, 3000));

    state.pairing().enablePairing();
    rurire::finishEventLoopPasses();
    EXPECT_TRUE(pairingPill->isVisible());
    window.pairingTick();
    // The harness clock stands still unless the test moves it, so the full five minutes are left
    // however long the steps above took.
    EXPECT_EQ(state.pairingExpiresAtText(), QStringLiteral("5:00"));
    // One second past the 300 that pairing lasts. The text and the pill are checked after the tick
    // that notices it.
    harness.now = harness.now.addSecs(301);
    window.pairingTick();
    rurire::finishEventLoopPasses();
    EXPECT_EQ(state.pairingExpiresAtText(), QStringLiteral("Not enabled"));
    EXPECT_FALSE(pairingPill->isVisible());

    window.close();
    // Read straight after close(), with no event loop pass: the server has to be stopped by the
    // time close() returns.
    EXPECT_EQ(state.httpServerStatus(), QStringLiteral("Stopped"));
    EXPECT_EQ(state.midiStatus(), MidiRunState::inactive);
}
