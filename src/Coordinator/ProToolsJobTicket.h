#pragma once

// Whether a Pro Tools job asked for by the phone may still start: the requests waiting for it, each with the
// time by which it must have started. The main thread adds requests and lets them go; the Pro Tools thread
// asks once, just before the job would run.

#include "Model/RurireRequestWatch.h"

#include <mutex>
#include <vector>

class ProToolsJobTicket
{
public:
    using Clock = RurireRequestWatch::Clock;

    // Main thread: false, and the request not added, when the job will never start.
    bool addRequest(const RurireRequestWatch& watch, Clock::time_point startBy);
    // Main thread: false when the job has already started, so the request waits for its result; otherwise
    // the request no longer waits, and once no request does, the job never starts.
    bool letGo(const RurireRequestWatch& watch);
    // Pro Tools thread, once: whether the job runs now. It does while some request still waits for it whose
    // time has not passed and whose phone has not gone.
    bool start(Clock::time_point now);
    // Any thread.
    bool hasStarted() const;

private:
    struct Waiting
    {
        RurireRequestWatch watch;
        Clock::time_point startBy;
    };
    mutable std::mutex m_mutex;
    std::vector<Waiting> m_waiting;
    bool m_started = false;
    bool m_givenUp = false;
};
