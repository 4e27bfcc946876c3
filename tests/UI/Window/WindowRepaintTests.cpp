// The window under a phone's steady polling and triggering: the real main window over the real coordinator
// and server, answering over sockets, repaints only what shows a new value. Every widget's own look (drawn
// without its children) is taken before and after a run of requests; a counting event filter records the
// pixels each paint event covered in between, and no pixel may be painted outside a widget whose look or
// place changed.

#include "Networking/RurireServer.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Settings/AdvancedDetailsPanel.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Shell/RurireWindowServices.h"
#include "support/CoordinatorFixture.h"
#include "support/RemoteBridge.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace {

// What a widget showed at one moment: its own pixels and where it sat in the window; for a scroll bar also
// the range it stands for, which can change while its handle looks the same.
struct Look
{
    QPointer<QWidget> widget;
    QImage pixels;
    QRect place;
    std::array<int, 3> range = {};

    bool operator==(const Look& other) const
    {
        return place == other.place && range == other.range && pixels == other.pixels;
    }
};

std::vector<Look> looksOf(QWidget& window)
{
    std::vector<Look> looks;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->visibleRegion().isEmpty())
            continue;
        const qreal ratio = widget->devicePixelRatioF();
        QImage pixels(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        pixels.setDevicePixelRatio(ratio);
        pixels.fill(Qt::transparent);
        widget->render(&pixels, QPoint(), QRegion(widget->rect()), QWidget::RenderFlags());
        Look look{widget, pixels, QRect(widget->mapTo(&window, QPoint()), widget->size())};
        if (auto* slider = qobject_cast<QAbstractSlider*>(widget))
            look.range = {slider->minimum(), slider->maximum(), slider->value()};
        looks.push_back(look);
    }
    return looks;
}

// Records, for every widget of one window, how often it was painted and which pixels that covered.
class PaintRecorder final : public QObject
{
public:
    struct Painted
    {
        QPointer<QWidget> widget;
        int count = 0;
        QRegion region; // window coordinates
    };

    explicit PaintRecorder(QWidget& window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == &m_window) {
                Painted& painted = m_painted[widget];
                painted.widget = widget;
                ++painted.count;
                painted.region += static_cast<QPaintEvent*>(event)->region().translated(
                    widget->mapTo(&m_window, QPoint()));
            }
        }
        return false;
    }

    const std::map<QWidget*, Painted>& painted() const { return m_painted; }

private:
    QWidget& m_window;
    std::map<QWidget*, Painted> m_painted;
};

QString describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) {
            name += QStringLiteral(" in ") + w->objectName();
            break;
        }
    }
    return name;
}

class WindowRepaintTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        httpPort = 0;
        useWorkerThread = true;
        storeSwitches(proToolsEnabled, true);
        build();
        window = std::make_unique<MainWindowView>(state(), nullptr, nullptr);
        // Tall enough that the Settings tab shows every panel, the open log included, without scrolling: a
        // widget below the window's edge is never painted, so a change there would show only later.
        window->resize(1100, 2900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Only the requests change what the window shows: the five-second status refresh, which may rightly
        // clear an error a trigger left, stays out of the measurement on a machine slow enough to reach it.
        auto* statusTimer = window->findChild<QTimer*>(QStringLiteral("proToolsStatusTimer"));
        ASSERT_TRUE(statusTimer);
        statusTimer->stop();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return state().httpServerStatus().startsWith(QLatin1String("Running")); }, 5000))
            << state().httpServerStatus().toStdString();
        port = state().rurireServer()->port();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().midiStatus() == MidiRunState::active; }, 5000));
        const std::optional<QByteArray> paired = rurire::pairOverHTTP(*this, port);
        ASSERT_TRUE(paired);
        token = *paired;
        state().pairing().disablePairing();
        const HTTPReply synced = exchange(port,
            rurire::phoneRequest("POST", "/api/song-library-sync",
                R"j({"songs":[{"songId":"s1","title":"Intro","memoryLocation":3,)j"
                R"j("midi":{"enabled":true,"note":60,"channel":2,"velocity":100,"durationMs":20}},)j"
                R"j({"songId":"s2","title":"Closer","memoryLocation":4}]})j",
                token));
        ASSERT_EQ(synced.status, 200) << synced.body.constData();
    }

    void TearDown() override { window.reset(); }

    void health() { exchange(port, requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health"))); }
    // A trigger a second after the last one, so the phone's last-seen time moves on each time.
    void trigger()
    {
        now = now.addSecs(1);
        exchange(port,
            rurire::phoneRequest("POST", "/api/midi-note-trigger",
                R"({"note":60,"channel":1,"velocity":100,"durationMs":100,"label":"Stage"})", token));
        midiScheduler->advance(100);
    }

    // Lets the window finish whatever the last requests started (a scroll, a relayout, a tab's ease).
    static void settle() { QTest::qWait(600); }

    // 200 requests of one kind; every pixel painted meanwhile must lie inside a widget whose own look or
    // place changed. The kinds run apart, since a field one kind writes and the other writes back changes
    // twice and still ends as it began.
    void expectOnlyChangedWidgetsRepaint(const char* what)
    {
        SCOPED_TRACE(what);
        expectOnlyChangedWidgetsRepaint("health requests", [this] { health(); });
        expectOnlyChangedWidgetsRepaint("triggers", [this] { trigger(); });
    }

    template <typename Request> void expectOnlyChangedWidgetsRepaint(const char* what, Request request)
    {
        SCOPED_TRACE(what);
        // One first: whatever the first request of its kind changes may repaint.
        request();
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus(); // no caret blinking in a field, no focus ring fading
        settle();
        const std::vector<Look> before = looksOf(*window);
        std::map<QWidget*, Painted> painted;
        {
            PaintRecorder recorder(*window);
            for (int i = 0; i < 200; ++i)
                request();
            settle();
            painted = recorder.painted();
        }
        const std::vector<Look> after = looksOf(*window);

        QRegion changed;
        std::map<QWidget*, const Look*> earlier;
        for (const Look& look : before)
            earlier[look.widget.data()] = &look;
        for (const Look& look : after) {
            const auto found = earlier.find(look.widget.data());
            if (found == earlier.end()) {
                changed += look.place;
                continue;
            }
            const Look& old = *found->second;
            if (!(old == look))
                changed += QRegion(old.place) + look.place;
        }
        for (const Look& look : before) {
            if (!look.widget || !look.widget->isVisible())
                changed += look.place;
        }
        for (const auto& [widget, record] : painted) {
            if (!record.widget)
                continue;
            const QRegion stray = record.region - changed;
            EXPECT_TRUE(stray.isEmpty())
                << describe(record.widget).toStdString() << " painted " << record.count
                << " times, outside anything that changed at (" << stray.boundingRect().x() << ", "
                << stray.boundingRect().y() << ") " << stray.boundingRect().width() << " x "
                << stray.boundingRect().height();
        }
    }

    using Painted = PaintRecorder::Painted;

    void openSettingsWithTheLog()
    {
        window->selectTab(RurireMainTab::settings);
        auto* details = window->findChild<AdvancedDetailsPanel*>();
        ASSERT_TRUE(details);
        details->disclosure()->setExpanded(true);
        settle();
        auto* log = window->findChild<QWidget*>(QStringLiteral("details.log"));
        ASSERT_TRUE(log);
        ASSERT_TRUE(window->rect().contains(QRect(log->mapTo(window.get(), QPoint()), log->size())))
            << "the open log lies below the window's edge";
    }

    // The Songs tab, then the Settings tab with the log open, each under both kinds of request.
    void expectOnlyChangedWidgetsRepaintOnBothTabs()
    {
        window->selectTab(RurireMainTab::songs);
        expectOnlyChangedWidgetsRepaint("Songs tab");
        openSettingsWithTheLog();
        expectOnlyChangedWidgetsRepaint("Settings tab with the log open");
    }

    void makeTheMidiSourceUnableToStart()
    {
        state().stopMidiRurire();
        midiBackend->sourceFailure = QStringLiteral("no sequencer");
        health(); // tries to start the source, and fails
        ASSERT_NE(state().midiStatus(), MidiRunState::active);
    }

    bool proToolsEnabled = true; // each health request then refreshes the Pro Tools status too
    std::unique_ptr<MainWindowView> window;
    quint16 port = 0;
    QByteArray token;
};

class WindowRepaintWithoutProToolsTest : public WindowRepaintTest
{
protected:
    WindowRepaintWithoutProToolsTest() { proToolsEnabled = false; }
};

} // namespace

TEST_F(WindowRepaintTest, PollingAndTriggersRepaintOnlyWhatChangedWithTheMidiSourceRunning)
{
    expectOnlyChangedWidgetsRepaintOnBothTabs();
}

TEST_F(
    WindowRepaintWithoutProToolsTest, PollingAndTriggersRepaintOnlyWhatChangedWithTheMidiSourceUnableToStart)
{
    makeTheMidiSourceUnableToStart();
    expectOnlyChangedWidgetsRepaintOnBothTabs();
}

// With Pro Tools on, each health request's status refresh writes "None" over the failed start's error a
// moment later: the views must see neither.
TEST_F(WindowRepaintTest, PollingAndTriggersRepaintOnlyWhatChangedWithTheMidiSourceUnableToStart)
{
    makeTheMidiSourceUnableToStart();
    expectOnlyChangedWidgetsRepaintOnBothTabs();
}
