/*
 * Turns commands from the window, the API and the timer into jobs for the Pro Tools client and
 * publishes what comes back. Local work goes through runProToolsOperation(), which submits to the
 * executor and later runs a completion; API requests go through m_remoteWork with a ticket that
 * can hold a job back. apply() moves a result into published state and the last error, and log()
 * writes its line. In-flight flags are set before a job is submitted and cleared first in its
 * completion, so a second manual command, connect or timer refresh does not pile up.
 */
#include "Coordinator/RurireState.h"

#include "Coordinator/ProToolsExecutor.h"
#include "Coordinator/ProToolsJobTicket.h"
#include "Model/QueuedCall.h"
#include "Model/RurireTexts.h"
#include "Model/TextRules.h"
#include "ProTools/ProToolsClient.h"

#include <QPointer>

namespace {

QString codeText(const ProToolsClientResult& result)
{
    return rurire::rawValueOf(result.errorCode.value_or(ProToolsClientErrorCode::commandFailed));
}

using Source = RurireLastError::Source;
using Step = std::function<ProToolsClientResult(const ProToolsJobCheck& check)>;

// A job's steps in turn. With a ticket, each step after the first starts only while the ticket says it may,
// and each client call asks it before it sends a change; the job ends at the first step that fails or is
// held back, with the result of the last step that ran (a held-back first step's empty one). Without a
// ticket (the window's jobs) every step goes on.
ProToolsClientResult runSteps(ProToolsJobTicket* ticket, std::initializer_list<Step> steps)
{
    const ProToolsJobCheck check = ticket ? ticket->check() : ProToolsJobCheck();
    ProToolsClientResult last;
    bool first = true;
    for (const Step& step : steps) {
        // For example, when stop and cue went through but the ticket refuses before play, play is
        // not started and the caller gets the successful cue result.
        if (!first && ticket && !ticket->mayGoOn(ProToolsJobTicket::Clock::now()))
            return last;
        ProToolsClientResult result = step(check);
        // Asked before result.ok, so that a step the ticket held back does not pass for a failed
        // one and hide the result of the steps that ran.
        if (ticket && ticket->wasHeldBack())
            return first ? result : last;
        if (!result.ok)
            return result;
        last = std::move(result);
        first = false;
    }
    return last;
}

// One job, so that nothing else reaches Pro Tools between its three steps.
ProToolsClientResult cueAndPlayJob(ProToolsClient& client, qint64 memoryLocation, ProToolsJobTicket* ticket)
{
    // The lambdas capture by reference, which works because runSteps() calls them before it
    // returns. A failed stop ends the job, so the cue is not sent after it.
    return runSteps(ticket,
        {[&](const ProToolsJobCheck& check) { return client.stop(check); },
            [&](const ProToolsJobCheck& check) { return client.cue(memoryLocation, check); },
            [&](const ProToolsJobCheck& check) { return client.play(check); }});
}

} // namespace

std::optional<qint64> RurireState::parsedMemoryLocation() const
{
    // Blanks around the number are trimmed, so 12 with spaces on both sides gives 12; zero,
    // negative numbers and text that is not a whole number give none.
    const std::optional<qint64> number = rurire::parseWholeNumber(rurire::trimmed(memoryLocationInput()));
    if (!number || *number <= 0)
        return std::nullopt;
    return number;
}

void RurireState::runProToolsOperation(
    std::function<ProToolsClientResult(ProToolsClient&)> operation, ProToolsCompletion completion)
{
    ++m_proToolsJobsQueued;
    // The completion may come after this object is gone. The pointer is null by then and the
    // completion is dropped, which is what lets the completions below capture this.
    QPointer<RurireState> self = this;
    m_proToolsExecutor->submit(
        [client = m_proToolsClient, operation = std::move(operation)] { return operation(*client); },
        [self, completion = std::move(completion)](ProToolsClientResult result) {
            if (self)
                completion(std::move(result));
        });
}

void RurireState::runProToolsOperation(
    const QString& command, std::function<ProToolsClientResult(ProToolsClient&)> operation)
{
    runProToolsOperation(std::move(operation), [this, command](const ProToolsClientResult& result) {
        apply(result, std::nullopt, command, Source::command);
        log(result);
    });
}

void RurireState::runManualProToolsOperation(const QString& command, std::optional<qint64> memoryLocation,
    std::function<ProToolsClientResult(ProToolsClient&)> operation)
{
    if (m_isProToolsManualCommandInFlight) {
        const QString busy = QStringLiteral("Pro Tools is still finishing the previous command.");
        m_record.recordFailedCommand(command, busy, &RurireLogger::warning, busy);
        return;
    }
    m_isProToolsManualCommandInFlight = true;
    m_published.assign<Field::proToolsStatus>(
        RurireProToolsStatus{QStringLiteral("Working"), ProToolsStatusKind::other});
    // Recorded as accepted when it is queued, before Pro Tools has answered. A failure comes later
    // through apply(), which raises the error then.
    m_record.recordSuccess(command);
    runProToolsOperation(
        std::move(operation), [this, command, memoryLocation](const ProToolsClientResult& result) {
            // Cleared on failure as well as success; otherwise later manual commands would go on
            // being refused.
            m_isProToolsManualCommandInFlight = false;
            apply(result, memoryLocation, command, Source::command);
            log(result);
        });
}

// Fields the result leaves out keep their published values. A command or memory location given by
// the caller wins over the one in the result; with neither, the last one stays. The source goes
// with the error raised or cleared: command for named commands, background for connects and timer
// refreshes.
void RurireState::apply(const ProToolsClientResult& result, std::optional<qint64> memoryLocation,
    const std::optional<QString>& command, Source source)
{
    m_published.assign<Field::proToolsStatus>(RurireProToolsStatus{result.status, result.statusKind});
    if (result.sessionName)
        m_published.assign<Field::currentSessionName>(*result.sessionName);
    // An empty path is passed over and the old one stays, whereas an empty session name above is
    // published.
    if (result.sessionPath && !result.sessionPath->isEmpty())
        m_published.assign<Field::currentSessionPath>(*result.sessionPath);
    if (result.playbackStatus)
        m_published.assign<Field::playbackStatus>(*result.playbackStatus);
    if (const std::optional<QString> title = command ? command : result.lastCommand)
        m_published.assign<Field::lastCommand>(*title);
    if (const std::optional<qint64> location = memoryLocation ? memoryLocation : result.memoryLocation)
        m_published.assign<Field::lastMemoryLocation>(location);
    if (!result.ok)
        m_record.lastError().raiseEvent(rurire::userFacingProToolsMessage(result.message), source);
    else
        m_record.lastError().clearEventsOnSuccess(source);
    m_remoteWork.updateNotAnsweringNotice();
}

void RurireState::log(const ProToolsClientResult& result)
{
    if (result.ok)
        m_logger.info(result.message);
    else
        m_logger.error(codeText(result) + QStringLiteral(": ") + result.message);
}

void RurireState::logCueRequest(qint64 memoryLocation, const std::optional<QString>& songTitle)
{
    // A blank title counts as none. Both values go into one arg() call, so a title that itself
    // contains %2 is not filled in by mistake.
    if (const std::optional<QString> title = rurire::trimmedOrNone(songTitle))
        m_logger.info(QStringLiteral("API cue request for %1, memory location %2.")
                          .arg(*title, QString::number(memoryLocation)));
    else
        m_logger.info(QStringLiteral("API cue request for memory location %1.").arg(memoryLocation));
}

// Starts the Pro Tools connection, then starts or stops MIDI without waiting for the Pro Tools
// answer. With Pro Tools switched off the MIDI part still runs.
void RurireState::connect()
{
    if (outputSettings().proToolsEnabled) {
        if (m_isProToolsConnectInFlight) {
            m_logger.info(QStringLiteral("Pro Tools connect already in progress."));
            // This also skips the MIDI part, which the call that began the connect went through.
            return;
        }
        m_isProToolsConnectInFlight = true;
        m_published.assign<Field::proToolsStatus>(
            RurireProToolsStatus{QStringLiteral("Connecting"), ProToolsStatusKind::other});
        runProToolsOperation([](ProToolsClient& client) { return client.connect(); },
            [this](const ProToolsClientResult& result) {
                m_isProToolsConnectInFlight = false;
                apply(result, std::nullopt, std::nullopt, Source::background);
                log(result);
            });
    } else {
        m_published.assign<Field::proToolsStatus>(
            RurireProToolsStatus{QStringLiteral("Disabled"), ProToolsStatusKind::other});
        m_logger.info(QStringLiteral("Pro Tools output is disabled."));
    }
    if (outputSettings().midiEnabled)
        startMidiRurire(MidiStartAttempt::always);
    else
        stopMidiRurire();
}

void RurireState::refreshProToolsStatusFromTimer()
{
    // A refresh would wait behind the phone's work, and the phone's next work behind it.
    if (!outputSettings().proToolsEnabled || m_isProToolsStatusRefreshInFlight
        || m_remoteWork.hasWaitingRequests())
        return;
    m_isProToolsStatusRefreshInFlight = true;
    struct Snapshot
    {
        QString sessionName, sessionPath, status, playback;
    };
    // Taken when the refresh is queued and compared with the published state once it is done, so
    // the log tells of changes rather than repeating the same status on each tick. Changes
    // published by another job in between count as well.
    const Snapshot before{
        currentSessionName(), currentSessionPath(), proToolsStatus().title, playbackStatus()};
    runProToolsOperation([](ProToolsClient& client) { return client.refreshStatus(); },
        [this, before](const ProToolsClientResult& result) {
            m_isProToolsStatusRefreshInFlight = false;
            apply(result, std::nullopt, std::nullopt, Source::background);
            if (!result.ok) {
                // A run of failures that leaves the status title as it was adds no further lines
                // to the log.
                if (proToolsStatus().title != before.status)
                    log(result);
            } else {
                if (currentSessionName() != before.sessionName || currentSessionPath() != before.sessionPath)
                    m_logger.info(
                        QStringLiteral("Current Pro Tools session refreshed: ") + currentSessionName());
                if (proToolsStatus().title != before.status)
                    m_logger.info(QStringLiteral("Pro Tools status changed: ") + proToolsStatus().title);
                if (playbackStatus() != before.playback)
                    m_logger.info(QStringLiteral("Playback status changed: ") + playbackStatus());
            }
            m_published.tellViewsAfterStatusRefresh();
        });
}

void RurireState::getHealth()
{
    if (outputSettings().proToolsEnabled)
        runProToolsOperation(
            QStringLiteral("Health"), [](ProToolsClient& client) { return client.getHealth(); });
    // The check's line follows the start's own, once the start has ended.
    if (outputSettings().midiEnabled)
        startMidiRurire(MidiStartAttempt::always, [this](bool isUp) {
            if (isUp)
                m_logger.info(QStringLiteral("MIDI health check passed."));
            else
                m_logger.error(QStringLiteral("MIDI health check failed."));
        });
    // Set at once without waiting for either check, and also when both outputs are off. The Pro
    // Tools result names it again when it arrives.
    m_published.assign<Field::lastCommand>(QStringLiteral("Health"));
}

void RurireState::listMemoryLocations()
{
    if (!outputSettings().proToolsEnabled) {
        m_logger.warning(QStringLiteral("Memory locations require Pro Tools output to be enabled."));
        return;
    }
    runManualProToolsOperation(QStringLiteral("List Memory Locations"), std::nullopt,
        [](ProToolsClient& client) { return client.listMemoryLocations(); });
}

void RurireState::cue()
{
    runManualCue(
        QStringLiteral("Cue"), [](ProToolsClient& client, qint64 location) { return client.cue(location); });
}

void RurireState::cueAndPlay()
{
    // A null ticket means nothing holds the job back between steps: stop, cue and play run through
    // unless one fails.
    runManualCue(QStringLiteral("Cue + Play"),
        [](ProToolsClient& client, qint64 location) { return cueAndPlayJob(client, location, nullptr); });
}

// The checks run from the output switch to arming to the number typed in. The first two log a
// warning and leave the last command and error as they were; a bad number is recorded as a failed
// command.
void RurireState::runManualCue(
    const QString& command, ProToolsClientResult (*job)(ProToolsClient& client, qint64 memoryLocation))
{
    if (!outputSettings().proToolsEnabled) {
        m_logger.warning(command + QStringLiteral(" requires Pro Tools output to be enabled."));
        return;
    }
    if (!isArmed()) {
        m_logger.warning(command + QStringLiteral(" blocked because bridge is disarmed."));
        return;
    }
    const std::optional<qint64> location = parsedMemoryLocation();
    if (!location) {
        m_record.recordFailedCommand(command,
            QStringLiteral("Enter a valid Pro Tools memory location number."), &RurireLogger::error,
            command + QStringLiteral(" failed: enter a valid memory location number."));
        return;
    }
    // The number is copied into the job, so editing the input while the job waits does not change
    // where it cues.
    runManualProToolsOperation(command, location,
        [job, location = *location](ProToolsClient& client) { return job(client, location); });
}

void RurireState::stop()
{
    // No isArmed() check here, unlike the manual cues: a stop can be sent while the bridge is
    // disarmed.
    if (!outputSettings().proToolsEnabled) {
        m_logger.warning(QStringLiteral("Stop requires Pro Tools output to be enabled."));
        return;
    }
    runManualProToolsOperation(
        QStringLiteral("Stop"), std::nullopt, [](ProToolsClient& client) { return client.stop(); });
}

void RurireState::stopFromAPIAsync(ProToolsCompletion done, const RurireRequestWatch& watch)
{
    m_remoteWork.run(
        std::nullopt, QStringLiteral("Stop"), ProToolsRemoteWork::Sharing::identical, watch,
        [](ProToolsClient& client, ProToolsJobTicket& ticket) { return client.stop(ticket.check()); },
        std::move(done));
}

void RurireState::cueFromAPIAsync(qint64 memoryLocation, const std::optional<QString>& songTitle,
    ProToolsCompletion done, const RurireRequestWatch& watch)
{
    // Logged on arrival, so the line is there whatever becomes of the request in m_remoteWork.
    logCueRequest(memoryLocation, songTitle);
    m_remoteWork.run(
        memoryLocation, QStringLiteral("Cue"), ProToolsRemoteWork::Sharing::identical, watch,
        [memoryLocation](ProToolsClient& client, ProToolsJobTicket& ticket) {
            return client.cue(memoryLocation, ticket.check());
        },
        std::move(done));
}

void RurireState::cueAndPlayFromAPIAsync(qint64 memoryLocation, const std::optional<QString>& songTitle,
    ProToolsCompletion done, const RurireRequestWatch& watch)
{
    logCueRequest(memoryLocation, songTitle);
    m_remoteWork.run(
        memoryLocation, QStringLiteral("Cue + Play"), ProToolsRemoteWork::Sharing::identical, watch,
        [memoryLocation](ProToolsClient& client, ProToolsJobTicket& ticket) {
            // Passing the ticket lets runSteps() end the job between stop, cue and play, which the
            // window's version does not do.
            return cueAndPlayJob(client, memoryLocation, &ticket);
        },
        std::move(done));
}

void RurireState::listMemoryLocationsFromAPIAsync(ProToolsCompletion done, const RurireRequestWatch& watch)
{
    const QString command = QStringLiteral("List Memory Locations");
    if (!outputSettings().proToolsEnabled) {
        // Built in the shape of a failed client result, so that apply(), log() and the caller can
        // handle it like any other failure.
        ProToolsClientResult refused;
        refused.ok = false;
        refused.status = currentOutputStatus();
        refused.statusKind = ProToolsStatusKind::other;
        refused.message = QStringLiteral("Memory locations require Pro Tools output to be enabled.");
        refused.errorCode = ProToolsClientErrorCode::commandFailed;
        // Delivered from the event loop like every Pro Tools result, so no caller meets its own callback
        // inside this call; dropped when the coordinator is gone by then.
        rurire::postTo(this, [this, command, refused, done = std::move(done)]() mutable {
            // State and log are brought up to date before the callback runs, and refused is moved
            // last because both calls read it.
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
