/*
 * Carries Pro Tools commands from the window, the timer and the phone to the client as jobs on an
 * executor, and turns each result into published fields, the last error and a log line. Window
 * commands pass through runManual, one at a time; phone requests go to m_remoteWork, which is
 * given run, the job count and apply with log as callbacks. Every job that reaches the executor
 * goes through run, whose completion is dropped once the context object is gone. Connect, the
 * status refresh and window commands each keep their own in-flight flag, set before run and
 * cleared first thing in the completion.
 */
#include "Coordinator/RurireProToolsLeg.h"

#include "Coordinator/ProToolsExecutor.h"
#include "Coordinator/ProToolsJobTicket.h"
#include "Model/QueuedCall.h"
#include "Model/RurireTexts.h"
#include "Model/TextRules.h"
#include "ProTools/ProToolsClient.h"
#include "ProTools/ProToolsClientFactory.h"

#include <QPointer>

namespace {

// A failed result that carries no code is logged as commandFailed, so the log line has a code in
// any case.
QString codeText(const ProToolsClientResult& result)
{
    return rurire::rawValueOf(result.errorCode.value_or(ProToolsClientErrorCode::commandFailed));
}

using Field = RurirePublished::Field;
using Source = RurireLastError::Source;
using Step = std::function<ProToolsClientResult(const ProToolsJobCheck& check)>;

// A job's steps in turn. With a ticket, each step after the first starts only while the ticket says it may,
// and each client call asks it before it sends a change; the job ends at the first step that fails or is
// held back, with the result of the last step that ran (a held-back first step's empty one). Without a
// ticket (the window's jobs) every step goes on.
ProToolsClientResult runSteps(ProToolsJobTicket* ticket, std::initializer_list<Step> steps)
{
    // Made once and handed to each step, so the client calls within a job all ask the same ticket.
    // A window job hands over a default-constructed check.
    const ProToolsJobCheck check = ticket ? ticket->check() : ProToolsJobCheck();
    ProToolsClientResult last;
    bool first = true;
    for (const Step& step : steps) {
        // The first step is not tested here, but its client call can still be held back through
        // the check. Example: stop has succeeded and the ticket then refuses cue; the job ends
        // with stop's result, and neither cue nor play is called.
        if (!first && ticket && !ticket->mayGoOn(ProToolsJobTicket::Clock::now()))
            return last;
        ProToolsClientResult result = step(check);
        // Asked before result.ok, because a held-back step says nothing about Pro Tools. If cue is
        // held back inside the client, stop's result is returned whatever cue's own ok says;
        // testing ok first could report the hold as a failed cue.
        if (ticket && ticket->wasHeldBack())
            return first ? result : last;
        if (!result.ok)
            return result;
        // Reached only by a step that succeeded, so `last` never holds a failure.
        last = std::move(result);
        first = false;
    }
    return last;
}

// One job, so that nothing else reaches Pro Tools between its three steps.
ProToolsClientResult cueAndPlayJob(ProToolsClient& client, qint64 memoryLocation, ProToolsJobTicket* ticket)
{
    // The steps capture by reference, which holds because runSteps calls them before it returns
    // and keeps none of them.
    return runSteps(ticket,
        {[&](const ProToolsJobCheck& check) { return client.stop(check); },
            [&](const ProToolsJobCheck& check) { return client.cue(memoryLocation, check); },
            [&](const ProToolsJobCheck& check) { return client.play(check); }});
}

// A client that is passed in is used as it is; a null one is replaced by the factory's default.
std::shared_ptr<ProToolsClient> clientOrDefault(std::shared_ptr<ProToolsClient> client, RurireLogger& logger)
{
    return client ? std::move(client) : ProToolsClientFactory::makeDefaultClient(&logger);
}

// An executor that is passed in is returned untouched and gets no cancel callback; only the worker
// made here does. The callback holds the client weakly, so the worker does not keep it alive, and
// lock() keeps it for the length of cancel(). Once the client is gone the callback does nothing.
std::unique_ptr<ProToolsExecutor> executorOrWorker(
    std::unique_ptr<ProToolsExecutor> executor, const std::shared_ptr<ProToolsClient>& client)
{
    if (executor)
        return executor;
    return std::make_unique<ProToolsWorker>([client = std::weak_ptr<ProToolsClient>(client)] {
        if (const auto held = client.lock())
            held->cancel();
    });
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here.
// m_client must come before m_executor, since executorOrWorker reads it; the `client` parameter
// has been moved from and cannot stand in. The callbacks for m_remoteWork capture this leg, so
// they must not be called before construction is done.
RurireProToolsLeg::RurireProToolsLeg(Uses uses, std::shared_ptr<ProToolsClient> client,
    std::unique_ptr<ProToolsExecutor> executor, RurireProToolsWaits waits)
    : m_uses(uses)
    , m_waits(waits)
    , m_client(clientOrDefault(std::move(client), uses.logger))
    , m_remoteWork({
          .published = uses.published,
          .record = uses.record,
          .waits = m_waits,
          .context = uses.context,
          .runOnProToolsThread
          = [this](ProToolsRemoteWork::ClientJob job,
                ProToolsRemoteWork::Completion completion) { run(std::move(job), std::move(completion)); },
          .jobsQueued = [this] { return m_jobsQueued; },
          .applyAndLog =
              [this](const ProToolsClientResult& result, std::optional<qint64> memoryLocation,
                  const QString& command) {
                  // Phone results are published as commands, under the same error source as the
                  // window's commands and apart from connect and the timer's refresh.
                  apply(result, memoryLocation, command, Source::command);
                  log(result);
              },
      })
    , m_executor(executorOrWorker(std::move(executor), m_client))
{
}

RurireProToolsLeg::~RurireProToolsLeg() = default;

// The typed number, or none when it is not a whole number above zero: "0" and "-3" both give none.
std::optional<qint64> RurireProToolsLeg::parsedMemoryLocation() const
{
    const std::optional<qint64> number
        = rurire::parseWholeNumber(rurire::trimmed(m_uses.published.memoryLocationInput()));
    if (!number || *number <= 0)
        return std::nullopt;
    return number;
}

void RurireProToolsLeg::run(Operation operation, Completion completion)
{
    // Raised for each job, whoever asked for it, and never lowered here, so it is a running count
    // and not the length of the queue. m_remoteWork reads it through its jobsQueued callback.
    ++m_jobsQueued;
    QPointer<QObject> context = m_uses.context;
    // The job holds its own shared pointer to the client, so the client lives until the job is
    // done with it. The operation runs wherever the executor runs it and is given only the client:
    // published fields belong in the completion.
    m_executor->submit([client = m_client, operation = std::move(operation)] { return operation(*client); },
        [context, completion = std::move(completion)](ProToolsClientResult result) {
            // The guard watches the context object, not this leg. With the context gone the result
            // is discarded, and nothing in the completion runs.
            if (context)
                completion(std::move(result));
        });
}

// Callers check the output setting, and arming where it matters, before they come here. A second
// window command is refused, not queued: it is recorded as failed and its operation never runs.
// Phone jobs, connect and the timer's refresh do not look at this flag.
void RurireProToolsLeg::runManual(
    const QString& command, std::optional<qint64> memoryLocation, Operation operation)
{
    if (m_isManualCommandInFlight) {
        const QString busy = QStringLiteral("Pro Tools is still finishing the previous command.");
        m_uses.record.recordFailedCommand(command, busy, &RurireLogger::warning, busy);
        return;
    }
    m_isManualCommandInFlight = true;
    m_uses.published.assign<Field::proToolsStatus>(
        RurireProToolsStatus{QStringLiteral("Working"), ProToolsStatusKind::other});
    // Recorded when the command is accepted, before the client has run. The outcome comes later
    // through apply, which raises an error if the job failed.
    m_uses.record.recordSuccess(command);
    run(std::move(operation), [this, command, memoryLocation](const ProToolsClientResult& result) {
        m_isManualCommandInFlight = false;
        apply(result, memoryLocation, command, Source::command);
        log(result);
    });
}

// Publishes only what the result carries: an absent name, path or playback status leaves the
// earlier value standing. `source` keeps background errors apart from command errors, so a job
// must raise and clear under the same one.
void RurireProToolsLeg::apply(const ProToolsClientResult& result, std::optional<qint64> memoryLocation,
    const std::optional<QString>& command, Source source)
{
    RurirePublished& published = m_uses.published;
    published.assign<Field::proToolsStatus>(RurireProToolsStatus{result.status, result.statusKind});
    if (result.sessionName)
        published.assign<Field::currentSessionName>(*result.sessionName);
    // An empty path keeps the previous one, while an empty session name is published as it is.
    if (result.sessionPath && !result.sessionPath->isEmpty())
        published.assign<Field::currentSessionPath>(*result.sessionPath);
    if (result.playbackStatus)
        published.assign<Field::playbackStatus>(*result.playbackStatus);
    // The caller's command and location win over the result's own. A window cue to 12 publishes
    // "Cue" and 12 whatever the client filled in; connect passes neither, so the result's values
    // are used if it has them.
    if (const std::optional<QString> title = command ? command : result.lastCommand)
        published.assign<Field::lastCommand>(*title);
    if (const std::optional<qint64> location = memoryLocation ? memoryLocation : result.memoryLocation)
        published.assign<Field::lastMemoryLocation>(location);
    if (!result.ok)
        m_uses.record.lastError().raiseEvent(rurire::userFacingProToolsMessage(result.message), source);
    else
        m_uses.record.lastError().clearEventsOnSuccess(source);
    // For a phone result this calls back into m_remoteWork while its applyAndLog callback is still
    // running. It comes last, when the status and the last error are already up to date.
    m_remoteWork.updateNotAnsweringNotice();
}

// The log gets the error code and the client's raw message; the last error shown to the user gets
// the reworded one from apply.
void RurireProToolsLeg::log(const ProToolsClientResult& result)
{
    if (result.ok)
        m_uses.logger.info(result.message);
    else
        m_uses.logger.error(codeText(result) + QStringLiteral(": ") + result.message);
}

void RurireProToolsLeg::logCueRequest(qint64 memoryLocation, const std::optional<QString>& songTitle)
{
    if (const std::optional<QString> title = rurire::trimmedOrNone(songTitle))
        m_uses.logger.info(QStringLiteral("API cue request for %1, memory location %2.")
                               .arg(*title, QString::number(memoryLocation)));
    else
        m_uses.logger.info(QStringLiteral("API cue request for memory location %1.").arg(memoryLocation));
}

// True means there is nothing more to ask for: the job was queued, or the output is disabled. It
// does not mean connected; that shows later in the published status. False is given only while an
// earlier connect is in flight.
bool RurireProToolsLeg::connect()
{
    RurirePublished& published = m_uses.published;
    if (!published.outputSettings().proToolsEnabled) {
        published.assign<Field::proToolsStatus>(
            RurireProToolsStatus{QStringLiteral("Disabled"), ProToolsStatusKind::other});
        m_uses.logger.info(QStringLiteral("Pro Tools output is disabled."));
        return true;
    }
    if (m_isConnectInFlight) {
        m_uses.logger.info(QStringLiteral("Pro Tools connect already in progress."));
        return false;
    }
    m_isConnectInFlight = true;
    published.assign<Field::proToolsStatus>(
        RurireProToolsStatus{QStringLiteral("Connecting"), ProToolsStatusKind::other});
    run([](ProToolsClient& client) { return client.connect(); },
        [this](const ProToolsClientResult& result) {
            m_isConnectInFlight = false;
            apply(result, std::nullopt, std::nullopt, Source::background);
            log(result);
        });
    return true;
}

void RurireProToolsLeg::refreshStatusFromTimer()
{
    RurirePublished& published = m_uses.published;
    // A refresh would wait behind the phone's work, and the phone's next work behind it.
    if (!published.outputSettings().proToolsEnabled || m_isStatusRefreshInFlight
        || m_remoteWork.hasWaitingRequests())
        return;
    // Ticks that come while a refresh is in flight are dropped, so a slow Pro Tools does not build
    // up a queue of refreshes.
    m_isStatusRefreshInFlight = true;
    struct Snapshot
    {
        QString sessionName, sessionPath, status, playback;
    };
    // Copied when the refresh is queued, because apply overwrites these fields before the
    // completion compares them.
    const Snapshot before{published.currentSessionName(), published.currentSessionPath(),
        published.proToolsStatus().title, published.playbackStatus()};
    run([](ProToolsClient& client) { return client.refreshStatus(); },
        [this, &published, before](const ProToolsClientResult& result) {
            m_isStatusRefreshInFlight = false;
            apply(result, std::nullopt, std::nullopt, Source::background);
            if (!result.ok) {
                // A failure is logged only when it changes the status title, so an unchanging
                // fault does not add a log line at each tick. The last error is still raised each
                // time, in apply.
                if (published.proToolsStatus().title != before.status)
                    log(result);
            } else {
                if (published.currentSessionName() != before.sessionName
                    || published.currentSessionPath() != before.sessionPath)
                    m_uses.logger.info(QStringLiteral("Current Pro Tools session refreshed: ")
                        + published.currentSessionName());
                if (published.proToolsStatus().title != before.status)
                    m_uses.logger.info(
                        QStringLiteral("Pro Tools status changed: ") + published.proToolsStatus().title);
                if (published.playbackStatus() != before.playback)
                    m_uses.logger.info(
                        QStringLiteral("Playback status changed: ") + published.playbackStatus());
            }
            published.tellViewsAfterStatusRefresh();
        });
}

// Bypasses runManual, so it neither waits for a window command in flight nor blocks the next one.
void RurireProToolsLeg::getHealth()
{
    if (!m_uses.published.outputSettings().proToolsEnabled)
        return;
    const QString command = QStringLiteral("Health");
    run([](ProToolsClient& client) { return client.getHealth(); },
        [this, command](const ProToolsClientResult& result) {
            apply(result, std::nullopt, command, Source::command);
            log(result);
        });
}

// Needs the output enabled but not the bridge armed, unlike the window's cues.
void RurireProToolsLeg::listMemoryLocationsFromWindow()
{
    if (!m_uses.published.outputSettings().proToolsEnabled) {
        m_uses.logger.warning(QStringLiteral("Memory locations require Pro Tools output to be enabled."));
        return;
    }
    runManual(QStringLiteral("List Memory Locations"), std::nullopt,
        [](ProToolsClient& client) { return client.listMemoryLocations(); });
}

void RurireProToolsLeg::cueFromWindow()
{
    runManualCue(
        QStringLiteral("Cue"), [](ProToolsClient& client, qint64 location) { return client.cue(location); });
}

void RurireProToolsLeg::cueAndPlayFromWindow()
{
    // The null ticket means nothing holds the job back between stop, cue and play; only a failed
    // step ends it early.
    runManualCue(QStringLiteral("Cue + Play"),
        [](ProToolsClient& client, qint64 location) { return cueAndPlayJob(client, location, nullptr); });
}

// `job` is a plain function pointer, so the lambdas passed in can capture nothing; the location
// reaches them as an argument. A disabled output or a disarmed bridge only logs a warning, while a
// bad number is recorded as a failed command.
void RurireProToolsLeg::runManualCue(
    const QString& command, ProToolsClientResult (*job)(ProToolsClient& client, qint64 memoryLocation))
{
    if (!m_uses.published.outputSettings().proToolsEnabled) {
        m_uses.logger.warning(command + QStringLiteral(" requires Pro Tools output to be enabled."));
        return;
    }
    if (!m_uses.published.isArmed()) {
        m_uses.logger.warning(command + QStringLiteral(" blocked because bridge is disarmed."));
        return;
    }
    const std::optional<qint64> location = parsedMemoryLocation();
    if (!location) {
        m_uses.record.recordFailedCommand(command,
            QStringLiteral("Enter a valid Pro Tools memory location number."), &RurireLogger::error,
            command + QStringLiteral(" failed: enter a valid memory location number."));
        return;
    }
    // The location is copied into the job, so editing the input field while the job waits does not
    // change where it cues.
    runManual(command, location,
        [job, location = *location](ProToolsClient& client) { return job(client, location); });
}

// Works on a disarmed bridge too, but still goes through runManual's one-at-a-time rule.
void RurireProToolsLeg::stopFromWindow()
{
    if (!m_uses.published.outputSettings().proToolsEnabled) {
        m_uses.logger.warning(QStringLiteral("Stop requires Pro Tools output to be enabled."));
        return;
    }
    runManual(QStringLiteral("Stop"), std::nullopt, [](ProToolsClient& client) { return client.stop(); });
}

// A single client call needs no runSteps: the ticket's check goes straight to the client, which
// asks it before sending the change.
void RurireProToolsLeg::stop(Completion done, const RurireRequestWatch& watch)
{
    m_remoteWork.run(
        std::nullopt, QStringLiteral("Stop"), ProToolsRemoteWork::Sharing::identical, watch,
        [](ProToolsClient& client, ProToolsJobTicket& ticket) { return client.stop(ticket.check()); },
        std::move(done));
}

// Passes Sharing::none, where Stop and both cues pass Sharing::identical.
void RurireProToolsLeg::play(Completion done, const RurireRequestWatch& watch)
{
    m_remoteWork.run(
        std::nullopt, QStringLiteral("Play"), ProToolsRemoteWork::Sharing::none, watch,
        [](ProToolsClient& client, ProToolsJobTicket& ticket) { return client.play(ticket.check()); },
        std::move(done));
}

void RurireProToolsLeg::cue(qint64 memoryLocation, const std::optional<QString>& songTitle, Completion done,
    const RurireRequestWatch& watch)
{
    // Logged before m_remoteWork takes the request, so the log shows it even if the job never
    // runs. The song title is used for this line only.
    logCueRequest(memoryLocation, songTitle);
    m_remoteWork.run(
        memoryLocation, QStringLiteral("Cue"), ProToolsRemoteWork::Sharing::identical, watch,
        [memoryLocation](ProToolsClient& client, ProToolsJobTicket& ticket) {
            return client.cue(memoryLocation, ticket.check());
        },
        std::move(done));
}

void RurireProToolsLeg::cueAndPlay(qint64 memoryLocation, const std::optional<QString>& songTitle,
    Completion done, const RurireRequestWatch& watch)
{
    logCueRequest(memoryLocation, songTitle);
    m_remoteWork.run(
        memoryLocation, QStringLiteral("Cue + Play"), ProToolsRemoteWork::Sharing::identical, watch,
        [memoryLocation](ProToolsClient& client, ProToolsJobTicket& ticket) {
            // All three steps form one job, and the ticket goes along so that runSteps can end it
            // between them.
            return cueAndPlayJob(client, memoryLocation, &ticket);
        },
        std::move(done));
}

void RurireProToolsLeg::listMemoryLocations(Completion done, const RurireRequestWatch& watch)
{
    const QString command = QStringLiteral("List Memory Locations");
    const RurirePublished& published = m_uses.published;
    if (!published.outputSettings().proToolsEnabled) {
        // With the output disabled no job is queued: a failed result is built by hand and takes
        // the same path of apply, log and `done` as a real one.
        ProToolsClientResult refused;
        refused.ok = false;
        refused.status = rurire::currentOutputStatusText(
            published.outputSettings(), published.proToolsStatus().title, published.midiStatus());
        refused.statusKind = ProToolsStatusKind::other;
        refused.message = QStringLiteral("Memory locations require Pro Tools output to be enabled.");
        refused.errorCode = ProToolsClientErrorCode::commandFailed;
        // Delivered from the event loop like every Pro Tools result, so no caller meets its own callback
        // inside this call; dropped when the coordinator is gone by then.
        rurire::postTo(m_uses.context, [this, command, refused, done = std::move(done)]() mutable {
            // `done` must come last, because it moves the result away that apply and log still
            // read.
            apply(refused, std::nullopt, command, Source::command);
            log(refused);
            done(std::move(refused));
        });
        return;
    }
    m_remoteWork.run(
        std::nullopt, command, ProToolsRemoteWork::Sharing::none, watch,
        [](ProToolsClient& client, ProToolsJobTicket& ticket) {
            return client.listMemoryLocations(ticket.check());
        },
        std::move(done));
}
