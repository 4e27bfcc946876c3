#include "App/TaviRurireApp.h"

#include "App/SingleInstance.h"
#include "App/Updater.h"
#include "App/UpdaterCommands.h"
#include "Coordinator/ProToolsExecutor.h"
#include "Coordinator/RurireSettings.h"
#include "Coordinator/RurireState.h"
#include "MIDI/MidiRurireManager.h"
#include "MIDI/MidiScheduler.h"
#include "Model/DataFolder.h"
#include "Model/GlobalMidiCommandStore.h"
#include "Model/PairedDeviceStore.h"
#include "Model/RurireLogger.h"
#include "Model/RurireProduct.h"
#include "Model/SongLibraryCacheStore.h"
#include "Networking/LocalIPAddress.h"
#include "ProTools/ProToolsClient.h"
#include "RemoteAPI/RurireRoutes.h"
#include "UI/Kit/TaviThemeInstaller.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Shell/RurireWindowServices.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM close the window, so a bridge without a window stops as cleanly as one closed by
// the user. The handler only writes a byte; the event loop does the rest.
int quitSignalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitSignalPipe[1], &byte, 1);
}

void closeOnQuitSignals(QWidget& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitSignalPipe) != 0)
        return;
    for (int fd : quitSignalPipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    auto* notifier = new QSocketNotifier(quitSignalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(quitSignalPipe[0], &byte, 1);
        window.close();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

TaviRurireAppDelegate::TaviRurireAppDelegate(MainWindowView& window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
}

void TaviRurireAppDelegate::applicationDidFinishLaunching()
{
    QTimer::singleShot(bringForwardDelayMs, this, &TaviRurireAppDelegate::bringMainWindowForward);
}

void TaviRurireAppDelegate::bringMainWindowForward()
{
    m_window.bringForward();
}

std::unique_ptr<RurireState> TaviRurireApp::makeCoordinator()
{
    RurireStateDependencies dependencies;
    dependencies.requestHandler = &RurireRoutes::route;
    dependencies.headPolicy = &RurireRoutes::headPolicy;
    dependencies.pairedDeviceStore = std::make_unique<PairedDeviceStore>(rurire::defaultDataFolder());
    dependencies.midiRurireManager = MidiRurireManager::createDefault();
    dependencies.songLibraryCacheStore = std::make_unique<SongLibraryCacheStore>();
    dependencies.globalMidiCommandStore = std::make_unique<GlobalMidiCommandStore>();
    dependencies.localIPAddressProvider = [] { return LocalIPAddress::current(); };
    dependencies.settings = std::make_unique<QSettingsRurireSettings>();
    // For the process tests, which must not take the real port from a bridge that runs beside them.
    bool valid = false;
    const uint port = qEnvironmentVariable("TAVI_RURIRE_HTTP_PORT").toUInt(&valid);
    if (valid && port <= 65535)
        dependencies.httpPort = quint16(port);
    return std::make_unique<RurireState>(std::move(dependencies));
}

void TaviRurireApp::chooseOffscreenPlatformWithoutDisplay()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::fprintf(
        stderr, "No display found: Tavi Rera Doruri runs without a window (Qt offscreen platform).\n");
#endif
}

int TaviRurireApp::run(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tavi"));
#ifdef Q_OS_DARWIN
    QCoreApplication::setOrganizationDomain(QStringLiteral(RURIRE_ORGANIZATION_DOMAIN));
#endif
    QCoreApplication::setApplicationName(rurire::productName());
    QCoreApplication::setApplicationVersion(rurire::productVersion());

    // Before anything else: a second launch only asks the first to come forward, and touches no data.
    const QString socketPath = SingleInstance::defaultSocketPath();
    if (SingleInstance::askRunningInstanceToRaise(socketPath))
        return 0;

    chooseOffscreenPlatformWithoutDisplay();
    QApplication application(argc, argv);
    TaviTheme::install(application);

    SingleInstance instance;
    if (!instance.listen(socketPath) && SingleInstance::askRunningInstanceToRaise(socketPath))
        return 0;

    std::unique_ptr<RurireState> state = makeCoordinator();
    QSettingsRurireSettings frameSettings;
    FeedUpdater updater(FeedUpdater::feedLocation(frameSettings), rurire::productVersion());
    int code = 0;
    {
        MainWindowView window(*state, nullptr, &frameSettings);
        UpdaterCommands::install(window, updater);
        TaviRurireAppDelegate delegate(window);
        QObject::connect(&instance, &SingleInstance::raiseRequested, &delegate,
            &TaviRurireAppDelegate::bringMainWindowForward);
        closeOnQuitSignals(window);
        window.show();
        delegate.applicationDidFinishLaunching();
        code = application.exec();
    }
    // The benchmarks' only view of a running program's log, which they flood from outside.
    if (qEnvironmentVariableIsSet("TAVI_RURIRE_LOG_REPORT")) {
        const RurireLogger& log = state->logger();
        std::fprintf(stderr, "Log at exit: %zu entries, %lld characters.\n", log.entries().size(),
            static_cast<long long>(log.characterCount()));
    }
    // The window has gone (its close already stopped the server and the MIDI source); now the
    // coordinator, whose Pro Tools worker ends a call in flight within a bound.
    state.reset();
    return code;
}
