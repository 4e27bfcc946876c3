/*
 * Puts the coordinator together from its dependencies, loads the stored state into the published
 * fields, and then carries out the small state changes: arming, input and status texts, and the
 * start and stop of the MIDI source. The parts share m_published, m_record and m_logger by
 * reference and reach one another through callbacks given to them here. Values go out through
 * m_published, whose change signal is passed on as this object's own, while outcomes and errors go
 * through m_record. A MIDI start may end later, so its callers wait in m_midiStartWaiters until
 * the manager reports or a stop drops them.
 */
#include "Coordinator/RurireState.h"

#include "Coordinator/OutputSwitchStorage.h"
#include "Coordinator/ProToolsExecutor.h"
#include "Coordinator/RurireSettings.h"
#include "MIDI/MidiRurireManager.h"
#include "Model/GlobalMidiCommandStore.h"
#include "Model/PairedDeviceStore.h"
#include "Model/RandomSource.h"
#include "Model/RurireTexts.h"
#include "Model/SongLibraryCacheStore.h"
#include "Networking/LocalIPAddress.h"

#include <utility>

namespace {

// Passes the handler through so that the check can stand inside the constructor's initialiser
// list. The assertion has effect only in builds that keep Q_ASSERT.
RurireRequestHandler required(RurireRequestHandler handler)
{
    Q_ASSERT(handler);
    return handler;
}

} // namespace

// Members are built in the order the class declares them, and several take references to others,
// so that order must keep each one after those it uses. The callbacks capture `this` and may name
// parts built later, such as m_proTools for m_published or m_serverHost for m_pairing; they must
// not be called before those exist. A missing clock, address provider or random source gets the
// system's. The shared_ptr to the system's random source owns nothing, so dropping it deletes
// nothing.
RurireState::RurireState(RurireStateDependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_published([this] { return m_proTools.isStatusRefreshInFlight(); })
    , m_record(m_published, m_logger)
    , m_settings(std::move(dependencies.settings))
    , m_outputSwitchStorage(std::make_unique<OutputSwitchStorage>(*m_settings))
    , m_midiRurireManager(std::move(dependencies.midiRurireManager))
    , m_songCache({.published = m_published, .record = m_record, .logger = m_logger},
          std::move(dependencies.songLibraryCacheStore), std::move(dependencies.beforeSongLibraryWrite))
    , m_clock(
          dependencies.clock ? std::move(dependencies.clock) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_pairing({
                    .published = m_published,
                    .record = m_record,
                    .logger = m_logger,
                    .clock = m_clock,
                    .steadyClock = dependencies.steadyClock ? std::move(dependencies.steadyClock)
                                                            : [] { return std::chrono::steady_clock::now(); },
                    .context = this,
                    .rurireURL = [this] { return rurireURL(); },
                    .localIPAddress = dependencies.localIPAddressProvider
                        ? std::move(dependencies.localIPAddressProvider)
                        : [] { return LocalIPAddress::current(); },
                    .devicesChanged = [this] { m_serverHost.shareTokenHashesWithServer(); },
                },
          std::move(dependencies.pairedDeviceStore),
          dependencies.randomSource
              ? std::move(dependencies.randomSource)
              : std::shared_ptr<RandomSource>(std::shared_ptr<RandomSource>(), &RandomSource::system()))
    , m_midiSends({
          .published = m_published,
          .record = m_record,
          .logger = m_logger,
          .clock = m_clock,
          .midiRurireManager = *m_midiRurireManager,
      })
    , m_proTools({.published = m_published, .record = m_record, .logger = m_logger, .context = this},
          std::move(dependencies.proToolsClient), std::move(dependencies.proToolsExecutor),
          dependencies.proToolsWaits)
    , m_globalCommands({.published = m_published, .record = m_record, .logger = m_logger},
          std::move(dependencies.globalMidiCommandStore))
    , m_commands({
          .published = m_published,
          .record = m_record,
          .logger = m_logger,
          .midiSends = m_midiSends,
          .globalCommands = m_globalCommands,
          .proTools = m_proTools,
          .context = this,
          .midiLegWaitsAtMost = dependencies.proToolsWaits.midiLegWaitsAtMost,
          .lookupCachedSong = [this](const QString& songId) { return m_songCache.lookupCachedSong(songId); },
      })
    , m_serverHost(
          {
              .published = m_published,
              .record = m_record,
              .logger = m_logger,
              .owner = this,
              .handleRequest =
                  [this, handler = required(std::move(dependencies.requestHandler))](
                      const HTTPRequest& request, const QString& remoteEndpoint,
                      RurireServerHandlers::Reply reply, RurireServerHandlers::MarkHostKnown markHostKnown) {
                      // The handler was made before this object existed, so it is given the state
                      // with each request. `reply` is moved on, and answering becomes the
                      // handler's task.
                      handler(*this, request, remoteEndpoint, std::move(reply), std::move(markHostKnown));
                  },
              .headPolicyFor = std::move(dependencies.headPolicy),
              .stopped = [this] { m_pairing.savePendingLastSeen(); },
          },
          dependencies.httpPort, dependencies.serverLimits, std::move(dependencies.serverTestHooks))
{
    const std::optional<QString> savedMode = m_outputSwitchStorage->legacyMode();
    // Asked before the switches are loaded, so that the migration line below reflects what was
    // stored when the program started.
    const bool hadStoredSwitches = m_outputSwitchStorage->hasStoredSwitches();

    // Only the exact text "midi" selects MIDI; no saved mode, or any other text, gives Pro Tools.
    m_published.initialize<Field::selectedDAWMode>(
        savedMode == QStringLiteral("midi") ? DAWMode::midi : DAWMode::proTools);
    m_published.initialize<Field::outputSettings>(m_outputSwitchStorage->load(savedMode));

    m_published.initialize<Field::localIPAddress>(m_pairing.lookUpLocalIPAddress());

    // A file that could not be read stands in lastError from the start; its line follows the start's lines.
    std::vector<std::pair<QString, QString>> unreadableFiles;
    // Notes a problem and still hands on the value that came with it, so an unreadable file does
    // not stop the start. The files are noted in the order they are loaded.
    const auto take = [&unreadableFiles](auto loaded, const QString& what) {
        if (loaded.problem)
            unreadableFiles.emplace_back(what, loaded.problem->description());
        return std::move(loaded.value);
    };
    m_published.initialize<Field::pairedDevices>(
        take(m_pairing.loadPairedDevices(), QStringLiteral("Could not read paired devices")));
    m_published.initialize<Field::cachedSongLibrary>(
        take(m_songCache.loadLibrary(), QStringLiteral("Could not read the song library")));
    m_published.initialize<Field::globalMidiCommands>(take(m_globalCommands.loadGlobalMidiCommands(),
        QStringLiteral("Could not read global MIDI command settings")));
    // lastError has room for one failure and gets the first. If the song library and the global
    // commands are both unreadable, it reads "Could not read the song library." and the log gets a
    // line with the cause for both.
    if (!unreadableFiles.empty())
        m_record.setLastErrorAtStart(unreadableFiles.front().first + QLatin1Char('.'));

    // Hears the end of a start that startMidiRurire left as `starting`. The source was not up
    // before it, hence the `false` given to midiStarted.
    m_midiRurireManager->setStartListener([this](const std::optional<MidiRurireError>& failure) {
        if (failure)
            midiStartFailed(*failure);
        else
            midiStarted(false);
        // The list is emptied before the waiters are called, so one that starts MIDI again adds
        // itself to a new list and does not disturb this loop.
        for (const std::function<void(bool)>& ended : std::exchange(m_midiStartWaiters, {}))
            ended(!failure);
    });
    // Connected after the stored values are in place, so filling them in does not emit this
    // object's signal.
    QObject::connect(&m_published, &RurirePublished::changed, this, &RurireState::changed);
    m_logger.info(QStringLiteral("Tavi Rera Doruri initialized."));
    if (!hadStoredSwitches && savedMode)
        m_logger.info(QStringLiteral("Legacy DAW mode migrated to output settings."));
    m_logger.info(
        QStringLiteral("Output settings loaded: ") + rurire::outputSettingsSummary(outputSettings()));
    m_logger.info(QStringLiteral("Local Mac IP address: ") + localIPAddress());
    if (cachedSongLibrary())
        m_logger.info(
            QStringLiteral("Loaded cached song library: %1 songs.").arg(cachedSongLibrary()->songs.size()));
    m_logger.info(QStringLiteral("Global MIDI command settings loaded."));
    for (const auto& [what, description] : unreadableFiles)
        m_logger.error(what + QStringLiteral(": ") + description);
}

RurireState::~RurireState()
{
    // Saved in the destructor's body, while the members are all still alive.
    m_pairing.savePendingLastSeen();
}

// Sets the flag alone; the arm methods below also record a command.
void RurireState::setIsArmed(bool armed)
{
    m_published.assign<Field::isArmed>(armed);
}

void RurireState::armFromDashboard()
{
    m_published.assign<Field::isArmed>(true);
    m_record.recordSuccess(QStringLiteral("Arm"));
}

void RurireState::armFromAPI()
{
    m_published.assign<Field::isArmed>(true);
    m_record.recordSuccess(QStringLiteral("Arm"), &RurireLogger::info, QStringLiteral("Doruri armed."));
}

void RurireState::ignoreDisarmFromAPI()
{
    // The flag is set to true whatever it was, so the request also arms a bridge that was not
    // armed.
    m_published.assign<Field::isArmed>(true);
    m_record.recordSuccess(QStringLiteral("Remote Disarm Ignored"), &RurireLogger::info,
        QStringLiteral("Remote disarm request ignored; bridge remains armed for app reconnects."));
}

void RurireState::setMemoryLocationInput(const QString& text)
{
    m_published.assign<Field::memoryLocationInput>(text);
}

void RurireState::setLastCommand(const QString& text)
{
    m_published.assign<Field::lastCommand>(text);
}

void RurireState::setLastError(const std::optional<QString>& error)
{
    // Goes through the record, not straight to the published field, because the record also keeps
    // the lasting conditions, such as a MIDI source that is down.
    m_record.setLastError(error);
}

QString RurireState::rurireURL() const
{
    return QStringLiteral("http://%1:%2").arg(localIPAddress(), QString::number(httpPort()));
}

QString RurireState::enabledOutputsText() const
{
    // Both switches on give "Pro Tools + MIDI", one gives its own name, and none gives "None".
    QStringList names;
    if (outputSettings().proToolsEnabled)
        names << QStringLiteral("Pro Tools");
    if (outputSettings().midiEnabled)
        names << QStringLiteral("MIDI");
    return names.isEmpty() ? QStringLiteral("None") : names.join(QStringLiteral(" + "));
}

QString RurireState::currentOutputStatus() const
{
    return rurire::currentOutputStatusText(outputSettings(), proToolsStatus().title, midiStatus());
}

void RurireState::logAPIRequest(const QString& method, const QString& path, const QString& remoteEndpoint)
{
    // The three texts go in with a single arg call, which does not look for markers in what it
    // inserts. With chained calls, a path containing "%3F" would have its "%3" replaced by the
    // endpoint.
    m_logger.info(QStringLiteral("API %1 %2 from %3.").arg(method, path, remoteEndpoint));
}

// Has three ways to end: the source is up at once and `ended` hears true before the return; the
// start throws and it hears false; or the start goes on and `ended` is kept for the listener set
// in the constructor. In the last case a stop may drop it unheard.
void RurireState::startMidiRurire(MidiStartAttempt attempt, std::function<void(bool isUp)> ended)
{
    // Read before the start, since afterwards a source that was already up looks the same as a new
    // one.
    const bool wasRunning = m_midiRurireManager->isRunning();
    try {
        if (m_midiRurireManager->start(attempt) == MidiRurireManager::StartState::starting) {
            // An empty `ended` is not kept, because the listener calls its waiters without
            // checking them.
            if (ended)
                m_midiStartWaiters.push_back(std::move(ended));
            return;
        }
    } catch (const MidiRurireError& error) {
        midiStartFailed(error);
        if (ended)
            ended(false);
        return;
    }
    midiStarted(wasRunning);
    if (ended)
        ended(true);
}

// `wasRunning` only keeps the log from announcing a source that was already up; the status and the
// error condition are brought up to date either way.
void RurireState::midiStarted(bool wasRunning)
{
    m_published.assign<Field::midiStatus>(MidiRunState::active);
    m_record.lastError().endCondition(RurireLastError::Condition::midiSourceDown);
    if (!wasRunning)
        m_logger.info(QStringLiteral("Tavi Doruri MIDI is active."));
}

// The condition in lastError gets a short sentence, and the cause goes to the log. The condition
// stands until a later start succeeds or the source is stopped.
void RurireState::midiStartFailed(const MidiRurireError& error)
{
    m_published.assign<Field::midiStatus>(MidiRunState::failed);
    m_record.lastError().raiseCondition(
        RurireLastError::Condition::midiSourceDown, QStringLiteral("Could not start Tavi Doruri MIDI."));
    m_logger.error(QStringLiteral("Could not start Tavi Doruri MIDI: ") + error.description());
}

void RurireState::stopMidiRurire()
{
    // Read before the stop changes both. A stop with nothing active still clears a failed status
    // and its error, but writes no line to the log.
    const bool wasActive = m_midiRurireManager->isRunning() || midiStatus() == MidiRunState::active;
    // Also ends a start still going on, which would otherwise bring the source up after all; whoever waited
    // for its end hears nothing.
    m_midiRurireManager->stop();
    m_midiStartWaiters.clear();
    m_published.assign<Field::midiStatus>(MidiRunState::inactive);
    m_record.lastError().endCondition(RurireLastError::Condition::midiSourceDown);
    if (wasActive)
        m_logger.info(QStringLiteral("Tavi Doruri MIDI stopped."));
}
