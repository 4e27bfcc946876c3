#pragma once

// Where the MIDI service's calls that may wait on its server run (making and closing a client): the
// interface, inline for backends that never wait, and a thread of its own. Jobs are given on the main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Runs jobs one at a time, in the order they were given.
class MidiServiceRunner
{
public:
    virtual ~MidiServiceRunner() = default;

    virtual void run(std::function<void()> job) = 0;
};

// Runs each job at once, inside run(): for backends whose calls never wait, such as the tests' recorder.
class InlineMidiServiceRunner final : public MidiServiceRunner
{
public:
    void run(std::function<void()> job) override { job(); }
};

// One thread that runs the jobs, so that the main thread never waits on the MIDI server. Destruction waits
// up to shutdownWait for the jobs given so far (closing the source lets its last note-offs out); a job still
// waiting on a server that does not answer is left to finish on its own, with the jobs behind it.
class MidiServiceThread final : public MidiServiceRunner
{
public:
    static constexpr auto shutdownWait = std::chrono::milliseconds(150);

    MidiServiceThread();
    ~MidiServiceThread() override;

    MidiServiceThread(const MidiServiceThread&) = delete;
    MidiServiceThread& operator=(const MidiServiceThread&) = delete;

    void run(std::function<void()> job) override;

private:
    struct Queue;

    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
};
