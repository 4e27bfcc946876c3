#pragma once

// A JACK client that holds its server's cycles on request, as a driver that waits for its clock does: jackd
// in its synchronous mode waits for every client before it begins the next cycle, so while this client's
// process callback waits, no client of the server completes a cycle. Held and released on the test's thread;
// the callback runs on JACK's.

#include <jack/jack.h>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <string>

class JackCycleHolder
{
public:
    explicit JackCycleHolder(const std::string& name = "Tavi Test Cycle Holder")
    {
        m_client = ::jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (!m_client)
            return;
        ::jack_set_process_callback(m_client, &JackCycleHolder::process, this);
        if (::jack_activate(m_client) != 0) {
            ::jack_client_close(m_client);
            m_client = nullptr;
        }
    }
    ~JackCycleHolder()
    {
        release();
        if (m_client)
            ::jack_client_close(m_client);
    }
    JackCycleHolder(const JackCycleHolder&) = delete;
    JackCycleHolder& operator=(const JackCycleHolder&) = delete;

    bool reachesServer() const { return m_client != nullptr; }

    // Holds the next cycle; true once a cycle is held.
    bool hold()
    {
        m_holding = true;
        QDeadlineTimer deadline(5000);
        while (!m_waiting && !deadline.hasExpired())
            QThread::msleep(1);
        return m_waiting;
    }
    void release()
    {
        m_holding = false;
        m_holding.notify_all();
    }

private:
    static int process(jack_nframes_t, void* holder)
    {
        auto* self = static_cast<JackCycleHolder*>(holder);
        if (self->m_holding) {
            self->m_waiting = true;
            self->m_holding.wait(true);
            self->m_waiting = false;
        }
        return 0;
    }

    jack_client_t* m_client = nullptr;
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_waiting{false};
};
