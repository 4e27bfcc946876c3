/*
 * Supplies a fixed library, a paired device and a clock, and puts a real main window into a series
 * of named states. The files are written first so that a coordinator built on them starts with
 * that data; playSong() then leaves a triggered song and an error behind, and show() brings up one
 * entry of scenes() at a time. The scenes share one state and one window, and what a scene changes
 * stays changed for those after it. Their order in the list therefore matters, and a few scenes
 * undo or build on an earlier one.
 */
#include "WindowScenes.h"

#include "Coordinator/RurireState.h"
#include "Model/PairedDeviceStore.h"
#include "Model/SongLibraryCacheStore.h"
#include "Model/TextRules.h"
#include "UI/Commands/GlobalMIDICommandsPanel.h"
#include "UI/Commands/MidiStepper.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Settings/ControlPanel.h"
#include "UI/Shell/MainWindowView.h"
#include "support/QuietWindowServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace WindowScenes {

namespace {

// A time on one fixed day in UTC, so that it means the same instant on every machine: at(21, 42)
// is 21:42 UTC on 5 January 2025.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2025, 1, 5), QTime(hour, minute), QTimeZone::utc());
}

// The note under the name the bridge itself gives it, so that no row names another note than it sends.
MidiTrigger note(quint8 number)
{
    return MidiTrigger{true, number, rurire::midiNoteName(number), 1, 127, 100};
}

// The scroll area of the page, told by its name from those inside it, such as the Songs list. Null
// if there is none, which callers check.
QScrollArea* scrollArea(MainWindowView& window)
{
    return window.findChild<QScrollArea*>(QStringLiteral("scroll"));
}

// Presses the button through its own click(), with no mouse event, so it need not be scrolled into
// view. An unknown name or a disabled button changes nothing.
void click(MainWindowView& window, const char* name)
{
    if (auto* button = window.findChild<QAbstractButton*>(QLatin1String(name)))
        button->click();
}

// Runs the event loop for about 60 ms in three rounds, since one layout pass can post the next.
void settleLayouts()
{
    for (int i = 0; i < 3; ++i)
        QTest::qWait(20);
}

// Scrolls the tab so that the widget's top sits just below the top of the visible area.
void scrollTo(MainWindowView& window, QWidget* widget)
{
    QScrollArea* scroll = scrollArea(window);
    if (!scroll || !widget)
        return;
    // The position is read from the geometry, so pending layouts have to be done first.
    settleLayouts();
    // A widget 500 px down the page puts the bar at 488, leaving 12 px above it. The bar clamps
    // the value to its range, so a widget near either end of the page lands as close as it can.
    // The widget must lie inside the scrolled page, as mapTo() needs an ancestor.
    scroll->verticalScrollBar()->setValue(widget->mapTo(scroll->widget(), QPoint(0, 0)).y() - 12);
}

// Opens the section under the named disclosure header; an open one stays open.
void expand(MainWindowView& window, const char* header)
{
    // Works only if the header is a direct child of its section; otherwise nothing opens.
    if (auto* found = window.findChild<QWidget*>(QLatin1String(header)))
        if (auto* section = qobject_cast<DisclosureSection*>(found->parentWidget()))
            section->setExpanded(true);
}

// Takes the state only to have the signature of a scene's step, so that it can also stand in the
// list by itself. Both sections open before the scroll, because they change the page's height.
void showOutputSetup(RurireState&, MainWindowView& window)
{
    expand(window, "control.advanced");
    expand(window, "control.scenes");
    scrollTo(window, window.findChild<ControlPanel*>());
}

// Gives the widget the focus as Tab does, with the page scrolled so that it shows.
void focusByKeyboard(MainWindowView& window, QWidget* widget)
{
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window. If the window does not become
    // active in time, the scene goes on without the focus.
    if (!widget || !QTest::qWaitForWindowActive(&window))
        return;
    // The reason tells the widget that the focus came from the keyboard and not from a click.
    widget->setFocus(Qt::TabFocusReason);
    if (QScrollArea* scroll = scrollArea(window)) {
        settleLayouts();
        scroll->ensureWidgetVisible(widget);
    }
}

} // namespace

// A new object on each call, owned by the caller.
std::unique_ptr<RurireWindowServices> noServices()
{
    return std::make_unique<QuietWindowServices>();
}

// Binds to port 0, which makes the system choose a free port, and keeps listening there so that
// nobody else can have it.
TakenPort::TakenPort()
{
    m_socket = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (m_socket >= 0) {
        // Switching off IPv6-only makes the one socket hold the port for IPv4 as well.
        int dualStack = 0;
        ::setsockopt(m_socket, IPPROTO_IPV6, IPV6_V6ONLY, &dualStack, sizeof dualStack);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        socklen_t length = sizeof address;
        // getsockname() overwrites the zero port in the address with the chosen one, in network
        // byte order. The port is stored only if all three calls succeed, and a failure here does
        // not lead to the IPv4 attempt below.
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_socket, 1) == 0
            && ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin6_port);
        return;
    }
    // A system without IPv6: the server listens on IPv4 alone, and so does this.
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_socket < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::listen(m_socket, 1) == 0
        && ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

// Closing the socket gives the port up, so the object must live as long as a scene may need the
// port to be taken.
TakenPort::~TakenPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

// One minute after the later of the paired device's two times.
QDateTime now()
{
    return at(21, 42);
}

// Twenty songs and two cues, with the optional parts given out by index so that rows with and
// without them stand side by side.
CachedSongLibrary library()
{
    CachedSongLibrary songs;
    songs.bandName = QStringLiteral("The Doruri Band");
    songs.syncedAt = at(15, 4);
    const char* titles[] = {"Opening Night", "Casino Lights", "Slow River", "Red Horizon", "Northern Song",
        "Last Train Home", "Glasshouse", "Stay Awhile", "Amber Skies", "Blue Hour", "Copper Moon",
        "Dancing Alone", "Echoes", "Fever Dream", "Golden Gate", "Harbour Lights", "Iron Heart", "Juniper",
        "Kingdom Come", "Lanterns"};
    int i = 0;
    for (const char* title : titles) {
        CachedSongTrigger song;
        // Ids count from 0 and memory locations from 1: "Casino Lights" is song-1 at location 2.
        // playSong() relies on that id.
        song.songId = QStringLiteral("song-%1").arg(i);
        song.title = QString::fromUtf8(title);
        song.memoryLocation = i + 1;
        // Every third song goes without a note: indexes 2, 5, 8, 11, 14 and 17. The others get 60
        // plus their index, up to 79 for the last, so no two songs share one.
        if (i % 3 != 2)
            song.midi = note(quint8(60 + i));
        // Indexes 0, 4, 8, 12 and 16 get an artist and a segue, with notes 90 to 106, clear of the
        // songs' own and within MIDI's 127. Index 8 has a segue note but no song note.
        if (i % 4 == 0) {
            song.artist = QStringLiteral("The Doruri Band");
            song.segue = CachedSongSegue{true, std::nullopt, note(quint8(90 + i)), 8, std::nullopt};
        }
        songs.songs.push_back(song);
        ++i;
    }
    // One cue with a note and one without.
    songs.cues = std::vector<CachedLibraryCue>{{QStringLiteral("cue-intro"), QStringLiteral("intro"),
                                                   QStringLiteral("Band Intro"), note(72), 12, std::nullopt},
        {QStringLiteral("cue-walk"), QStringLiteral("cue"), QStringLiteral("Walk-in"), std::nullopt,
            std::nullopt, std::nullopt}};
    return songs;
}

PairedDevice device()
{
    return {QStringLiteral("7C1D5E2A-3B4F-4A6E-9D8C-1F2E3D4C5B6A"), QStringLiteral("Stage iPhone"),
        QString(64, QLatin1Char('a')), at(14, 30), at(21, 41)};
}

// Has to run before the coordinator is built if that is to start with this data. The setlist's
// path is only handed to the store; no setlist is saved.
void writeFiles(const QString& folder)
{
    const QDir dir(folder);
    SongLibraryCacheStore(dir.filePath(QStringLiteral("song-library.json")),
        dir.filePath(QStringLiteral("latest-setlist.json")))
        .saveLibrary(library());
    PairedDeviceStore(folder).save({device()});
}

// The caller's settle runs whatever its coordinator needs until done() is true, and says whether
// it got there. Needs the library from writeFiles(), which holds song-1.
bool playSong(RurireState& state, const std::function<bool(const std::function<bool()>& done)>& settle)
{
    state.startMidiRurire();
    RurireSongTriggerRequest trigger;
    trigger.songId = QStringLiteral("song-1");
    bool triggered = false;
    // Any result ends the wait, a failed one too.
    state.commands().handleSongTriggerFromAPIAsync(
        trigger, [&](const RurireCommandResult&) { triggered = true; });
    if (!settle([&] { return triggered; }))
        return false;
    // Set once the trigger has finished, so that this is the error left standing.
    state.setLastError(QStringLiteral("Pro Tools is not running. Open a session and try again."));
    return true;
}

// The plain tabs come first, before any step has changed the state. Keep new scenes that alter it
// near the end, or have them put it back.
std::vector<Scene> scenes()
{
    std::vector<Scene> list;
    for (const QSize size : {defaultSize, minimumSize}) {
        for (RurireMainTab tab : rurire::valuesOf(rurire::mainTabRows)) {
            list.push_back(
                {(size == defaultSize ? QString() : QStringLiteral("minimum-")) + rurire::rawValueOf(tab),
                    tab, size});
        }
    }
    list.push_back({QStringLiteral("songs-needs-midi"), RurireMainTab::songs, defaultSize,
        [](RurireState&, MainWindowView& window) {
            // The filter stays on after this scene, which is why the next one goes back to all
            // songs.
            click(window, "songs.filter.missingMIDI");
            scrollTo(window, window.findChild<QWidget*>(QStringLiteral("songs.filter")));
        }});
    // The list walked by keyboard: the focus ring on the first song's "Song MIDI".
    list.push_back({QStringLiteral("songs-keyboard"), RurireMainTab::songs, defaultSize,
        [](RurireState&, MainWindowView& window) {
            click(window, "songs.filter.all");
            scrollTo(window, window.findChild<QWidget*>(QStringLiteral("songs.filter")));
            window.activateWindow();
            auto* list = window.findChild<QWidget*>(QStringLiteral("songs.list"));
            if (QTest::qWaitForWindowActive(&window) && list) {
                list->setFocus(Qt::TabFocusReason);
                for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Left})
                    QTest::keyClick(list, key);
            }
        }});
    // The keyboard's focus ring on a button, around the switch's red track and on a stepper.
    list.push_back({QStringLiteral("settings-keyboard-button"), RurireMainTab::settings, defaultSize,
        [](RurireState& state, MainWindowView& window) {
            showOutputSetup(state, window);
            focusByKeyboard(window, window.findChild<QWidget*>(QStringLiteral("control.cueAndPlay")));
        }});
    list.push_back({QStringLiteral("settings-keyboard-switch"), RurireMainTab::settings, defaultSize,
        [](RurireState& state, MainWindowView& window) {
            showOutputSetup(state, window);
            focusByKeyboard(
                window, window.findChild<QWidget*>(QStringLiteral("control.proTools.arm.switch")));
        }});
    list.push_back({QStringLiteral("commands-keyboard-stepper"), RurireMainTab::commands, defaultSize,
        [](RurireState&, MainWindowView& window) {
            auto* play = window.findChild<GlobalMIDICommandRow*>(QStringLiteral("commands.row.play"));
            if (!play)
                return;
            play->setOpen(true);
            scrollTo(window, play);
            // Taken after the row is open. Without steppers a null goes on, which
            // focusByKeyboard() accepts.
            const QList<MidiStepper*> steppers = play->findChildren<MidiStepper*>();
            focusByKeyboard(window, steppers.isEmpty() ? nullptr : steppers.last());
        }});
    list.push_back({QStringLiteral("commands-editor"), RurireMainTab::commands, defaultSize,
        [](RurireState&, MainWindowView& window) {
            // The row may still be open from the scene before; setting it again lets this one work
            // alone.
            if (auto* play = window.findChild<GlobalMIDICommandRow*>(QStringLiteral("commands.row.play")))
                play->setOpen(true);
            scrollTo(window, window.findChild<GlobalMIDICommandRow*>(QStringLiteral("commands.row.play")));
        }});
    list.push_back(
        {QStringLiteral("settings-output-setup"), RurireMainTab::settings, defaultSize, showOutputSetup});
    list.push_back({QStringLiteral("settings-output-setup-midi"), RurireMainTab::settings, defaultSize,
        [](RurireState& state, MainWindowView& window) {
            showOutputSetup(state, window);
            // Moves on from the top of the panel, where showOutputSetup() left the page, to its
            // MIDI part.
            scrollTo(window, window.findChild<QWidget*>(QStringLiteral("control.midi")));
        }});
    // Pairing stays on for the later Settings scenes.
    list.push_back({QStringLiteral("settings-pairing"), RurireMainTab::settings, defaultSize,
        [](RurireState& state, MainWindowView&) { state.pairing().enablePairing(); }});
    list.push_back({QStringLiteral("settings-log"), RurireMainTab::settings, defaultSize,
        [](RurireState&, MainWindowView& window) {
            expand(window, "details.toggle");
            QTest::qWait(400); // the log's scroll to its newest line
            if (QScrollArea* scroll = scrollArea(window)) {
                settleLayouts();
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            }
        }});
    // An error comes in while the page shows the end of the log: the panel appears above, the log stays.
    list.push_back({QStringLiteral("settings-log-new-error"), RurireMainTab::settings, defaultSize,
        [](RurireState& state, MainWindowView& window) {
            // Copied before it is cleared, so that the same error can come back once the page is
            // at its end.
            const std::optional<QString> error = state.lastError();
            state.setLastError(std::nullopt);
            expand(window, "details.toggle");
            if (QScrollArea* scroll = scrollArea(window)) {
                settleLayouts();
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            }
            // Only now, with the page scrolled down, does the error return and push its panel in.
            state.setLastError(error);
            settleLayouts();
        }});
    // Neither change is undone, so the scenes after this one are disarmed and without outputs too.
    auto disarmWithoutOutputs = [](RurireState& state, MainWindowView&) {
        state.setIsArmed(false);
        state.setOutputSettings({.proToolsEnabled = false, .midiEnabled = false});
    };
    list.push_back({QStringLiteral("status-disarmed-no-outputs"), RurireMainTab::status, defaultSize,
        disarmWithoutOutputs});
    // Only scrolls: the disarmed state comes from the scene just before, so the two must stay in
    // this order.
    list.push_back({QStringLiteral("settings-disarmed-no-outputs"), RurireMainTab::settings, defaultSize,
        [](RurireState&, MainWindowView& window) { scrollTo(window, window.findChild<ControlPanel*>()); }});
    // Fails to start as intended only if the state's server port is one that a TakenPort holds.
    list.push_back({QStringLiteral("status-port-in-use"), RurireMainTab::status, defaultSize,
        [](RurireState& state, MainWindowView&) { state.serverHost().startHTTPServer(); }, true});
    return list;
}

// The size is passed apart from the scene's own, so that one scene can be shown at several sizes.
void show(const Scene& scene, RurireState& state, MainWindowView& window, QSize size)
{
    // A scene that wants the keyboard focus somewhere puts it there itself.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // Size, tab and scroll position are set before the scene's step, which measures positions on
    // the laid-out page.
    window.resize(size);
    window.selectTab(scene.tab);
    if (QScrollArea* scroll = scrollArea(window))
        scroll->verticalScrollBar()->setValue(0);
    settleLayouts();
    // Plain tabs have no step.
    if (scene.apply)
        scene.apply(state, window);
    QTest::qWait(250); // past the tab highlight's ease
}

} // namespace WindowScenes
