#pragma once

// Whether a Pro Tools job asked for by the phone may still take its next step: the requests waiting for it,
// each with the time by which it must have started. The main thread adds requests and lets them go; the
// Pro Tools thread asks before the job starts, between its steps and the pages of a listing, and right
// before a step sends Pro Tools what changes it.

#include "Model/RurireRequestWatch.h"
#include "ProTools/ProToolsClient.h"

#include <mutex>
#include <vector>

class ProToolsJobTicket
{
public:
    using Clock = RurireRequestWatch::Clock;

    // Main thread: false, and the request not added, when the job will take no further step.
    bool addRequest(const RurireRequestWatch& watch, Clock::time_point startBy);
    // Main thread, once the request's time to start has passed: false when the job has sent Pro Tools a
    // change, so the request waits for its result; otherwise the request no longer waits, and once no
    // request does, the job takes no further step.
    bool letGo(const RurireRequestWatch& watch);

    // Pro Tools thread, once: whether the job runs now. It does while some request still waits for it whose
    // time has not passed and whose phone has not gone.
    bool start(Clock::time_point now);
    // Pro Tools thread, before each step after the first: whether it still may, by the same rule.
    bool mayGoOn(Clock::time_point now);
    // What the job's client calls ask: between the pages of a listing, mayGoOn; right before they send a
    // change, mayGoOn again, a yes counting the change as sent. Holds this ticket by reference.
    ProToolsJobCheck check();

    // Any thread.
    bool hasStarted() const;
    bool hasSent() const;
    // Whether the job, once started, was told to take no further step.
    bool wasHeldBack() const;

private:
    struct Waiting
    {
        RurireRequestWatch watch;
        Clock::time_point startBy;
    };
    bool isWanted(Clock::time_point now) const; // with the mutex held

    mutable std::mutex m_mutex;
    std::vector<Waiting> m_waiting;
    bool m_started = false;
    bool m_sent = false;
    bool m_givenUp = false;
};
