/*
 * Records calls and picks their answers under one mutex, with one condition variable that wakes
 * both held calls and tests waiting for a count. A call is recorded, held if asked, then answered
 * from the queue, the standing result or a stub, in that order.
 */
#include "support/ScriptableProToolsClient.h"

#include "ProTools/StubProToolsClient.h"

void ScriptableProToolsClient::setResult(Operation operation, ProToolsClientResult result)
{
    std::lock_guard lock(m_mutex);
    m_results[operation] = std::move(result);
}

void ScriptableProToolsClient::pushResult(Operation operation, ProToolsClientResult result)
{
    std::lock_guard lock(m_mutex);
    m_queued[operation].push_back(std::move(result));
}

void ScriptableProToolsClient::setHolding(bool holding)
{
    {
        std::lock_guard lock(m_mutex);
        m_holding = holding;
    }
    m_changed.notify_all();
}

void ScriptableProToolsClient::release(int calls)
{
    {
        std::lock_guard lock(m_mutex);
        // Releases are counted, so an early one is not lost: release(2) with nothing held lets the
        // next two held calls through and the third waits.
        m_releases += calls;
    }
    m_changed.notify_all();
}

bool ScriptableProToolsClient::waitForCalls(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_calls.size() >= count; });
}

std::vector<ScriptableProToolsClient::Call> ScriptableProToolsClient::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<ScriptableProToolsClient::Operation> ScriptableProToolsClient::operations() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Operation> operations;
    for (const Call& call : m_calls)
        operations.push_back(call.operation);
    return operations;
}

int ScriptableProToolsClient::cancelCount() const
{
    std::lock_guard lock(m_mutex);
    return m_cancels;
}

void ScriptableProToolsClient::cancel() noexcept
{
    {
        std::lock_guard lock(m_mutex);
        // The count never goes down, so after one cancel() later calls are not held either.
        ++m_cancels;
    }
    m_changed.notify_all();
}

ProToolsClientResult ScriptableProToolsClient::answer(
    Operation operation, std::optional<qint64> memoryLocation)
{
    std::unique_lock lock(m_mutex);
    m_calls.push_back({operation, memoryLocation, std::this_thread::get_id()});
    // Notified before the hold begins, so waitForCalls() can see a call that is still held.
    m_changed.notify_all();
    if (m_holding) {
        m_changed.wait(lock, [this] { return !m_holding || m_releases > 0 || m_cancels > 0; });
        if (m_releases > 0)
            --m_releases;
    }

    // The answer is chosen after the wait, so a result set while the call is held still counts.
    std::deque<ProToolsClientResult>& queued = m_queued[operation];
    if (!queued.empty()) {
        ProToolsClientResult result = std::move(queued.front());
        queued.pop_front();
        return result;
    }
    if (const auto standing = m_results.find(operation); standing != m_results.end())
        return standing->second;

    StubProToolsClient stub;
    switch (operation) {
    case Operation::connect:
        return stub.connect();
    case Operation::getHealth:
        return stub.getHealth();
    case Operation::refreshStatus:
        return stub.refreshStatus();
    case Operation::listMemoryLocations:
        return stub.listMemoryLocations();
    case Operation::cue:
        return stub.cue(memoryLocation.value_or(0));
    case Operation::play:
        return stub.play();
    case Operation::stop:
        // Leaves the switch for the return below, so every path ends in a return.
        break;
    }
    return stub.stop();
}
