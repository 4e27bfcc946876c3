/*
 * Runs the phone's Pro Tools requests as jobs and answers each request once, either with the job's
 * result or with a failure when its time to start runs out. run joins a request to an identical
 * job or queues a new one; waitFor sets the request's timer, which leads to letRequestGo, and the
 * job's end leads to finish. The job's ticket is shared with the Pro Tools thread and settles
 * which of the two answers applies. m_jobs holds the jobs with requests still waiting, and
 * updateNotAnsweringNotice counts from it.
 */
#include "Coordinator/ProToolsRemoteWork.h"

#include "Coordinator/ProToolsJobTicket.h"
#include "ProTools/ProToolsClient.h"

#include <algorithm>

namespace {

// While the notice shows, how often it counts again the requests whose phone is still there.
constexpr std::chrono::milliseconds recountEvery{500};

} // namespace

// A job the phone asked for, from its submission until its result has been handed to every request that
// still waits for it.
struct ProToolsRemoteWork::Job
{
    std::optional<qint64> memoryLocation;
    QString command;
    Sharing sharing = Sharing::none;
    quint64 queuedAs = 0; // how many jobs had been queued once it was
    std::shared_ptr<ProToolsJobTicket> ticket = std::make_shared<ProToolsJobTicket>();
    // The ticket keeps its own list of the same watches for the Pro Tools thread; this one adds
    // the completions.
    struct Waiting
    {
        RurireRequestWatch watch;
        Completion done;
    };
    std::vector<Waiting> waiting;
};

ProToolsRemoteWork::ProToolsRemoteWork(Uses uses)
    : m_uses(std::move(uses))
{
    // One timer serves two purposes: first the wait until the notice is due, then the recounts
    // while it shows.
    m_notAnsweringTimer.setSingleShot(true);
    m_notAnsweringTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_notAnsweringTimer, &QTimer::timeout, [this] { updateNotAnsweringNotice(); });
}

void ProToolsRemoteWork::run(std::optional<qint64> memoryLocation, const QString& command, Sharing sharing,
    const RurireRequestWatch& watch, Operation operation, Completion done)
{
    const auto startBy = watch.arrivedAt() + m_uses.waits.startWithin;
    if (sharing == Sharing::identical && !m_jobs.empty()) {
        const std::shared_ptr<Job> newest = m_jobs.back();
        // Only the job queued last can be shared, so a request never jumps ahead of other work. If
        // the newest job was queued as number 7 and the count is now 8, something came after it
        // and the request gets a job of its own.
        if (newest->queuedAs == m_uses.jobsQueued() && newest->sharing == Sharing::identical
            && newest->command == command && newest->memoryLocation == memoryLocation) {
            if (newest->ticket->addRequest(watch, startBy)) {
                waitFor(newest, watch, startBy, std::move(done));
                return;
            }
            // The Pro Tools thread has just given it up; its result, on its way, is for its own requests.
            std::erase(m_jobs, newest);
        }
    }
    auto job = std::make_shared<Job>();
    job->memoryLocation = memoryLocation;
    job->command = command;
    job->sharing = sharing;
    job->ticket->addRequest(watch, startBy); // before the Pro Tools thread can look at the ticket
    // Listed before waitFor, whose notice update counts the requests by walking m_jobs.
    m_jobs.push_back(job);
    waitFor(job, watch, startBy, std::move(done));
    // A job that may not start anymore returns at once; its completion then finds that it never started.
    m_uses.runOnProToolsThread(
        [ticket = job->ticket, operation = std::move(operation)](ProToolsClient& client) {
            // An empty result is enough here: finish sees that the ticket never started and
            // replaces it.
            if (!ticket->start(ProToolsJobTicket::Clock::now()))
                return ProToolsClientResult();
            return operation(client, *ticket);
        },
        [this, job](ProToolsClientResult result) { finish(job, std::move(result)); });
    // Read after queueing, so that the count includes this job.
    job->queuedAs = m_uses.jobsQueued();
}

void ProToolsRemoteWork::waitFor(const std::shared_ptr<Job>& job, const RurireRequestWatch& watch,
    RurireRequestWatch::Clock::time_point startBy, Completion done)
{
    job->waiting.push_back({watch, std::move(done)});
    // Rounded up so the timer does not fire before startBy: 1.2 ms left becomes 2 ms. Time already
    // past becomes 0, which still goes through the event loop instead of answering from within
    // run.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(startBy - ProToolsJobTicket::Clock::now());
    QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), Qt::PreciseTimer, m_uses.context,
        [this, weak = std::weak_ptr<Job>(job), watch] { letRequestGo(weak, watch); });
    updateNotAnsweringNotice();
}

// The weak pointer lets a finished job go without waiting for its timers. When the ticket refuses
// because a change was sent, the request stays listed and finish answers it.
void ProToolsRemoteWork::letRequestGo(const std::weak_ptr<Job>& weak, const RurireRequestWatch& watch)
{
    const std::shared_ptr<Job> job = weak.lock();
    if (!job || !job->ticket->letGo(watch))
        return;
    const auto waiting = std::find_if(job->waiting.begin(), job->waiting.end(),
        [&](const Job::Waiting& request) { return request.watch == watch; });
    if (waiting == job->waiting.end())
        return;
    // Moved out first, since erasing the entry destroys the completion.
    const Completion done = std::move(waiting->done);
    job->waiting.erase(waiting);
    // With no one waiting, the job leaves the list and cannot be joined again; the queued call
    // still holds it until finish runs.
    if (job->waiting.empty())
        std::erase(m_jobs, job);
    const ProToolsClientResult result = notSentInTime(*job);
    // Applying tells the notice that one request fewer waits.
    m_uses.applyAndLog(result, job->memoryLocation, job->command);
    done(result);
}

// Picks the answer by how far the job got. Never started, or held back before any change was sent:
// nothing reached Pro Tools as a change, so notSentInTime. Held back after a change: restNotSent.
// Otherwise the result stands as it came.
void ProToolsRemoteWork::finish(const std::shared_ptr<Job>& job, ProToolsClientResult result)
{
    std::erase(m_jobs, job);
    if (job->waiting.empty())
        return; // every request was answered when its time to start passed
    if (!job->ticket->hasStarted() || (job->ticket->wasHeldBack() && !job->ticket->hasSent()))
        result = notSentInTime(*job);
    else if (job->ticket->wasHeldBack())
        result = restNotSent(*job, std::move(result));
    // Emptied before the completions run, so a start timer firing meanwhile finds no entry and
    // cannot answer a request twice.
    const std::vector<Job::Waiting> waiting = std::move(job->waiting);
    job->waiting.clear();
    m_uses.applyAndLog(result, job->memoryLocation, job->command);
    for (const Job::Waiting& request : waiting)
        request.done(result);
}

// Status and playback repeat what is already published, because no answer from Pro Tools stands
// behind this result.
ProToolsClientResult ProToolsRemoteWork::notSentInTime(const Job& job) const
{
    ProToolsClientResult result;
    result.ok = false;
    result.status = m_uses.published.proToolsStatus().title;
    result.statusKind = m_uses.published.proToolsStatus().kind;
    result.message = QStringLiteral("Pro Tools did not answer in time; the request was not sent.");
    result.playbackStatus = m_uses.published.playbackStatus();
    result.memoryLocation = job.memoryLocation;
    result.errorCode = ProToolsClientErrorCode::sdkConnectionFailed;
    return result;
}

// Keeps the status and playback fields of the last step, which did run, and overwrites only what
// marks the request as failed.
ProToolsClientResult ProToolsRemoteWork::restNotSent(const Job& job, ProToolsClientResult lastStep) const
{
    lastStep.ok = false;
    lastStep.message
        = QStringLiteral("Pro Tools did not answer in time; the rest of the request was not sent.");
    lastStep.memoryLocation = job.memoryLocation;
    lastStep.errorCode = ProToolsClientErrorCode::sdkConnectionFailed;
    return lastStep;
}

// Once shown, the notice stays, its count following the requests, until none waits.
void ProToolsRemoteWork::updateNotAnsweringNotice()
{
    qsizetype count = 0;
    std::optional<RurireRequestWatch::Clock::time_point> oldest;
    for (const auto& job : m_jobs) {
        for (const Job::Waiting& request : job->waiting) {
            if (request.watch.peerHasGone())
                continue;
            ++count;
            if (!oldest || request.watch.arrivedAt() < *oldest)
                oldest = request.watch.arrivedAt();
        }
    }
    // Reached with no jobs, and also when every waiting phone has gone.
    if (!oldest) {
        m_notAnsweringTimer.stop();
        if (m_isNotAnsweringRaised)
            m_uses.record.lastError().endCondition(RurireLastError::Condition::proToolsNotAnswering);
        m_isNotAnsweringRaised = false;
        return;
    }
    const auto waited = RurireRequestWatch::Clock::now() - *oldest;
    // Example: with a limit of 2000 ms and the oldest request waiting for 1200 ms, the timer is
    // set for 800 ms. The limit counts only until the notice is raised, so a younger request left
    // waiting keeps it up.
    if (!m_isNotAnsweringRaised && waited < m_uses.waits.notAnsweringAfter) {
        m_notAnsweringTimer.start(
            std::chrono::ceil<std::chrono::milliseconds>(m_uses.waits.notAnsweringAfter - waited));
        return;
    }
    m_isNotAnsweringRaised = true;
    m_uses.record.lastError().raiseCondition(RurireLastError::Condition::proToolsNotAnswering,
        QStringLiteral("Pro Tools is not answering; ")
            + (count == 1 ? QStringLiteral("1 request is")
                          : QString::number(count) + QStringLiteral(" requests are"))
            + QStringLiteral(" waiting."));
    // The count can fall through peerHasGone alone, without any request being answered, so it is
    // taken again on a timer.
    m_notAnsweringTimer.start(recountEvery);
}
