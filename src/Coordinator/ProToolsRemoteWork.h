#pragma once

// The phone's Pro Tools work: the jobs asked for with requests still waiting for them, each request until its
// time to start has passed, and the "not answering" notice while they wait too long. Main thread; the jobs
// run on the coordinator's Pro Tools thread.

#include "Coordinator/RurireCommandRecord.h"
#include "Coordinator/RurirePublished.h"
#include "Model/RurireRequestWatch.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ProToolsClient;
struct ProToolsClientResult;

// How long the phone's Pro Tools work may wait. Tests shorten them.
struct RurireProToolsWaits
{
    // A job that has not started this long after its request arrived is not run.
    std::chrono::milliseconds startWithin{10000};
    // The MIDI leg of a song or transport trigger goes after this even while its Pro Tools leg still works.
    std::chrono::milliseconds midiLegWaitsAtMost{500};
    // A request that has waited this long makes lastError say that Pro Tools is not answering.
    std::chrono::milliseconds notAnsweringAfter{2000};
};

class ProToolsRemoteWork
{
public:
    using Operation = std::function<ProToolsClientResult(ProToolsClient&)>;
    using Completion = std::function<void(ProToolsClientResult)>;
    enum class Sharing { identical, none };

    // What the remote work uses of the coordinator's; each outlives it.
    struct Uses
    {
        RurirePublished& published;
        RurireCommandRecord& record;
        const RurireProToolsWaits& waits;
        QObject* context; // the requests' start timers run on its thread
        // Runs the operation on the Pro Tools thread; the completion gets its result on the main thread.
        std::function<void(Operation operation, Completion completion)> runOnProToolsThread;
        // Publishes and logs a job's result, once for all the requests that share it.
        std::function<void(
            const ProToolsClientResult& result, std::optional<qint64> memoryLocation, const QString& command)>
            applyAndLog;
    };

    explicit ProToolsRemoteWork(Uses uses);
    ProToolsRemoteWork(const ProToolsRemoteWork&) = delete;
    ProToolsRemoteWork& operator=(const ProToolsRemoteWork&) = delete;

    // Each request waits, at most until its time to start has passed, for a job that is applied and logged
    // once for all the requests that share it.
    void run(std::optional<qint64> memoryLocation, const QString& command, Sharing sharing,
        const RurireRequestWatch& watch, Operation operation, Completion done);
    // While a request has waited longer than waits.notAnsweringAfter, lastError says how many wait. After
    // every result the coordinator applies.
    void updateNotAnsweringNotice();
    bool hasWaitingRequests() const { return !m_jobs.empty(); }

private:
    struct Job;
    // The request, already on the job's ticket, waits for the job's result until `startBy`.
    void waitFor(const std::shared_ptr<Job>& job, const RurireRequestWatch& watch,
        RurireRequestWatch::Clock::time_point startBy, Completion done);
    void finish(const std::shared_ptr<Job>& job, ProToolsClientResult result);
    // A request's time to start has passed: unless its job has started, it is answered that it was not sent.
    void letRequestGo(const std::weak_ptr<Job>& job, const RurireRequestWatch& watch);
    ProToolsClientResult notSentInTime(const Job& job) const;

    RurirePublished& m_published;
    RurireCommandRecord& m_record;
    const RurireProToolsWaits& m_waits;
    QObject* m_context;
    std::function<void(Operation, Completion)> m_runOnProToolsThread;
    std::function<void(const ProToolsClientResult&, std::optional<qint64>, const QString&)> m_applyAndLog;
    std::vector<std::shared_ptr<Job>> m_jobs; // each with requests still waiting for it
    QTimer m_notAnsweringTimer; // runs until the oldest waiting request has waited notAnsweringAfter
    std::optional<QString> m_notAnsweringNotice; // the lastError this part set, while it shows
};
