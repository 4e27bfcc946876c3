#pragma once

// Delayed work, such as note-offs, on the main thread: the interface and Qt's precise timers.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>

// Runs delayed work, such as note-offs, on the thread of a context object.
class MidiScheduler
{
public:
    using Clock = std::chrono::steady_clock;

    virtual ~MidiScheduler() = default;

    // The time by the clock that the delays are measured on.
    virtual Clock::time_point now() const { return Clock::now(); }

    // Runs `job` on the context's thread no earlier than `delayMs` (0 or more) from now, never inside
    // this call, even for 0. The job is dropped when the context is destroyed before it runs.
    virtual void schedule(int delayMs, QObject* context, std::function<void()> job) = 0;
};

// Qt's timers in precise mode: the default coarse timers may fire up to 5 % early from 2 s on. One timer,
// set for the earliest job, serves every job, so a note costs no timer object of its own. Jobs due at the
// same time run in the order they were scheduled. The scheduler and every context live on one thread.
class PreciseTimerMidiScheduler final : public MidiScheduler
{
public:
    PreciseTimerMidiScheduler();

    void schedule(int delayMs, QObject* context, std::function<void()> job) override;

private:
    struct Job
    {
        QPointer<QObject> context;
        std::function<void()> run;
    };

    void runDueJobs();
    // The timer set for the earliest job, or stopped when none is left.
    void setTimer();
    void dropJobsOfDestroyedContexts();

    QTimer m_timer;
    std::multimap<Clock::time_point, Job> m_jobs;
    // The last context a job came with, whose destruction drops its jobs at once.
    QPointer<QObject> m_watchedContext;
};
