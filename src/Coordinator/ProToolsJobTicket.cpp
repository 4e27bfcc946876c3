/*
 * Decides under one mutex whether a job may take its next step, from the requests waiting for it
 * and three flags that are set but never cleared. Because letGo and maySend take the same lock,
 * one of them comes first: either the request is let go before the change is sent, or the send is
 * recorded and the request stays for the result.
 */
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
    if (m_sent)
        return false;
    std::erase_if(m_waiting, [&](const Waiting& waiting) { return waiting.watch == watch; });
    if (m_waiting.empty())
        m_givenUp = true;
    return true;
}

// One live request is enough. If the first must start by 10 s and a second joins with 18 s, the
// job stays wanted up to and including 18 s.
bool ProToolsJobTicket::isWanted(Clock::time_point now) const
{
    return !m_givenUp && std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting& waiting) {
        return !waiting.watch.peerHasGone() && now <= waiting.startBy;
    });
}

bool ProToolsJobTicket::start(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_started)
        return false;
    if (!isWanted(now)) {
        m_givenUp = true;
        return false;
    }
    m_started = true;
    return true;
}

bool ProToolsJobTicket::mayGoOn(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (!isWanted(now)) {
        m_givenUp = true;
        return false;
    }
    return true;
}

ProToolsJobCheck ProToolsJobTicket::check()
{
    return {
        .mayGoOn = [this] { return mayGoOn(Clock::now()); },
        .maySend =
            [this] {
                // Asking and marking happen under one lock; otherwise letGo could release the last
                // request between the two and the change would still go out.
                std::lock_guard lock(m_mutex);
                if (!isWanted(Clock::now())) {
                    m_givenUp = true;
                    return false;
                }
                m_sent = true;
                return true;
            },
    };
}

bool ProToolsJobTicket::hasStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

bool ProToolsJobTicket::hasSent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

// False for a job refused by start, which is given up without having started; callers tell that
// case apart with hasStarted.
bool ProToolsJobTicket::wasHeldBack() const
{
    std::lock_guard lock(m_mutex);
    return m_started && m_givenUp;
}
