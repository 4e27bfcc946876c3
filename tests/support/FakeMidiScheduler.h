#pragma once

#include "MIDI/MidiScheduler.h"

#include <QPointer>

#include <functional>
#include <vector>

// A scheduler with a hand-driven clock: jobs run only inside advance(), in order of their due times
// (then of scheduling), and never once their context is gone.
class FakeMidiScheduler final : public MidiScheduler
{
public:
    void schedule(int delayMs, QObject* context, std::function<void()> job) override;
    // Starts at the clock's epoch.
    Clock::time_point now() const override { return Clock::time_point(std::chrono::milliseconds(m_nowMs)); }

    // Moves the clock on by `ms` and runs every job that falls due meanwhile, jobs scheduled by those
    // jobs included.
    void advance(qint64 ms);
    // Moves the clock on by `ms` and runs nothing, as a main loop that stands still: what fell due meanwhile
    // runs late, at the next advance().
    void standStill(qint64 ms) { m_nowMs += ms; }

    // Jobs that are waiting and would still run.
    int waiting() const;
    // Every delay asked for, in order.
    const std::vector<int>& requestedDelays() const { return m_requestedDelays; }

private:
    struct Job
    {
        qint64 dueMs = 0;
        QPointer<QObject> context;
        std::function<void()> run;
    };

    qint64 m_nowMs = 0;
    std::vector<Job> m_jobs;
    std::vector<int> m_requestedDelays;
};
