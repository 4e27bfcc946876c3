#pragma once

// Holds the coordinator's song-library writer before each write or clear until the test lets them go, so a
// test can act while a write is in flight. The hook runs on the writer's thread; the rest on the main thread.
// Declare it before the harness whose writer it holds: it must outlive the coordinator.

#include <QTest>

#include <condition_variable>
#include <functional>
#include <mutex>

class HeldSongLibraryWrites
{
public:
    ~HeldSongLibraryWrites() { release(); }

    // For CoordinatorHarness::beforeSongLibraryWrite.
    std::function<void()> hook()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            ++m_reached;
            m_wake.wait(lock, [this] { return m_released; });
        };
    }

    // Turns the event loop until `count` writes have reached the hook; false after a generous bound.
    bool waitUntilReached(int count)
    {
        return QTest::qWaitFor([&] { return reached() >= count; }, 10000);
    }

    int reached()
    {
        const std::lock_guard lock(m_mutex);
        return m_reached;
    }

    // Lets the held write and every later one go.
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_reached = 0; // under m_mutex
    bool m_released = false; // under m_mutex
};
