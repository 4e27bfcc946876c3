#pragma once

// What the RtMidi backend knows of the JACK server its client reached, through a JACK client of its own. Made
// and destroyed on the MIDI service thread, looked at on the main thread before each send; JACK's threads
// only mark its cycles and the server's shutdown.

#include <jack/types.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// The server is known by what libjack reached, whatever server it is (JACK 2 under any name, JACK 1,
// PipeWire's JACK): its process is the peer of the sockets that libjack opened for the watch's client, and
// the server itself reports its shutdown and each cycle it completes. A server whose process cannot be told
// counts as running until it reports its shutdown. One that completes no cycle for stoppedAfter (or for two
// of its periods, when those are longer) counts as stopped until it has cycled again for settleTime.
class JackServerWatch
{
public:
    enum class State { running, stopped, lost };
    static constexpr auto stoppedAfter = std::chrono::milliseconds(100);
    // After standing still a server catches up with the time it lost, and what it carries in those first
    // cycles may be lost: it counts as stopped until it has cycled this long again.
    static constexpr auto settleTime = std::chrono::milliseconds(250);

    // Opens the watch's client on the server the environment names; raises MidiRurireError (the backend
    // case) when it cannot.
    explicit JackServerWatch(const std::string& clientName);
    // Closes the client.
    ~JackServerWatch();
    JackServerWatch(const JackServerWatch&) = delete;
    JackServerWatch& operator=(const JackServerWatch&) = delete;

    // A look before each send: a glance at the server's process and a read of the clock, no allocation, no
    // waiting. `why` is set to a sentence when the server is lost or stopped.
    State look(const char*& why) const;
    // Cycles the server has completed since the watch began.
    std::uint64_t cycles() const { return m_cycles.load(std::memory_order_acquire); }
    // The address of the server's socket as libjack reached it, when it has one; empty otherwise.
    const std::string& serverAddress() const { return m_serverAddress; }

private:
    static int onCycle(jack_nframes_t frames, void* watch);
    static int onPeriodChange(jack_nframes_t frames, void* watch);
    static void onShutdown(jack_status_t code, const char* reason, void* watch);

    jack_client_t* m_client = nullptr;
    int m_process = -1; // a descriptor of the server's process (Linux's pidfd); -1 when it is not known
    std::string m_serverAddress;
    std::atomic<std::chrono::steady_clock::rep> m_stoppedAfter; // stoppedAfter, or two periods
    std::atomic<std::uint64_t> m_cycles{0};
    std::atomic<std::chrono::steady_clock::rep> m_lastCycleAt{0}; // steady clock, in its own ticks
    // The first cycle after one that came more than m_stoppedAfter late.
    std::atomic<std::chrono::steady_clock::rep> m_resumedAt{0};
    std::atomic<bool> m_shutDown{false};
};

namespace rurire {

// Whether this process's libjack is PipeWire's.
bool jackIsPipeWire();

// True when no server that libjack could reach is where it would listen: a JACK 2 server of the environment's
// name (JACK_DEFAULT_SERVER, "default" when unset) or, with PipeWire's libjack, the PipeWire daemon, nor any
// address in `reached` (the servers libjack reached before). A cheap look for a start's back-off only: a
// server that is there where the look does not go is still reached by a start that makes a real attempt.
bool jackServiceLooksMissing(const std::string& reached);

} // namespace rurire
