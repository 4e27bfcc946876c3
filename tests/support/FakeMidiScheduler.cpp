/*
 * Keeps waiting jobs in a plain list and runs them from advance(), which steps the clock to each
 * due time, so a job that reads now() or schedules another counts from there.
 */
#include "support/FakeMidiScheduler.h"

#include <algorithm>

void FakeMidiScheduler::schedule(int delayMs, QObject* context, std::function<void()> job)
{
    m_requestedDelays.push_back(delayMs);
    m_jobs.push_back({m_nowMs + delayMs, context, std::move(job)});
}

void FakeMidiScheduler::advance(qint64 ms)
{
    const qint64 targetMs = m_nowMs + ms;
    for (;;) {
        // Earliest due first; min_element keeps the first of equals, so ties run in scheduling order.
        const auto next = std::min_element(
            m_jobs.begin(), m_jobs.end(), [](const Job& a, const Job& b) { return a.dueMs < b.dueMs; });
        if (next == m_jobs.end() || next->dueMs > targetMs)
            break;
        // Taken out before it runs, since the job may call schedule() and change m_jobs.
        Job job = std::move(*next);
        m_jobs.erase(next);
        // After standStill() a due time may lie in the past; the clock must not go back.
        m_nowMs = std::max(m_nowMs, job.dueMs);
        if (job.context)
            job.run();
    }
    m_nowMs = targetMs;
}

int FakeMidiScheduler::waiting() const
{
    return int(
        std::count_if(m_jobs.begin(), m_jobs.end(), [](const Job& job) { return !job.context.isNull(); }));
}
