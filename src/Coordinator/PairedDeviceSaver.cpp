/*
 * Saves device lists from two threads into one store and keeps an older list from overwriting a
 * newer one. Each save takes the next number from m_issued; save writes on the calling thread,
 * while saveInBackground leaves its list in a single slot that the thread in run empties. Two
 * mutexes split the work: one guards the slot and the stop flag, the other is held during the
 * write itself, so queueing a list never waits for the disk.
 */
#include "Coordinator/PairedDeviceSaver.h"

#include "Model/QueuedCall.h"
#include "Model/StoreFiles.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

struct PairedDeviceSaver::Shared
{
    Shared(PairedDeviceStore store, QObject* context, FailureReport backgroundSaveFailed)
        : store(std::move(store))
        , context(context)
        , backgroundSaveFailed(std::move(backgroundSaveFailed))
    {
    }

    // Writes `devices` unless a later list is in the file already.
    void write(quint64 order, const std::vector<PairedDevice>& devices, rurire::StoreSave kind)
    {
        const std::lock_guard lock(fileMutex);
        // Example: the thread has taken list 4 but not begun to write when save issues 5. List 5
        // is written first, then 4 <= 5 and list 4 is dropped.
        if (order <= written)
            return;
        written = order;
        store.save(devices, kind);
    }

    void run()
    {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return pending || stopping; });
            // Stopping alone does not end the loop: a list still in the slot is written first, and
            // the next round returns.
            if (!pending)
                return;
            auto [order, devices] = std::move(*pending);
            pending.reset();
            lock.unlock();
            try {
                write(order, devices, rurire::StoreSave::update);
            } catch (const StoreError& error) {
                // The report is copied into the call, which may run after this object is gone.
                rurire::postTo(context, [report = backgroundSaveFailed, description = error.description()] {
                    report(description);
                });
            }
            lock.lock();
        }
    }

    const PairedDeviceStore store;
    QObject* const context;
    const FailureReport backgroundSaveFailed;
    std::mutex fileMutex; // held while the file is written
    quint64 written = 0; // the order of the list in the file; under fileMutex

    std::mutex mutex;
    std::condition_variable wake;
    std::optional<std::pair<quint64, std::vector<PairedDevice>>> pending; // under mutex
    bool stopping = false; // under mutex
};

PairedDeviceSaver::PairedDeviceSaver(
    PairedDeviceStore store, QObject* context, FailureReport backgroundSaveFailed)
    : m_shared(std::make_unique<Shared>(std::move(store), context, std::move(backgroundSaveFailed)))
    , m_thread([shared = m_shared.get()] { shared->run(); })
{
}

PairedDeviceSaver::~PairedDeviceSaver()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_one();
    m_thread.join();
}

void PairedDeviceSaver::save(const std::vector<PairedDevice>& devices, rurire::StoreSave kind)
{
    m_shared->write(++m_issued, devices, kind);
}

void PairedDeviceSaver::saveInBackground(std::vector<PairedDevice> devices)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        // emplace replaces a list the thread has not taken yet, so only the newest one waits.
        m_shared->pending.emplace(++m_issued, std::move(devices));
    }
    m_shared->wake.notify_one();
}
