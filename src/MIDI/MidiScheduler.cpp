#include "MIDI/MidiScheduler.h"

#include <algorithm>
#include <climits>

PreciseTimerMidiScheduler::PreciseTimerMidiScheduler()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { runDueJobs(); });
}

void PreciseTimerMidiScheduler::schedule(int delayMs, QObject* context, std::function<void()> job)
{
    if (context != m_watchedContext) {
        m_watchedContext = context;
        QObject::connect(context, &QObject::destroyed, &m_timer, [this] { dropJobsOfDestroyedContexts(); });
    }
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMs);
    const bool earliest = m_jobs.empty() || due < m_jobs.begin()->first;
    m_jobs.emplace(due, Job{context, std::move(job)}); // after the jobs due at the same time
    if (earliest)
        setTimer();
}

void PreciseTimerMidiScheduler::runDueJobs()
{
    // A job may schedule another; one due now runs in the next pass, never inside its scheduler's call.
    const Clock::time_point now = Clock::now();
    while (!m_jobs.empty() && m_jobs.begin()->first <= now) {
        Job job = std::move(m_jobs.begin()->second);
        m_jobs.erase(m_jobs.begin());
        if (job.context)
            job.run();
    }
    setTimer();
}

void PreciseTimerMidiScheduler::setTimer()
{
    if (m_jobs.empty()) {
        m_timer.stop();
        return;
    }
    // Rounded up: Qt's timers count whole milliseconds and must not fire before the job is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_jobs.begin()->first - Clock::now());
    m_timer.start(int(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX)));
}

void PreciseTimerMidiScheduler::dropJobsOfDestroyedContexts()
{
    std::erase_if(m_jobs, [](const auto& entry) { return entry.second.context.isNull(); });
    setTimer();
}
