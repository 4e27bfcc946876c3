#pragma once

// A private JACK server made to complete no cycle, one of two ways, and let go again: its process stopped, or
// its cycles held by a client that never finishes one (as a driver that waits for its clock holds them). Used
// on the test's thread.

#include "support/JackCycleHolder.h"
#include "support/PrivateJackServer.h"

#include <array>
#include <csignal>
#include <optional>

class JackServerStall
{
public:
    enum class Way { processStopped, cyclesHeld };
    static constexpr std::array<Way, 2> ways{Way::processStopped, Way::cyclesHeld};

    static const char* name(Way way)
    {
        return way == Way::cyclesHeld ? "its cycles held" : "its process stopped";
    }
    // PipeWire goes on with the other clients' cycles without one that takes too long.
    static bool possible(Way way, const PrivateJackServer& server)
    {
        return way == Way::processStopped || server.kind() == PrivateJackServer::Kind::jackd;
    }

    // The clients that the test makes after the stall's making close first, while the server runs again:
    // closing would wait on a server that stands still.
    JackServerStall(PrivateJackServer& server, Way way)
        : m_server(server)
        , m_way(way)
    {
        if (way == Way::cyclesHeld)
            m_holder.emplace();
    }
    ~JackServerStall() { end(); }
    JackServerStall(const JackServerStall&) = delete;
    JackServerStall& operator=(const JackServerStall&) = delete;

    // True once the server completes no cycle.
    bool begin()
    {
        if (m_way == Way::cyclesHeld)
            return m_holder->reachesServer() && m_holder->hold();
        m_server.signal(SIGSTOP);
        return m_server.waitUntilStopped();
    }
    void end()
    {
        if (m_holder)
            m_holder->release();
        else
            m_server.signal(SIGCONT);
    }

private:
    PrivateJackServer& m_server;
    Way m_way;
    std::optional<JackCycleHolder> m_holder;
};
