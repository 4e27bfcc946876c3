#pragma once

#include "Coordinator/ProToolsExecutor.h"
#include "ProTools/ProToolsClient.h"

#include <deque>
#include <utility>

// Holds every submitted job until the test releases it; a released job runs on the test's thread and
// its completion follows at once.
class ManualProToolsExecutor final : public ProToolsExecutor
{
public:
    void submit(Job job, Completion completion) override
    {
        m_pending.emplace_back(std::move(job), std::move(completion));
    }

    std::size_t pending() const { return m_pending.size(); }

    void runNext()
    {
        auto [job, completion] = std::move(m_pending.front());
        m_pending.pop_front();
        completion(job());
    }

    void runAll()
    {
        while (!m_pending.empty())
            runNext();
    }

private:
    std::deque<std::pair<Job, Completion>> m_pending;
};
