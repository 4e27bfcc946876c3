// Renders the main window in the states a user meets (tests/UI/Window/WindowScenes.h) to PNG files, for
// people to look at. Runs on whatever Qt platform it is given (Xvfb or offscreen). Nothing reaches a network:
// the server starts only for the picture of a taken port, on a free port this program holds itself.

#include "Coordinator/ProToolsExecutor.h"
#include "Coordinator/RurireSettings.h"
#include "Coordinator/RurireState.h"
#include "MIDI/MidiRurireManager.h"
#include "MIDI/MidiScheduler.h"
#include "Model/GlobalMidiCommandStore.h"
#include "Model/PairedDeviceStore.h"
#include "Model/SongLibraryCacheStore.h"
#include "ProTools/StubProToolsClient.h"
#include "RemoteAPI/RurireRoutes.h"
#include "UI/Kit/TaviThemeInstaller.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Window/WindowScenes.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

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

// A coordinator over the scenes' files in `data`, with the stub Pro Tools client and the silent source.
std::unique_ptr<RurireState> makeState(const QTemporaryDir& data, quint16 httpPort)
{
    WindowScenes::writeFiles(data.path());
    RurireStateDependencies dependencies;
    dependencies.requestHandler = &RurireRoutes::route;
    dependencies.headPolicy = &RurireRoutes::headPolicy;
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
    dependencies.clock = [] { return WindowScenes::now(); };
    dependencies.httpPort = httpPort;
    return std::make_unique<RurireState>(std::move(dependencies));
}

// One coordinator and its window, ready for the scenes.
struct Stage
{
    QTemporaryDir data;
    std::unique_ptr<RurireState> state;
    std::unique_ptr<MainWindowView> window;

    bool open(quint16 httpPort)
    {
        state = makeState(data, httpPort);
        // The stub answers on the coordinator's Pro Tools thread: wait for it as a user would.
        const bool played = WindowScenes::playSong(
            *state, [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); });
        window = std::make_unique<MainWindowView>(*state, WindowScenes::noServices(), nullptr);
        window->resize(WindowScenes::defaultSize);
        window->show();
        return played && QTest::qWaitForWindowExposed(window.get());
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("TZ", "UTC");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TaviTheme::install(application);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(output);

    // The bridge's own port is never touched: the taken port is a free one this program listens on.
    const WindowScenes::TakenPort held;
    Stage stage;
    Stage takenPortStage;
    if (held.port() == 0 || !stage.open(5055) || !takenPortStage.open(held.port())) {
        std::fprintf(stderr, "The window could not be prepared.\n");
        return 1;
    }
    const std::vector<WindowScenes::Scene> scenes = WindowScenes::scenes();
    int written = 0;
    for (const WindowScenes::Scene& scene : scenes) {
        Stage& on = scene.needsTakenPort ? takenPortStage : stage;
        WindowScenes::show(scene, *on.state, *on.window, scene.size);
        const QString file = output + QLatin1Char('/') + scene.name + QStringLiteral(".png");
        if (on.window->grab().save(file)) {
            std::printf("%s\n", qPrintable(file));
            ++written;
        }
    }
    return written == int(scenes.size()) ? 0 : 1;
}
