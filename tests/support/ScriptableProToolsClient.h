#pragma once

// A ProToolsClient whose answers a test chooses, for the coordinator's tests. It records every call with
// the thread that made it and can hold calls until the test lets them go. Thread-safe.

#include "ProTools/ProToolsClient.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class ScriptableProToolsClient final : public ProToolsClient
{
public:
    enum class Operation { connect, getHealth, refreshStatus, listMemoryLocations, cue, play, stop };

    struct Call
    {
        Operation operation;
        std::optional<qint64> memoryLocation; // cue only
        std::thread::id thread;
    };

    // Until told otherwise every operation answers as the stub does.
    void setResult(Operation operation, ProToolsClientResult result);
    // Answers the next call of the operation only; queued answers go before the standing one, in order.
    void pushResult(Operation operation, ProToolsClientResult result);

    // While holding, each call waits (after it is recorded) until release() lets it go or cancel() is called.
    void setHolding(bool holding);
    void release(int calls = 1);
    // Waits until `count` calls have been recorded; false when the time runs out first.
    bool waitForCalls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    std::vector<Call> calls() const;
    std::vector<Operation> operations() const;
    int cancelCount() const;

    ProToolsClientResult connect() noexcept override { return answer(Operation::connect); }
    ProToolsClientResult getHealth() noexcept override { return answer(Operation::getHealth); }
    ProToolsClientResult refreshStatus() noexcept override { return answer(Operation::refreshStatus); }
    // A listing in one page: it never asks whether it may go on.
    ProToolsClientResult listMemoryLocations(const ProToolsJobCheck& = {}) noexcept override
    {
        return answer(Operation::listMemoryLocations);
    }
    // Each asks `maySend` first, as if it sent its change at once; told no, it returns at once, unrecorded.
    ProToolsClientResult cue(qint64 memoryLocation, const ProToolsJobCheck& check = {}) noexcept override
    {
        return rurire::maySendNow(check) ? answer(Operation::cue, memoryLocation) : ProToolsClientResult();
    }
    ProToolsClientResult play(const ProToolsJobCheck& check = {}) noexcept override
    {
        return rurire::maySendNow(check) ? answer(Operation::play) : ProToolsClientResult();
    }
    ProToolsClientResult stop(const ProToolsJobCheck& check = {}) noexcept override
    {
        return rurire::maySendNow(check) ? answer(Operation::stop) : ProToolsClientResult();
    }
    void cancel() noexcept override;

private:
    ProToolsClientResult answer(Operation operation, std::optional<qint64> memoryLocation = std::nullopt);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<Operation, ProToolsClientResult> m_results;
    std::map<Operation, std::deque<ProToolsClientResult>> m_queued;
    std::vector<Call> m_calls;
    bool m_holding = false;
    int m_releases = 0;
    int m_cancels = 0;
};
