#pragma once

// Runs Pro Tools client calls away from the main thread: one at a time, in the order they were submitted.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

struct ProToolsClientResult;

class ProToolsExecutor
{
public:
    using Job = std::function<ProToolsClientResult()>;
    using Completion = std::function<void(ProToolsClientResult)>;

    virtual ~ProToolsExecutor() = default;

    // Queues `job`; `completion` later receives its result on the main thread.
    virtual void submit(Job job, Completion completion) = 0;
};

// The production executor: one worker thread with a FIFO queue. Results travel back to the main thread
// through its event loop.
class ProToolsWorker final : public ProToolsExecutor
{
public:
    // `interrupt` is called at shutdown, from the destroying thread, to cut short a call in flight.
    explicit ProToolsWorker(std::function<void()> interrupt = {},
        std::chrono::milliseconds shutdownLimit = std::chrono::seconds(3));
    // Skips jobs not yet started, interrupts the running one and waits for the thread, at most
    // `shutdownLimit`; a thread still blocked after that is left to finish on its own.
    ~ProToolsWorker() override;

    ProToolsWorker(const ProToolsWorker&) = delete;
    ProToolsWorker& operator=(const ProToolsWorker&) = delete;

    void submit(Job job, Completion completion) override;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QObject> m_home; // completions are dropped once it is gone
    std::function<void()> m_interrupt;
    std::chrono::milliseconds m_shutdownLimit;
};
