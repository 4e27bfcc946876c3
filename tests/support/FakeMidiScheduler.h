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

    // Moves the clock on by `ms` and runs every job that falls due meanwhile, jobs scheduled by those
    // jobs included.
    void advance(qint64 ms);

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
