// The real RtMidi backend on the JACK server that scripts/test starts (JACK_DEFAULT_SERVER names it),
// read back by an RtMidiIn client.

#include "MIDI/MidiRurireError.h"
#include "MIDI/MidiRurireManager.h"
#include "MIDI/RtMidiBackend.h"
#include "support/JackReader.h"
#include "support/Printers.h"
#include "support/PrivateJackServer.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

// Counts the allocations of the thread that asks for it, to show that a send allocates nothing. The
// nothrow forms (grpc uses them) are replaced too, so that every form frees what it allocated the same way.
namespace {
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void* countedAllocation(std::size_t size) noexcept
{
    if (countingAllocations)
        ++allocationCount;
    return std::malloc(size == 0 ? 1 : size);
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* memory = countedAllocation(size))
        return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

class RtMidiJackTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(reader.reachesServer()) << noServerHint(); }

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

// What the process writes to standard error while it lives.
class CapturedStandardError
{
public:
    CapturedStandardError()
    {
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedStandardError() { restore(); }

    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

QString startFailure(MidiRurireManager& manager, MidiStartAttempt attempt)
{
    try {
        manager.start(attempt);
    } catch (const MidiRurireError& error) {
        return error.description();
    }
    return QStringLiteral("(started)");
}

// Health starts the source on every request: while the server is missing each start fails the same way,
// quietly and without another costly try, and the first start after the server is there succeeds.
TEST(RtMidiJackWithoutServer, StartFailsAgainQuietlyUntilTheServerIsThere)
{
    ASSERT_TRUE(JackReader().reachesServer()) << noServerHint();
    MidiRurireManager manager(jackBackend(), std::make_shared<PreciseTimerMidiScheduler>());
    {
        const ScopedEnvironment noServer("JACK_DEFAULT_SERVER", QByteArray("tavi-test-no-such-server"));
        const QString first = startFailure(manager, MidiStartAttempt::whenDue);
        ASSERT_TRUE(first.startsWith(QLatin1String("MIDI backend error: "))) << first.toStdString();
        CapturedStandardError standardError;
        for (int attempt = 0; attempt < 20; ++attempt)
            EXPECT_EQ(startFailure(manager, MidiStartAttempt::whenDue), first);
        EXPECT_EQ(standardError.text(), QByteArray());
        EXPECT_FALSE(manager.isRunning());
    }
    manager.start(MidiStartAttempt::whenDue);
    EXPECT_TRUE(manager.isRunning());
    manager.stop();
}

// A start the user asks for tries for real each time, which JACK's client library answers on standard error
// with why it could not connect; the health starts between them still fail quietly.
TEST(RtMidiJackWithoutServer, AStartTheUserAsksForTriesEachTime)
{
    const ScopedEnvironment noServer("JACK_DEFAULT_SERVER", QByteArray("tavi-test-no-such-server"));
    MidiRurireManager manager(jackBackend(), std::make_shared<PreciseTimerMidiScheduler>());
    const QString first = startFailure(manager, MidiStartAttempt::whenDue);
    ASSERT_TRUE(first.startsWith(QLatin1String("MIDI backend error: "))) << first.toStdString();
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        {
            CapturedStandardError standardError;
            EXPECT_EQ(startFailure(manager, MidiStartAttempt::always), first);
            EXPECT_NE(standardError.text(), QByteArray());
        }
        CapturedStandardError standardError;
        EXPECT_EQ(startFailure(manager, MidiStartAttempt::whenDue), first);
        EXPECT_EQ(standardError.text(), QByteArray());
    }
    EXPECT_FALSE(manager.isRunning());
}

// The look for the server goes where JACK's client library connects: a socket named with the user's id, or,
// when JACK_PROMISCUOUS_SERVER is set (to a group or to nothing) for a server that all users share, one
// named after the server alone. A file standing where the look goes makes the next health start a real,
// and so audible, attempt; one standing elsewhere leaves it quiet.
TEST(RtMidiJackWithoutServer, TheLookForTheServerKnowsAPromiscuousServersSocket)
{
    const std::string name = "tavi-test-look-" + std::to_string(::getpid());
    const std::string own = "/dev/shm/jack_" + name + "_" + std::to_string(::geteuid()) + "_0";
    const std::string shared = "/dev/shm/jack_" + name + "_0";
    struct Case
    {
        const char* how;
        std::optional<QByteArray> promiscuous;
        std::string socket;
        bool looksThere;
    };
    const Case cases[] = {
        {"the user's own server", std::nullopt, own, true},
        {"a promiscuous server", QByteArray(""), shared, true},
        {"a promiscuous server of a group", QByteArray("audio"), shared, true},
        {"a promiscuous server, looked for as the user's own", std::nullopt, shared, false},
        {"the user's own server, looked for as promiscuous", QByteArray(""), own, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const ScopedEnvironment server("JACK_DEFAULT_SERVER", QByteArray::fromStdString(name));
        const ScopedEnvironment promiscuous("JACK_PROMISCUOUS_SERVER", c.promiscuous);
        MidiRurireManager manager(jackBackend(), std::make_shared<PreciseTimerMidiScheduler>());
        const QString first = startFailure(manager, MidiStartAttempt::whenDue);
        ASSERT_TRUE(first.startsWith(QLatin1String("MIDI backend error: "))) << first.toStdString();

        QFile socket(QString::fromStdString(c.socket));
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly)) << c.socket;
        {
            CapturedStandardError standardError;
            EXPECT_TRUE(startFailure(manager, MidiStartAttempt::whenDue)
                            .startsWith(QLatin1String("MIDI backend error: ")));
            EXPECT_EQ(standardError.text().isEmpty(), !c.looksThere);
        }
        socket.remove();
    }
}

// A stopped server empties nothing from RtMidi's ring buffer, where a send would wait for room for ever: a
// note-on fails at once, note-offs are held up to a share of the buffer to go out once the server runs again,
// and past that they fail too.
TEST(RtMidiJackServerFaults, AStoppedServersFullBufferFailsTheSendInsteadOfWaiting)
{
    PrivateJackServer server("buffer");
    const ScopedEnvironment serverName("JACK_DEFAULT_SERVER", server.nameBytes());
    ASSERT_TRUE(server.start()) << server.output().constData();
    RtMidiBackend backend(RtMidiBackend::Api::jack);
    const MidiBackend::Handle source = backend.createSource(
        backend.createClient(QStringLiteral("Tavi Test Sender")), QStringLiteral("out"));

    server.signal(SIGSTOP);
    ASSERT_TRUE(server.waitUntilStopped());
    try {
        backend.send(source, {0x90, 0x3C, 0x64});
        ADD_FAILURE() << "a note-on went to a stopped server";
    } catch (const MidiRurireError& error) {
        EXPECT_EQ(error.kind(), MidiRurireError::Case::notAnswering);
    }
    // Far more than the buffer holds (16,384 bytes, 7 a message).
    int held = 0;
    int refused = 0;
    for (int i = 0; i < 5000; ++i) {
        try {
            backend.send(source, {0x80, 0x3C, 0x00});
            ++held;
        } catch (const MidiRurireError& error) {
            EXPECT_EQ(error.kind(), MidiRurireError::Case::notAnswering);
            ++refused;
        }
    }
    EXPECT_GT(held, 0);
    EXPECT_LT(held * 7, 16384);
    EXPECT_EQ(held + refused, 5000);

    server.signal(SIGCONT);
    EXPECT_NO_THROW(backend.send(source, {0x90, 0x3C, 0x64}));
}

} // namespace
