#pragma once

// The phone's Pro Tools work: the jobs asked for with requests still waiting for them, each request until its
// time to start has passed, and the "not answering" notice while they wait too long. Main thread; the jobs
// run on the coordinator's Pro Tools thread, where they look at their tickets before each step.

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
class ProToolsJobTicket;
struct ProToolsClientResult;

// How long the phone's Pro Tools work may wait. Tests shorten them.
struct RurireProToolsWaits
{
    // A job that has not started this long after its request arrived is not run, and none of its steps
    // starts later: the phone, which waits 8 s, hears the answer.
    std::chrono::milliseconds startWithin{6000};
    // The MIDI leg of a song or transport trigger goes after this even while its Pro Tools leg still works.
    std::chrono::milliseconds midiLegWaitsAtMost{500};
    // A request that has waited this long makes lastError say that Pro Tools is not answering.
    std::chrono::milliseconds notAnsweringAfter{2000};
};

class ProToolsRemoteWork
{
public:
    // A job's steps, on the Pro Tools thread: it asks its ticket before each step after the first and hands
    // the ticket's check() to each client call, and returns the result of the last step that ran.
    using Operation = std::function<ProToolsClientResult(ProToolsClient&, ProToolsJobTicket&)>;
    using Completion = std::function<void(ProToolsClientResult)>;
    using ClientJob = std::function<ProToolsClientResult(ProToolsClient&)>;
    enum class Sharing { identical, none };

    // What the remote work uses of the Pro Tools leg's; each outlives it.
    struct Uses
    {
        RurirePublished& published;
        RurireCommandRecord& record;
        const RurireProToolsWaits& waits;
        QObject* context; // the requests' start timers run on its thread
        // Runs the job on the Pro Tools thread; the completion gets its result on the main thread.
        std::function<void(ClientJob job, Completion completion)> runOnProToolsThread;
        // How many jobs of any kind have been handed to the Pro Tools thread so far.
        std::function<quint64()> jobsQueued;
        // Publishes and logs a job's result, once for all the requests that share it.
        std::function<void(
            const ProToolsClientResult& result, std::optional<qint64> memoryLocation, const QString& command)>
            applyAndLog;
    };

    explicit ProToolsRemoteWork(Uses uses);
    ProToolsRemoteWork(const ProToolsRemoteWork&) = delete;
    ProToolsRemoteWork& operator=(const ProToolsRemoteWork&) = delete;

    // Each request waits, at most until its time to start has passed, for a job that is applied and logged
    // once for all the requests that share it. A request shares only an identical job queued last (waiting
    // or running, nothing queued after it), so that the request that came last is always sent last.
    void run(std::optional<qint64> memoryLocation, const QString& command, Sharing sharing,
        const RurireRequestWatch& watch, Operation operation, Completion done);
    // While a request whose phone is still there has waited longer than waits.notAnsweringAfter, lastError
    // says how many such requests wait. After every result the coordinator applies.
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
    // The job was held back after it had sent a part: what the last step that ran left.
    ProToolsClientResult restNotSent(const Job& job, ProToolsClientResult lastStep) const;

    Uses m_uses;
    std::vector<std::shared_ptr<Job>> m_jobs; // each with requests still waiting for it
    // Runs until the oldest waiting request has waited notAnsweringAfter, then while the notice shows, so
    // that it counts the phones that go meanwhile.
    QTimer m_notAnsweringTimer;
    bool m_isNotAnsweringRaised = false;
};
