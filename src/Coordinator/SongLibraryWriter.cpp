/*
 * The public methods wrap their work in jobs and append them to a mutex-guarded queue; one loop on
 * the writer's thread takes them from the front, runs each against the store and posts the outcome
 * to the context object. The queue and the stop flag are the only state that changes after
 * construction.
 */
#include "Coordinator/SongLibraryWriter.h"

#include "Model/QueuedCall.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

struct SongLibraryWriter::Shared
{
    using Job = std::function<void()>; // runs on the writer's thread

    void add(Job job)
    {
        {
            const std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return !jobs.empty() || stopping; });
            // Tested before the queue is looked at, so jobs still waiting are dropped and their
            // callbacks never run.
            if (stopping)
                return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // Unlocked while the job runs, so that add() does not wait for a disk write.
            lock.unlock();
            if (beforeEachJob)
                beforeEachJob();
            job();
            lock.lock();
        }
    }

    Shared(SongLibraryCacheStore store, QObject* context, std::function<void()> beforeEachJob)
        : store(std::move(store))
        , context(context)
        , beforeEachJob(std::move(beforeEachJob))
    {
    }

    const SongLibraryCacheStore store;
    QObject* const context;
    const std::function<void()> beforeEachJob;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs; // under mutex
    bool stopping = false; // under mutex
};

// m_shared is declared before m_thread, so the state exists before the thread starts using its raw
// pointer.
SongLibraryWriter::SongLibraryWriter(
    SongLibraryCacheStore store, QObject* context, std::function<void()> beforeEachJob)
    : m_shared(std::make_unique<Shared>(std::move(store), context, std::move(beforeEachJob)))
    , m_thread([shared = m_shared.get()] { shared->run(); })
{
}

SongLibraryWriter::~SongLibraryWriter()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        // Set under the mutex: otherwise the thread could miss the wake-up between its test and
        // its sleep, and join() would hang.
        m_shared->stopping = true;
    }
    m_shared->wake.notify_one();
    m_thread.join();
}

void SongLibraryWriter::save(CachedSongLibrary library, Saved saved)
{
    m_shared->add(
        [shared = m_shared.get(), library = std::move(library), saved = std::move(saved)]() mutable {
            std::optional<StoreError> failure;
            try {
                shared->store.saveLibrary(library);
            } catch (const StoreError& error) {
                failure = error;
            }
            rurire::postTo(shared->context,
                [library = std::move(library), failure = std::move(failure),
                    saved = std::move(saved)]() mutable { saved(std::move(library), std::move(failure)); });
        });
}

void SongLibraryWriter::clear(Cleared cleared)
{
    m_shared->add([shared = m_shared.get(), cleared = std::move(cleared)] {
        // The capture's initializer runs clear() here, on the writer's thread; only the result
        // travels to the context.
        rurire::postTo(shared->context, [failure = shared->store.clear(), cleared] { cleared(failure); });
    });
}
