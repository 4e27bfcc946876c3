#pragma once

// The Pro Tools leg: the client, the thread its calls run on, the phone's work waiting for it, and how each
// result reaches the published fields and the log. Every operation returns at once and its result is applied
// later. Main thread; the client's calls run on the Pro Tools thread, one at a time, in order.

#include "Coordinator/ProToolsRemoteWork.h"
#include "Coordinator/RurireCommandRecord.h"
#include "Coordinator/RurirePublished.h"
#include "Model/RurireLogger.h"
#include "Model/RurireRequestWatch.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProToolsClient;
class ProToolsExecutor;
struct ProToolsClientResult;

class RurireProToolsLeg
{
public:
    using Completion = std::function<void(ProToolsClientResult)>;

    // What the leg uses of the coordinator's; each outlives it.
    struct Uses
    {
        RurirePublished& published;
        RurireCommandRecord& record;
        RurireLogger& logger;
        QObject* context; // results arrive on its thread, and are dropped once it is gone
    };

    // `client`: none, the factory chooses (its log lines go to `uses.logger`); `executor`: none, a worker
    // thread that cuts a call in flight short when it is destroyed.
    RurireProToolsLeg(Uses uses, std::shared_ptr<ProToolsClient> client,
        std::unique_ptr<ProToolsExecutor> executor, RurireProToolsWaits waits);
    // Waits for a call in flight, within the executor's bound; results still to come are dropped.
    ~RurireProToolsLeg();
    RurireProToolsLeg(const RurireProToolsLeg&) = delete;
    RurireProToolsLeg& operator=(const RurireProToolsLeg&) = delete;

    // From the phone: `done` receives the applied result on the main thread. `watch` is the request's: once
    // waits.startWithin has passed since its arrival, or its phone has gone, its job starts no further step
    // (none at all, or none after the stop or the cue of a cue-and-play, nor a further page of a listing),
    // and `done` receives a failure saying what was not sent; at that time a request whose job has sent
    // nothing yet is answered at once. A stop, cue or cue-and-play identical to the job queued last, waiting
    // or running, shares that job and its result. None of them asks the output switch but the listing.
    void cue(qint64 memoryLocation, const std::optional<QString>& songTitle, Completion done,
        const RurireRequestWatch& watch = {});
    void cueAndPlay(qint64 memoryLocation, const std::optional<QString>& songTitle, Completion done,
        const RurireRequestWatch& watch = {});
    void play(Completion done, const RurireRequestWatch& watch = {});
    void stop(Completion done, const RurireRequestWatch& watch = {});
    void listMemoryLocations(Completion done, const RurireRequestWatch& watch = {});

    // From the window. Cue and Cue + Play check the output switch, the arm switch and the memory-location
    // field, in that order, before they run with the field's number; one of the four runs at a time.
    void cueFromWindow();
    void cueAndPlayFromWindow();
    void stopFromWindow();
    void listMemoryLocationsFromWindow();
    // The memory-location field's number, when it holds a whole number above zero.
    std::optional<qint64> parsedMemoryLocation() const;

    // With the output on, connects, one connect at a time; off, shows "Disabled". False when a connect was
    // still on its way: its line is logged, nothing else done.
    bool connect();
    // The window's Health, with the output on: Pro Tools' health, applied as the Health command's result.
    void getHealth();
    // The window's timer and the health route: a quiet status refresh, with the output on and while none is
    // on its way nor any of the phone's work waits; it logs only what changed.
    void refreshStatusFromTimer();
    bool isStatusRefreshInFlight() const { return m_isStatusRefreshInFlight; }

private:
    using Operation = std::function<ProToolsClientResult(ProToolsClient&)>;

    // Runs `operation` on the Pro Tools thread; `completion` receives its result on the main thread.
    void run(Operation operation, Completion completion);
    void runManual(const QString& command, std::optional<qint64> memoryLocation, Operation operation);
    void runManualCue(
        const QString& command, ProToolsClientResult (*job)(ProToolsClient& client, qint64 memoryLocation));
    // `source`: whether the result is of a command of the user's or of the bridge's own status refreshes,
    // which clear only the error they raised.
    void apply(const ProToolsClientResult& result, std::optional<qint64> memoryLocation,
        const std::optional<QString>& command, RurireLastError::Source source);
    void log(const ProToolsClientResult& result);
    void logCueRequest(qint64 memoryLocation, const std::optional<QString>& songTitle);

    Uses m_uses;
    const RurireProToolsWaits m_waits;
    std::shared_ptr<ProToolsClient> m_client;
    bool m_isConnectInFlight = false;
    bool m_isStatusRefreshInFlight = false;
    bool m_isManualCommandInFlight = false;
    quint64 m_jobsQueued = 0; // every job handed to the Pro Tools thread so far
    ProToolsRemoteWork m_remoteWork;
    // The last member, so destroyed first: it waits for a call in flight.
    std::unique_ptr<ProToolsExecutor> m_executor;
};
