#pragma once

#include <QObject>

#include <functional>

// Runs delayed work, such as note-offs, on the thread of a context object.
class MidiScheduler
{
public:
    virtual ~MidiScheduler() = default;

    // Runs `job` on the context's thread no earlier than `delayMs` (0 or more) from now, never inside
    // this call, even for 0. The job is dropped when the context is destroyed before it runs.
    virtual void schedule(int delayMs, QObject* context, std::function<void()> job) = 0;
};

// Qt's timers in precise mode: the default coarse timers may fire up to 5 % early from 2 s on.
class PreciseTimerMidiScheduler final : public MidiScheduler
{
public:
    void schedule(int delayMs, QObject* context, std::function<void()> job) override;
};
