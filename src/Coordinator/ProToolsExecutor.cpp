#include "Coordinator/ProToolsExecutor.h"

#include "Model/QueuedCall.h"
#include "ProTools/ProToolsClient.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct ProToolsWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    bool done = false;
};

ProToolsWorker::ProToolsWorker(std::function<void()> interrupt, std::chrono::milliseconds shutdownLimit)
    : m_shared(std::make_shared<Shared>())
    , m_home(std::make_unique<QObject>())
    , m_interrupt(std::move(interrupt))
    , m_shutdownLimit(shutdownLimit)
{
    // The thread holds the shared state, never the worker, so it may outlive a worker that gave up waiting.
    std::thread([shared = m_shared] {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
            if (shared->stopping)
                break;
            std::function<void()> job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr; // release what the job holds before waiting again
            lock.lock();
        }
        shared->done = true;
        shared->finished.notify_all();
    }).detach();
}

ProToolsWorker::~ProToolsWorker()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->jobs.clear();
    }
    m_shared->wake.notify_all();
    if (m_interrupt)
        m_interrupt();
    std::unique_lock lock(m_shared->mutex);
    m_shared->finished.wait_for(lock, m_shutdownLimit, [&] { return m_shared->done; });
}

void ProToolsWorker::submit(Job job, Completion completion)
{
    QPointer<QObject> home = m_home.get();
    auto run = [home, job = std::move(job), completion = std::move(completion)]() mutable {
        ProToolsClientResult result = job();
        // The application object outlives every worker; whether this worker still exists is checked on
        // the main thread, where it is destroyed.
        rurire::postTo(QCoreApplication::instance(),
            [home, completion = std::move(completion), result = std::move(result)]() mutable {
                if (home)
                    completion(std::move(result));
            });
    };
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopping)
            return;
        m_shared->jobs.push_back(std::move(run));
    }
    m_shared->wake.notify_one();
}
