/*
 * Hands jobs from run() to one worker thread through a queue guarded by a single mutex and
 * condition variable. The destructor sets closing, but the worker returns only once the queue is
 * empty as well, so jobs already queued still get their turn.
 */
#include "MIDI/MidiServiceThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

// Shared with the thread, which may outlive the runner while a job waits on the server.
struct MidiServiceThread::Queue
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool busy = false;
    bool closing = false;

    void serve()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return closing || !jobs.empty(); });
            if (jobs.empty())
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            // Set under the same lock as the pop, so the destructor cannot take an empty queue for
            // finished work while this job runs.
            busy = true;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }
};

MidiServiceThread::MidiServiceThread()
    : m_queue(std::make_shared<Queue>())
    , m_thread([queue = m_queue] { queue->serve(); })
{
}

MidiServiceThread::~MidiServiceThread()
{
    bool done = false;
    {
        std::unique_lock lock(m_queue->mutex);
        m_queue->closing = true;
        m_queue->changed.notify_all();
        done = m_queue->changed.wait_for(
            lock, shutdownWait, [&] { return m_queue->jobs.empty() && !m_queue->busy; });
    }
    // With closing set, no jobs left and busy false, the worker has only to return, so join() does
    // not wait on a job.
    if (done)
        m_thread.join();
    else
        m_thread.detach();
}

void MidiServiceThread::run(std::function<void()> job)
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->jobs.push_back(std::move(job));
    m_queue->changed.notify_all();
}
