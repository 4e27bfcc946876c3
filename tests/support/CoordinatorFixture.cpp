/*
 * Assembles a RurireState from the harness's public members, which a test sets before build(). The
 * clocks and the local address go in as lambdas that read the harness, so a test can change them
 * while the coordinator runs; plain values such as httpPort are taken at build() and later changes
 * do not reach it. restart() replaces the coordinator over the same folder with a copy of its
 * settings. The log helpers read the living coordinator's logger and so need a built state.
 */
#include "support/CoordinatorFixture.h"

#include "MIDI/MidiRurireManager.h"
#include "Model/GlobalMidiCommandStore.h"
#include "Model/PairedDeviceStore.h"
#include "Model/SongLibraryCacheStore.h"

namespace {

// The coordinator wants an executor of its own, while the test must keep hold of the one that
// stores the jobs. This thin owner is what the coordinator destroys; the shared executor behind it
// stays.
class SharedExecutor final : public ProToolsExecutor
{
public:
    explicit SharedExecutor(std::shared_ptr<ManualProToolsExecutor> executor)
        : m_executor(std::move(executor))
    {
    }
    void submit(Job job, Completion completion) override
    {
        m_executor->submit(std::move(job), std::move(completion));
    }

private:
    std::shared_ptr<ManualProToolsExecutor> m_executor;
};

} // namespace

void CoordinatorHarness::build()
{
    RurireStateDependencies dependencies;
    dependencies.requestHandler = requestHandler;
    dependencies.headPolicy = headPolicy;
    // otherClient wins even when passClient is false. With neither, proToolsClient keeps its
    // default.
    if (otherClient)
        dependencies.proToolsClient = otherClient;
    else if (passClient)
        dependencies.proToolsClient = client;
    dependencies.pairedDeviceStore = std::make_unique<PairedDeviceStore>(m_folder.path(), storeFaults);
    auto manager = makeMidiManager ? makeMidiManager()
                                   : std::make_unique<MidiRurireManager>(midiBackend, midiScheduler);
    // The raw pointer is taken before the move empties `manager`.
    midiManager = manager.get();
    dependencies.midiRurireManager = std::move(manager);
    dependencies.songLibraryCacheStore = std::make_unique<SongLibraryCacheStore>(
        dataPath(songLibraryFileName), dataPath("latest-setlist.json"), storeFaults);
    dependencies.globalMidiCommandStore
        = std::make_unique<GlobalMidiCommandStore>(dataPath("global-midi-commands.json"), storeFaults);
    dependencies.localIPAddressProvider = [this] { return localAddress; };
    // This leaves m_settings empty while `settings` still points at the object, so a further
    // build() needs m_settings filled again, as restart() does.
    dependencies.settings = std::move(m_settings);
    if (!useWorkerThread)
        dependencies.proToolsExecutor = std::make_unique<SharedExecutor>(executor);
    dependencies.clock = [this] { return now; };
    // `builtAt` freezes the wall clock at build(): moving `now` on by 5 s makes the steady clock
    // read 24 h + 5000 ms.
    dependencies.steadyClock = [this, builtAt = now] {
        return steadyNow.value_or(std::chrono::steady_clock::time_point(std::chrono::hours(24))
            + std::chrono::milliseconds(builtAt.msecsTo(now)));
    };
    dependencies.randomSource = random;
    dependencies.httpPort = httpPort;
    dependencies.serverLimits = serverLimits;
    dependencies.serverTestHooks = serverTestHooks;
    dependencies.beforeSongLibraryWrite = beforeSongLibraryWrite;
    dependencies.proToolsWaits = proToolsWaits;
    m_state = std::make_unique<RurireState>(std::move(dependencies));
    // Lines logged while the coordinator was being constructed count as seen.
    m_seenLines = logLines().size();
}

void CoordinatorHarness::restart()
{
    // The copy is made first, because the old coordinator owns the settings and takes them with
    // it. It is then destroyed before build(), so two coordinators never share the files.
    m_settings = std::make_unique<InMemorySettings>(*settings);
    settings = m_settings.get();
    m_state.reset();
    build();
}

QStringList CoordinatorHarness::logLines() const
{
    QStringList lines;
    for (const LogEntry& entry : m_state->logger().entries())
        lines << rurire::rawValueOf(entry.level) + QLatin1Char(' ') + entry.message;
    return lines;
}

QStringList CoordinatorHarness::newLogLines()
{
    const QStringList lines = logLines();
    const QStringList fresh = lines.mid(m_seenLines);
    m_seenLines = lines.size();
    return fresh;
}

ProToolsClientResult CoordinatorHarness::failure(
    const QString& status, const QString& message, std::optional<ProToolsClientErrorCode> code)
{
    ProToolsClientResult result;
    result.ok = false;
    result.status = status;
    result.message = message;
    result.errorCode = code;
    return result;
}

void CoordinatorHarness::storeSwitches(bool proToolsEnabled, bool midiEnabled)
{
    settings->setValue(QStringLiteral("rurireOutputSettings"),
        rurire::json::compact(rurire::json::encode(
            RurireOutputSettings{.proToolsEnabled = proToolsEnabled, .midiEnabled = midiEnabled})));
}

std::optional<RurireOutputSettings> CoordinatorHarness::storedSwitches() const
{
    return rurire::json::decodeBytes<RurireOutputSettings>(
        settings->value(QStringLiteral("rurireOutputSettings")).toByteArray());
}
