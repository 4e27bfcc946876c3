// The real RtMidi backend on the JACK server that scripts/test starts (JACK_DEFAULT_SERVER names it),
// read back by an RtMidiIn client.

#include "MIDI/MidiRurireError.h"
#include "MIDI/MidiRurireManager.h"
#include "MIDI/RtMidiBackend.h"
#include "support/Printers.h"
#include "support/ScopedEnvironment.h"

#include <RtMidi.h>

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

// Counts the allocations of the thread that asks for it, to show that a send allocates nothing.
namespace {
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

const std::string sourcePortName = "Tavi Doruri MIDI Client:Tavi Doruri MIDI";

std::shared_ptr<MidiBackend> jackBackend()
{
    return std::make_shared<RtMidiBackend>(RtMidiBackend::Api::jack);
}

std::string serverName()
{
    return qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER") ? qgetenv("JACK_DEFAULT_SERVER").toStdString()
                                                            : std::string("default");
}

// A silent note (channel 16, note 0, velocity 0) that proves a connection carries messages; the reader
// keeps it out of what it received.
constexpr quint8 probeNote = 0;
constexpr quint8 probeChannel = 16;

bool isProbe(const Bytes& bytes)
{
    return bytes.size() == 3 && (bytes[0] & 0x0F) == probeChannel - 1 && bytes[1] == probeNote;
}

// An RtMidiIn on JACK that keeps what it receives; its callback runs on JACK's thread.
class JackReader
{
public:
    struct Received
    {
        Bytes bytes;
        Clock::time_point at;
    };

    // Each reader has a name of its own: JACK may refuse a client that reuses the name of one that has
    // only just closed.
    JackReader()
        : m_in(RtMidi::UNIX_JACK, "Tavi Test Reader " + std::to_string(++s_readers))
    {
        m_in.setErrorCallback(&JackReader::recordError, this);
        m_in.setCallback(&JackReader::receive, this);
    }

    // Whether this reader reached a JACK server; a port of its own is the proof.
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

    // Connects the reader's port to the manager's source. JACK puts a connection into effect at a later
    // process cycle, so this sends probes until one arrives: whatever follows then arrives too.
    bool connectTo(MidiRurireManager& manager)
    {
        const std::vector<std::string> names = outputPorts();
        const auto found = std::find(names.begin(), names.end(), sourcePortName);
        if (found == names.end())
            return false;
        m_in.openPort(unsigned(found - names.begin()), "in");
        if (!m_error.empty())
            return false;
        for (int attempt = 0; attempt < 30; ++attempt) {
            manager.sendNote(probeNote, probeChannel, 0, 0);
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
        auto* reader = static_cast<JackReader*>(self);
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
            static_cast<JackReader*>(self)->m_error = text;
    }

    static inline int s_readers = 0;
    RtMidiIn m_in;
    std::string m_error;
    std::atomic<int> m_probesSeen = 0;
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
};

class RtMidiJackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(reader.reachesServer())
            << "No JACK server is reachable under the name \"" << serverName()
            << "\". scripts/test starts one; by hand: jackd --no-realtime -n NAME -d dummy -r 48000 -p 128 & "
               "and export JACK_DEFAULT_SERVER=NAME.";
    }

    void TearDown() override
    {
        manager.stop();
        // RtMidiIn unregisters its port while its client is active; with JACK's notifications about the
        // source's departure still in flight that can crash libjack (JACK2 issue 216), so let them pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    JackReader reader;
    MidiRurireManager manager{jackBackend(), std::make_shared<PreciseTimerMidiScheduler>()};
};

TEST_F(RtMidiJackTest, StartPublishesTheVirtualSourceAndStopRemovesIt)
{
    manager.start();
    EXPECT_TRUE(manager.isRunning());
    EXPECT_TRUE(reader.lists(sourcePortName)) << "ports: " << testing::PrintToString(reader.outputPorts());

    manager.stop();
    EXPECT_FALSE(manager.isRunning());
    EXPECT_FALSE(reader.lists(sourcePortName));
}

TEST_F(RtMidiJackTest, ReceiverGetsTheNoteOnAtOnceAndTheNoteOffAfterTheDuration)
{
    manager.start();
    ASSERT_TRUE(reader.connectTo(manager));
    constexpr auto duration = std::chrono::milliseconds(200);

    const Clock::time_point sentAt = Clock::now();
    manager.sendNote(60, 1, 100, duration.count());
    ASSERT_TRUE(reader.waitFor(2));

    const std::vector<JackReader::Received> received = reader.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].bytes, (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(received[1].bytes, (Bytes{0x80, 0x3C, 0x00}));
    EXPECT_GE(received[1].at - sentAt, duration);
}

TEST_F(RtMidiJackTest, StopDeliversThePendingNoteOffBeforeTheSourceCloses)
{
    manager.start();
    ASSERT_TRUE(reader.connectTo(manager));

    manager.sendNote(62, 2, 90, 60'000);
    ASSERT_TRUE(reader.waitFor(1));
    manager.stop();
    ASSERT_TRUE(reader.waitFor(2));

    const std::vector<JackReader::Received> received = reader.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].bytes, (Bytes{0x81, 0x3E, 0x00}));
}

TEST_F(RtMidiJackTest, ASendAllocatesNothing)
{
    RtMidiBackend backend(RtMidiBackend::Api::jack);
    const MidiBackend::Handle source = backend.createSource(
        backend.createClient(QStringLiteral("Tavi Test Sender")), QStringLiteral("out"));

    allocationCount = 0;
    countingAllocations = true;
    for (int i = 0; i < 100; ++i)
        backend.send(source, {0x90, 0x3C, 0x64});
    countingAllocations = false;

    EXPECT_EQ(allocationCount, 0);
}

TEST(RtMidiJackWithoutServer, StartFailsWithTheBackendErrorAndStaysStopped)
{
    const ScopedEnvironment noServer("JACK_DEFAULT_SERVER", QByteArray("tavi-test-no-such-server"));
    MidiRurireManager manager(jackBackend(), std::make_shared<PreciseTimerMidiScheduler>());

    try {
        manager.start();
        ADD_FAILURE() << "started without a JACK server";
    } catch (const MidiRurireError& error) {
        EXPECT_EQ(error.kind(), MidiRurireError::Case::backend);
        // RtMidi's own words follow the prefix, e.g. "MidiOutJack::initialize: JACK server not running?".
        EXPECT_TRUE(error.description().startsWith(QLatin1String("MIDI backend error: "))) << error.what();
        EXPECT_TRUE(error.backendMessage().contains(QLatin1String("JACK"))) << error.what();
    }
    EXPECT_FALSE(manager.isRunning());
}

} // namespace
