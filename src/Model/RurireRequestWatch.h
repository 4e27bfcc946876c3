#pragma once

// When a request from the phone arrived and whether the phone is still waiting for its answer. The server
// thread marks the peer's close; the main thread and the Pro Tools thread read it.

#include <atomic>
#include <chrono>
#include <memory>

class RurireRequestWatch
{
public:
    using Clock = std::chrono::steady_clock;

    // A request that arrived now and whose peer never goes: what a request made inside the bridge has.
    RurireRequestWatch()
        : RurireRequestWatch(Clock::now())
    {
    }
    explicit RurireRequestWatch(Clock::time_point arrivedAt)
        : m_arrivedAt(arrivedAt)
        , m_gone(std::make_shared<std::atomic<bool>>(false))
    {
    }

    Clock::time_point arrivedAt() const { return m_arrivedAt; }
    // True once the peer has closed its end or the connection was closed without a reply. Any thread.
    bool peerHasGone() const { return m_gone->load(std::memory_order_acquire); }
    // Every copy sees it. Any thread.
    void markPeerGone() const { m_gone->store(true, std::memory_order_release); }

    // Two watches are equal when they watch the same request.
    bool operator==(const RurireRequestWatch& other) const { return m_gone == other.m_gone; }

private:
    Clock::time_point m_arrivedAt;
    std::shared_ptr<std::atomic<bool>> m_gone;
};
