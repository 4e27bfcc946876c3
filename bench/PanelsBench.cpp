// Timings of the window's panels on the offscreen platform: each figure is printed beside its target.

#include "Model/SongLibraryCacheStore.h"
#include "Networking/LocalIPAddress.h"
#include "ProTools/AvidProToolsClient.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Kit/TaviThemeInstaller.h"
#include "UI/Settings/AdvancedDetailsPanel.h"
#include "UI/Settings/LogStream.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Songs/ProgramListModel.h"
#include "UI/Songs/ProgramRowDelegate.h"
#include "UI/Songs/SongsTabView.h"
#include "support/CoordinatorFixture.h"
#include "support/FakeScriptingServer.h"
#include "support/QuietWindowServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <time.h>
#include <vector>

namespace {

// The median of `runs` timings of `step`, in milliseconds; `prepare` runs untimed before each.
double medianMilliseconds(int runs, const std::function<void()>& prepare, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double milliseconds, double target)
{
    std::printf("%-58s %9.3f ms   (target <= %g ms)%s\n", what, milliseconds, target,
        milliseconds <= target ? "" : "   OVER TARGET");
}

// A figure the issue sets no number for.
void report(const char* what, double milliseconds)
{
    std::printf("%-58s %9.3f ms   (no set target)\n", what, milliseconds);
}

// Clicks the first ready song's send button again and again and times each click from the press to the
// note-on reaching the recording backend; the note-off goes out before the next click.
void benchRowSend(CoordinatorHarness& harness, SongsTabView& view)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> noteOnAt;
    harness.midiBackend->onSend = [&](const MidiMessage& message) {
        if (!noteOnAt && (message[0] & 0xF0) == 0x90)
            noteOnAt = Clock::now();
    };
    QModelIndex index;
    for (int row = 0; row < view.proxy().rowCount() && !index.isValid(); ++row) {
        const QModelIndex candidate = view.proxy().index(row, 0);
        const ProgramRowData data = view.delegate().rowData(candidate);
        if (!data.isCue && data.ready)
            index = candidate;
    }
    QListView* list = view.listView();
    list->scrollTo(index);
    QCoreApplication::processEvents();
    const QPoint button = view.delegate()
                              .layoutRow(list->visualRect(index), view.delegate().rowData(index))
                              .rectOf(ProgramRowElement::sendPrimary)
                              .center();

    std::vector<double> times;
    for (int i = 0; i < 220; ++i) {
        noteOnAt.reset();
        const Clock::time_point pressed = Clock::now();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button);
        if (!noteOnAt) {
            std::printf("The row's send reached no note-on: %s\n",
                qPrintable(rurire::lastErrorText(harness.state().lastError())));
            return;
        }
        if (i >= 20) // the first clicks warm up
            times.push_back(std::chrono::duration<double, std::milli>(*noteOnAt - pressed).count());
        QCoreApplication::processEvents();
        harness.midiScheduler->advance(1'000);
    }
    harness.midiBackend->onSend = nullptr;
    std::sort(times.begin(), times.end());
    report("Test send from a Songs-tab row to the note-on, median", times[times.size() / 2]);
    report("Test send from a Songs-tab row to the note-on, p99", times[times.size() * 99 / 100]);
}

void benchLog()
{
    RurireLogger logger;
    for (std::size_t i = 0; i < RurireLogger::maxEntries; ++i) {
        if (i % 20 == 0)
            logger.warning(QStringLiteral("Entry %1 with a second line\nthat continues here.").arg(i));
        else
            logger.info(QStringLiteral("[PTSL] GetTransportState answered in %1 ms for request %2")
                            .arg(i % 7)
                            .arg(i));
    }
    std::unique_ptr<LogStream> stream;
    const double open = medianMilliseconds(
        5, [&] { stream.reset(); },
        [&] {
            stream = std::make_unique<LogStream>(logger);
            stream->resize(860, 340);
            stream->show();
            QCoreApplication::processEvents();
        });
    report("Open the log with 50,000 entries", open, 100);

    int counter = 0;
    const double append = medianMilliseconds(
        201, [] {},
        [&] {
            logger.info(QStringLiteral("Appended while shown %1").arg(++counter));
            QCoreApplication::processEvents();
        });
    report("Append one entry while the log is shown", append, 1);
}

double mainThreadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop for `milliseconds`, asleep while no event comes (QTest::qWait wakes every 10 ms).
void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The main thread's CPU time per log line, one line every 50 ms as a phone's triggers come, on the Settings
// tab of the whole window: with the details open and the page scrolled to its end, so that the log shows;
// scrolled to its top, so that the log lies out of view; and with the details closed, where no view follows
// the log. The three run in turns; each figure is the median of five turns.
void benchLogInTheWindow()
{
    CoordinatorHarness harness;
    harness.storeSwitches(false, true);
    harness.build();
    RurireLogger& logger = harness.state().logger();
    for (int i = 0; i < 2000; ++i)
        logger.info(QStringLiteral("[PTSL] GetTransportState answered in %1 ms").arg(i % 7));
    MainWindowView window(harness.state(), std::make_unique<QuietWindowServices>(), nullptr);
    window.resize(1100, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    window.selectTab(RurireMainTab::settings);
    auto* details = window.findChild<AdvancedDetailsPanel*>();
    auto* page = window.findChild<QScrollArea*>(QStringLiteral("scroll"));
    if (!details || !page)
        return;

    enum class Log { shown, outOfView, closed };
    constexpr int linesPerTurn = 40;
    int counter = 0;
    auto perLine = [&](Log log) {
        details->disclosure()->setExpanded(log != Log::closed);
        runEventLoop(300);
        QScrollBar* bar = page->verticalScrollBar();
        bar->setValue(log == Log::shown ? bar->maximum() : 0);
        runEventLoop(600);
        const double start = mainThreadCpuMilliseconds();
        for (int i = 0; i < linesPerTurn; ++i) {
            logger.info(
                QStringLiteral("MIDI note trigger sent: Stage, C3 / 60 on channel 1 (%1)").arg(++counter));
            runEventLoop(50);
        }
        runEventLoop(400); // the last scroll's frames
        return (mainThreadCpuMilliseconds() - start) / linesPerTurn;
    };
    std::vector<double> shown;
    std::vector<double> outOfView;
    std::vector<double> closed;
    for (int turn = 0; turn < 5; ++turn) {
        shown.push_back(perLine(Log::shown));
        outOfView.push_back(perLine(Log::outOfView));
        closed.push_back(perLine(Log::closed));
    }
    report("Main-thread CPU per log line, the log shown", median(shown));
    report("Main-thread CPU per log line, the log out of view", median(outOfView));
    report("Main-thread CPU per log line, the details closed", median(closed));
}

MidiTrigger benchTrigger(qint64 note)
{
    MidiTrigger trigger;
    trigger.enabled = note % 5 != 0;
    trigger.note = note % 128;
    trigger.channel = 1;
    trigger.velocity = 100;
    return trigger;
}

// 2,000 songs (three in ten with a segue) and 200 cues.
CachedSongLibrary benchLibrary()
{
    CachedSongLibrary library;
    const QStringList words
        = {"Love", "Night", "River", "Fire", "Stone", "Glass", "Summer", "Ghost", "Heart", "Road"};
    for (int i = 0; i < 2000; ++i) {
        CachedSongTrigger song;
        song.songId = QStringLiteral("song-") + QString::number(i);
        song.title = words[i % 10] + u' ' + words[(i / 10) % 10] + u' ' + QString::number(i);
        song.artist = QStringLiteral("Band ") + QString::number(i % 37);
        song.midi = benchTrigger(i);
        if (i % 10 < 3) {
            CachedSongSegue segue;
            segue.enabled = true;
            segue.midi = benchTrigger(i + 1);
            song.segue = segue;
        }
        library.songs.push_back(song);
    }
    std::vector<CachedLibraryCue> cues;
    for (int i = 0; i < 200; ++i) {
        CachedLibraryCue cue;
        cue.cueId = QStringLiteral("cue-") + QString::number(i);
        cue.title = QStringLiteral("Cue ") + words[i % 10] + u' ' + QString::number(i);
        cue.cueType = i % 4 == 0 ? QStringLiteral("intro") : QStringLiteral("cue");
        cue.midi = benchTrigger(i);
        cues.push_back(cue);
    }
    library.cues = cues;
    library.syncedAt = QDateTime::currentDateTimeUtc();
    return library;
}

void benchSongs()
{
    CoordinatorHarness harness;
    SongLibraryCacheStore(harness.dataPath("song-library.json"), harness.dataPath("latest-setlist.json"))
        .saveLibrary(benchLibrary());
    harness.storeSwitches(false, true);
    harness.build();
    std::unique_ptr<SongsTabView> view;
    const double build = medianMilliseconds(
        5, [&] { view.reset(); },
        [&] {
            view = std::make_unique<SongsTabView>(harness.state());
            view->resize(900, 1400);
            view->show();
            QCoreApplication::processEvents();
        });
    report("Build the Songs tab with 2,000 songs and 200 cues", build, 100);
    benchRowSend(harness, *view);

    auto* search = view->findChild<QLineEdit*>(QStringLiteral("songs.search"));
    const QString letters = QStringLiteral("lovenightriver");
    int next = 0;
    const double keystroke = medianMilliseconds(
        41,
        [&] {
            if (next % letters.size() == 0)
                search->clear();
        },
        [&] {
            QTest::keyClick(search, letters[next++ % letters.size()].toLatin1());
            QCoreApplication::processEvents();
        });
    report("One search keystroke to the filtered list shown", keystroke, 10);
}

// Stands for the server thread: every millisecond it posts a call to the main thread, as a request is
// posted, and keeps the longest any call waited until the main thread ran it.
class MainThreadProbe
{
public:
    MainThreadProbe()
        : m_thread([this] {
            while (!m_stop) {
                const Clock::time_point posted = Clock::now();
                QMetaObject::invokeMethod(
                    qApp,
                    [this, posted] {
                        const qint64 waited
                            = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted)
                                  .count();
                        m_longest = std::max(m_longest, waited);
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~MainThreadProbe()
    {
        m_stop = true;
        m_thread.join();
        QCoreApplication::processEvents(); // the calls still waiting run now, with no one left to read them
    }

    // The longest wait since the last call, in milliseconds; runs what is waiting first.
    double takeLongest()
    {
        QCoreApplication::processEvents();
        const double longest = double(m_longest) / 1000;
        m_longest = 0;
        return longest;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> m_stop = false;
    qint64 m_longest = 0; // microseconds; main thread only
    std::thread m_thread;
};

// Shows the window at the benchmarks' size and lets it settle; false (and said) when it never shows.
bool showSettled(MainWindowView& window)
{
    window.resize(1100, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::printf("The window was never shown.\n");
        return false;
    }
    runEventLoop(200);
    return true;
}

// A freshly shown window, its tabs clicked through in order three times: each switch builds its page, lays
// it out and paints it while a request waits. The first round holds each page's first building in this
// process, so this runs before anything else has built a panel.
void benchTabSwitches()
{
    CoordinatorHarness harness;
    harness.httpPort = 0;
    SongLibraryCacheStore(harness.dataPath("song-library.json"), harness.dataPath("latest-setlist.json"))
        .saveLibrary(benchLibrary());
    harness.storeSwitches(true, true);
    harness.build();
    MainWindowView window(harness.state(), std::make_unique<QuietWindowServices>(), nullptr);
    if (!showSettled(window))
        return;
    double longest = 0;
    {
        MainThreadProbe probe;
        runEventLoop(50);
        probe.takeLongest();
        const auto tabs = rurire::valuesOf(rurire::mainTabRows);
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < tabs.size(); ++i) {
                const RurireMainTab tab = tabs[(i + 1) % tabs.size()]; // the window opens on the first
                auto* button = window.findChild<QWidget*>(QStringLiteral("tab.") + rurire::rawValueOf(tab));
                QTest::mouseClick(button, Qt::LeftButton);
                // Long enough for the page's layout, its paint and the tab's 0.16 s ease.
                runEventLoop(250);
                longest = std::max(longest, probe.takeLongest());
            }
        }
    }
    report("Longest main-thread block of a tab switch, first visits in", longest, 16);
}

// The window on its Status tab while the bridge connects to a scripting service that names its session with
// 3.5 MB: the client cuts the name on the Pro Tools thread, and the Pro Tools tile shows what arrives while a
// request waits on the main thread.
void benchOutsizedSessionName()
{
    FakeScriptingServer service;
    if (!service.start()) {
        std::printf("The fake scripting service did not start.\n");
        return;
    }
    service.setSessionName(QString(3'500'000, u'n'));
    CoordinatorHarness harness;
    harness.httpPort = 0;
    AvidProToolsClient::Configuration configuration;
    configuration.port = service.port();
    // The client's lines go to the coordinator's log on the main thread, as in the program.
    harness.otherClient
        = std::make_shared<AvidProToolsClient>(configuration, [&harness](const QString& line) {
              QMetaObject::invokeMethod(
                  qApp, [&harness, line] { harness.state().logger().info(line); }, Qt::QueuedConnection);
          });
    harness.useWorkerThread = true;
    harness.storeSwitches(true, false);
    harness.build();
    MainWindowView window(harness.state(), std::make_unique<QuietWindowServices>(), nullptr);
    if (!showSettled(window))
        return;
    MainThreadProbe probe;
    runEventLoop(50);
    probe.takeLongest();
    harness.state().connect();
    const QString before = harness.state().currentSessionName();
    QElapsedTimer waited;
    waited.start();
    while (harness.state().currentSessionName() == before && waited.elapsed() < 10000)
        runEventLoop(20);
    runEventLoop(250); // the tile's layout and paint
    report("Longest main-thread block as a 3.5 MB session name arrives", probe.takeLongest(), 16);
}

// The lookup that enabling pairing, each pair reply and the shown pairing panel (every 3 s) make on the main
// thread.
void benchAddressLookup()
{
    report("Look up the local address, median",
        medianMilliseconds(
            201, [] {}, [] { LocalIPAddress::current(); }),
        16);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TaviTheme::install(application);
    benchTabSwitches(); // first: its first visits must be the process's first
    benchSongs();
    benchLog();
    benchLogInTheWindow();
    benchOutsizedSessionName();
    benchAddressLookup();
    return 0;
}
