// Renders the main window once per tab, in a fixed state (a cached library, a paired device, a last trigger,
// one error), to PNG files, for people to look at. Runs on whatever Qt platform it is given (Xvfb or
// offscreen).

#include "Coordinator/ProToolsExecutor.h"
#include "Coordinator/RurireSettings.h"
#include "Coordinator/RurireState.h"
#include "MIDI/MidiRurireManager.h"
#include "MIDI/MidiScheduler.h"
#include "Model/GlobalMidiCommandStore.h"
#include "Model/PairedDeviceStore.h"
#include "Model/SongLibraryCacheStore.h"
#include "Model/TextRules.h"
#include "ProTools/StubProToolsClient.h"
#include "RemoteAPI/RurireRoutes.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Panels/AdvancedDetailsPanel.h"
#include "UI/Panels/DisclosureSection.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Shell/RurireWindowServices.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstdio>

namespace {

// The pictures show the window only: nothing is started.
class NoServices final : public RurireWindowServices
{
    void startHTTPServer() override { }
    void connect() override { }
    void stopHTTPServer() override { }
    void stopMidiRurire() override { }
    void pairingTick() override { }
    void statusTick() override { }
};

// The MIDI source of the pictures: it opens and sends without any MIDI system, and the notes go nowhere.
class SilentMidiBackend final : public MidiBackend
{
    Handle createClient(const QString&) override { return ++m_last; }
    Handle createSource(Handle, const QString&) override { return ++m_last; }
    void send(Handle, const MidiMessage&) override { }
    void disposeSource(Handle) override { }
    void disposeClient(Handle) override { }

    Handle m_last = 0;
};

QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2025, 1, 5), QTime(hour, minute), QTimeZone::utc());
}

// The note under the name the bridge itself gives it, so that no row names another note than it sends.
MidiTrigger note(quint8 number)
{
    return MidiTrigger{true, number, rurire::midiNoteName(number), 1, 127, 100};
}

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
        song.songId = QStringLiteral("song-%1").arg(i);
        song.title = QString::fromUtf8(title);
        song.memoryLocation = i + 1;
        if (i % 3 != 2)
            song.midi = note(quint8(60 + i));
        if (i % 4 == 0) {
            song.artist = QStringLiteral("The Doruri Band");
            song.segue = CachedSongSegue{true, std::nullopt, note(quint8(90 + i)), 8, std::nullopt};
        }
        songs.songs.push_back(song);
        ++i;
    }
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("TZ", "UTC");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TaviTheme::install(application);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(output);

    QTemporaryDir data;
    SongLibraryCacheStore(data.filePath(QStringLiteral("song-library.json")),
        data.filePath(QStringLiteral("latest-setlist.json")))
        .saveLibrary(library());
    PairedDeviceStore(data.path()).save({device()});

    RurireStateDependencies dependencies;
    dependencies.requestHandler = &RurireRoutes::route;
    dependencies.proToolsClient = std::make_shared<StubProToolsClient>();
    dependencies.pairedDeviceStore = std::make_unique<PairedDeviceStore>(data.path());
    dependencies.midiRurireManager = std::make_unique<MidiRurireManager>(
        std::make_shared<SilentMidiBackend>(), std::make_shared<PreciseTimerMidiScheduler>());
    dependencies.songLibraryCacheStore
        = std::make_unique<SongLibraryCacheStore>(data.filePath(QStringLiteral("song-library.json")),
            data.filePath(QStringLiteral("latest-setlist.json")));
    dependencies.globalMidiCommandStore = std::make_unique<GlobalMidiCommandStore>(
        data.filePath(QStringLiteral("global-midi-commands.json")));
    dependencies.localIPAddressProvider = [] { return std::optional<QString>(QStringLiteral("192.0.2.10")); };
    dependencies.settings
        = std::make_unique<QSettingsRurireSettings>(data.filePath(QStringLiteral("settings.ini")));
    // The pictures' own clock, so the last trigger and the pairing countdown read the same on every run.
    dependencies.clock = [] { return at(21, 42); };
    RurireState state(std::move(dependencies));

    // A song played from the phone: the stub cues Pro Tools and the silent source takes the note.
    state.startMidiRurire();
    RurireSongTriggerRequest trigger;
    trigger.songId = QStringLiteral("song-1");
    bool triggered = false;
    state.handleSongTriggerFromAPIAsync(trigger, [&](const RurireCommandResult&) { triggered = true; });
    if (!QTest::qWaitFor([&] { return triggered; }, 5000)) {
        std::fprintf(stderr, "The song trigger never completed.\n");
        return 1;
    }
    state.setLastError(QStringLiteral("Pro Tools is not running. Open a session and try again."));

    MainWindowView window(state, std::make_unique<NoServices>(), nullptr);
    window.resize(1100, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "The window was never shown.\n");
        return 1;
    }
    int written = 0;
    for (RurireMainTab tab : rurire::allMainTabs()) {
        window.selectTab(tab);
        QTest::qWait(250); // past the tab highlight's ease
        const QString file = output + QLatin1Char('/') + rurire::rawValue(tab) + QStringLiteral(".png");
        if (window.grab().save(file)) {
            std::printf("%s\n", qPrintable(file));
            ++written;
        }
    }
    // The Settings tab twice more: pairing open with its code, and the advanced details open on the log.
    const int expected = int(rurire::allMainTabs().size()) + 2;
    state.enablePairing();
    window.selectTab(RurireMainTab::settings);
    QTest::qWait(150);
    auto shoot = [&](const char* name) {
        const QString file = output + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
        if (window.grab().save(file)) {
            std::printf("%s\n", qPrintable(file));
            ++written;
        }
    };
    shoot("settings-pairing");
    if (auto* details = window.findChild<AdvancedDetailsPanel*>()) {
        details->disclosure()->setExpanded(true);
        QTest::qWait(400);
        if (auto* scroll = window.findChild<QScrollArea*>()) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QTest::qWait(300);
        }
    }
    shoot("settings-log");
    return written == expected ? 0 : 1;
}
