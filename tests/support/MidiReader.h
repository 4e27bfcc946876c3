#pragma once

// An RtMidiIn client that connects to the bridge's virtual source on one MIDI system (JACK, CoreMIDI) and
// keeps what arrives. Its callback runs on the MIDI system's thread; the test reads on the main thread.

#include "MIDI/MidiRurireManager.h"

#include <RtMidi.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

// A silent note (channel 16, note 0, velocity 0) that proves a connection carries messages; the reader
// keeps it out of what it received.
constexpr quint8 probeNote = 0;
constexpr quint8 probeChannel = 16;

inline bool isProbe(const Bytes& bytes)
{
    return bytes.size() == 3 && (bytes[0] & 0x0F) == probeChannel - 1 && bytes[1] == probeNote;
}

// An RtMidiIn on one MIDI system that connects to the bridge's source, named `sourcePort` there, and keeps
// what it receives; its callback runs on that system's thread.
class MidiReader
{
public:
    struct Received
    {
        Bytes bytes;
        Clock::time_point at;
    };

    // Each reader has a name of its own: JACK may refuse a client that reuses the name of one that has
    // only just closed.
    MidiReader(RtMidi::Api api, std::string sourcePort)
        : m_in(api, "Tavi Test Reader " + std::to_string(++s_readers))
        , m_sourcePort(std::move(sourcePort))
    {
        m_in.setErrorCallback(&MidiReader::recordError, this);
        m_in.setCallback(&MidiReader::receive, this);
    }

    // Whether this reader reached the MIDI system's server; a port of its own is the proof.
    bool reachesServer()
    {
        m_in.openVirtualPort("in");
        return m_error.empty();
    }

    std::vector<std::string> outputPorts()
    {
        std::vector<std::string> names;
        for (unsigned int i = 0; i < m_in.getPortCount(); ++i)
            names.push_back(m_in.getPortName(i));
        return names;
    }

    bool lists(const std::string& portName)
    {
        const std::vector<std::string> names = outputPorts();
        return std::find(names.begin(), names.end(), portName) != names.end();
    }

    // Connects the reader's port to the manager's source. A MIDI system may put a connection into effect
    // later (JACK at a later process cycle), so this sends probes until one arrives: whatever follows then
    // arrives too.
    bool connectTo(MidiRurireManager& manager)
    {
        return connectTo([&] { manager.sendNote(probeNote, probeChannel, 0, 0); });
    }

    // The same for a source in another process: `sendProbe` makes that source send one probe note.
    bool connectTo(const std::function<void()>& sendProbe)
    {
        const std::vector<std::string> names = outputPorts();
        const auto found = std::find(names.begin(), names.end(), m_sourcePort);
        if (found == names.end())
            return false;
        m_in.openPort(unsigned(found - names.begin()), "in");
        if (!m_error.empty())
            return false;
        for (int attempt = 0; attempt < 30; ++attempt) {
            sendProbe();
            if (QTest::qWaitFor([&] { return m_probesSeen.load() > 0; }, 100))
                return true;
        }
        return false;
    }

    std::vector<Received> received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    // Spins the Qt event loop (which runs the note-off timers) until `count` messages are in.
    bool waitFor(std::size_t count)
    {
        return QTest::qWaitFor([&] { return received().size() >= count; }, 3000);
    }

private:
    static void receive(double, std::vector<unsigned char>* message, void* self)
    {
        auto* reader = static_cast<MidiReader*>(self);
        if (isProbe(*message)) {
            ++reader->m_probesSeen;
            return;
        }
        std::lock_guard lock(reader->m_mutex);
        reader->m_received.push_back({*message, Clock::now()});
    }

    static void recordError(RtMidiError::Type type, const std::string& text, void* self)
    {
        if (type != RtMidiError::DEBUG_WARNING)
            static_cast<MidiReader*>(self)->m_error = text;
    }

    static inline int s_readers = 0;
    RtMidiIn m_in;
    std::string m_sourcePort;
    std::string m_error;
    std::atomic<int> m_probesSeen = 0;
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
};
