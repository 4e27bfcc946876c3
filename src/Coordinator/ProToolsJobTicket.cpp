#include "Coordinator/ProToolsJobTicket.h"

#include <algorithm>

bool ProToolsJobTicket::addRequest(const RurireRequestWatch& watch, Clock::time_point startBy)
{
    std::lock_guard lock(m_mutex);
    if (m_givenUp)
        return false;
    m_waiting.push_back({watch, startBy});
    return true;
}

bool ProToolsJobTicket::letGo(const RurireRequestWatch& watch)
{
    std::lock_guard lock(m_mutex);
    if (m_started)
        return false;
    std::erase_if(m_waiting, [&](const Waiting& waiting) { return waiting.watch == watch; });
    if (m_waiting.empty())
        m_givenUp = true;
    return true;
}

bool ProToolsJobTicket::start(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_givenUp || m_started)
        return false;
    const bool wanted = std::any_of(m_waiting.begin(), m_waiting.end(),
        [&](const Waiting& waiting) { return !waiting.watch.peerHasGone() && now <= waiting.startBy; });
    if (!wanted) {
        m_givenUp = true;
        return false;
    }
    m_started = true;
    return true;
}

bool ProToolsJobTicket::hasStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}
