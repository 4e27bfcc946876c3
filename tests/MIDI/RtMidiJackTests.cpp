// The real RtMidi backend on the JACK server that scripts/test starts (JACK_DEFAULT_SERVER names it, or,
// under PipeWire's libjack, PIPEWIRE_RUNTIME_DIR), read back by an RtMidiIn client.

#include "MIDI/MidiRurireError.h"
#include "MIDI/MidiRurireManager.h"
#include "MIDI/RtMidiBackend.h"
#include "support/JackReader.h"
#include "support/JackServerStall.h"
#include "support/Printers.h"
#include "support/PrivateJackServer.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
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
    const ScopedNoJackServer noServer;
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

// The real backend, counting the clients it is asked to make: each is a real attempt to reach the server.
class CountingJackBackend final : public MidiBackend
{
public:
    Handle createClient(const QString& name) override
    {
        ++attempts;
        return m_backend.createClient(name);
    }
    Handle createSource(Handle client, const QString& name) override
    {
        return m_backend.createSource(client, name);
    }
    void send(Handle source, const MidiMessage& message) override { m_backend.send(source, message); }
    void checkServer(Handle source) override { m_backend.checkServer(source); }
    bool serviceLooksMissing() const override { return m_backend.serviceLooksMissing(); }
    void disposeSource(Handle source) override { m_backend.disposeSource(source); }
    void disposeClient(Handle client) override { m_backend.disposeClient(client); }

    int attempts = 0;

private:
    RtMidiBackend m_backend{RtMidiBackend::Api::jack};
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
    const auto backend = std::make_shared<CountingJackBackend>();
    MidiRurireManager manager(backend, std::make_shared<PreciseTimerMidiScheduler>());
    {
        const ScopedNoJackServer noServer;
        const QString first = startFailure(manager, MidiStartAttempt::whenDue);
        ASSERT_TRUE(first.startsWith(QLatin1String("MIDI backend error: "))) << first.toStdString();
        CapturedStandardError standardError;
        for (int attempt = 0; attempt < 20; ++attempt)
            EXPECT_EQ(startFailure(manager, MidiStartAttempt::whenDue), first);
        EXPECT_EQ(standardError.text(), QByteArray());
        EXPECT_EQ(backend->attempts, 1);
        EXPECT_FALSE(manager.isRunning());
    }
    manager.start(MidiStartAttempt::whenDue);
    EXPECT_TRUE(manager.isRunning());
    manager.stop();
}

// A start the user asks for tries for real each time (JACK 2's client library then says on standard error
// why it could not connect); the health starts between them still fail quietly, without an attempt.
TEST(RtMidiJackWithoutServer, AStartTheUserAsksForTriesEachTime)
{
    const ScopedNoJackServer noServer;
    const auto backend = std::make_shared<CountingJackBackend>();
    MidiRurireManager manager(backend, std::make_shared<PreciseTimerMidiScheduler>());
    const QString first = startFailure(manager, MidiStartAttempt::whenDue);
    ASSERT_TRUE(first.startsWith(QLatin1String("MIDI backend error: "))) << first.toStdString();
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(startFailure(manager, MidiStartAttempt::always), first);
        EXPECT_EQ(backend->attempts, 2 + attempt);
        CapturedStandardError standardError;
        EXPECT_EQ(startFailure(manager, MidiStartAttempt::whenDue), first);
        EXPECT_EQ(standardError.text(), QByteArray());
        EXPECT_EQ(backend->attempts, 2 + attempt);
    }
    EXPECT_FALSE(manager.isRunning());
}

// The look for the server goes where this process's libjack connects. JACK 2's: a socket named after the
// server (each backslash written as '_') and the user's id, or, when JACK_PROMISCUOUS_SERVER is set (to a
// group or to nothing) for a server that all users share, one named after the server alone. PipeWire's: the
// remote that PIPEWIRE_REMOTE names in PipeWire's runtime folder. A file standing where the look goes makes
// the next health start a real attempt; one standing elsewhere leaves it quiet.
TEST(RtMidiJackWithoutServer, TheLookForTheServerGoesWhereLibjackConnects)
{
    using Kind = PrivateJackServer::Kind;
    const std::string pid = std::to_string(::getpid());
    const std::string name = "tavi-test-look-" + pid;
    const std::string own = "/dev/shm/jack_" + name + "_" + std::to_string(::geteuid()) + "_0";
    const std::string shared = "/dev/shm/jack_" + name + "_0";
    const std::string rewritten = "tavi-test-look\\rewritten-" + pid;
    const std::string rewrittenSocket
        = "/dev/shm/jack_tavi-test-look_rewritten-" + pid + "_" + std::to_string(::geteuid()) + "_0";
    const QTemporaryDir pipeWireFolder;
    const std::string folder = pipeWireFolder.path().toStdString();
    struct Case
    {
        const char* how;
        Kind kind; // of the libjack the case is for
        std::string server; // JACK_DEFAULT_SERVER, or PIPEWIRE_REMOTE
        std::optional<QByteArray> promiscuous;
        std::string socket;
        bool looksThere;
    };
    const Case cases[] = {
        {"the user's own server", Kind::jackd, name, std::nullopt, own, true},
        {"a promiscuous server", Kind::jackd, name, QByteArray(""), shared, true},
        {"a promiscuous server of a group", Kind::jackd, name, QByteArray("audio"), shared, true},
        {"a promiscuous server, looked for as the user's own", Kind::jackd, name, std::nullopt, shared,
            false},
        {"the user's own server, looked for as promiscuous", Kind::jackd, name, QByteArray(""), own, false},
        {"a server whose name JACK writes differently", Kind::jackd, rewritten, std::nullopt, rewrittenSocket,
            true},
        {"a server whose name JACK writes differently, looked for as named", Kind::jackd, rewritten,
            std::nullopt, "/dev/shm/jack_" + rewritten + "_" + std::to_string(::geteuid()) + "_0", false},
        {"a PipeWire remote", Kind::pipeWire, name, std::nullopt, folder + "/" + name, true},
        {"a PipeWire remote by its path", Kind::pipeWire, folder + "/elsewhere", std::nullopt,
            folder + "/elsewhere", true},
        {"PipeWire's default remote while another is named", Kind::pipeWire, name, std::nullopt,
            folder + "/pipewire-0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (c.kind != PrivateJackServer::servedKind())
            continue; // this process's libjack goes elsewhere; the run under the other libjack covers it
        const QByteArray server = QByteArray::fromStdString(c.server);
        const ScopedEnvironment jack("JACK_DEFAULT_SERVER", server);
        const ScopedEnvironment promiscuous("JACK_PROMISCUOUS_SERVER", c.promiscuous);
        const ScopedEnvironment pipeWireRuntime("PIPEWIRE_RUNTIME_DIR", QByteArray::fromStdString(folder));
        const ScopedEnvironment pipeWireRemote("PIPEWIRE_REMOTE", server);
        const auto backend = std::make_shared<CountingJackBackend>();
        MidiRurireManager manager(backend, std::make_shared<PreciseTimerMidiScheduler>());
        const QString first = startFailure(manager, MidiStartAttempt::whenDue);
        ASSERT_TRUE(first.startsWith(QLatin1String("MIDI backend error: "))) << first.toStdString();

        QFile socket(QString::fromStdString(c.socket));
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly)) << c.socket;
        EXPECT_TRUE(startFailure(manager, MidiStartAttempt::whenDue)
                        .startsWith(QLatin1String("MIDI backend error: ")));
        EXPECT_EQ(backend->attempts, c.looksThere ? 2 : 1);
        socket.remove();
    }
}

// Whether a send, or the look a start makes, finds the server standing still.
bool standsStill(MidiBackend& backend, MidiBackend::Handle source)
{
    try {
        backend.checkServer(source);
    } catch (const MidiRurireError& error) {
        return error.kind() == MidiRurireError::Case::notAnswering;
    }
    return false;
}

// A server that completes no cycle empties nothing from RtMidi's ring buffer, where a send would wait for
// room for ever. Whether its process is stopped or its cycles are held (as by a driver that waits for its
// clock), nothing waits: at first, while the stop is still too short to tell, messages are handed over up to
// a share of the buffer and past that they fail; once the stop is seen, every message fails at once, saying
// that the server is not answering. Once it has cycled again for a moment, new notes go out, and on jackd so
// did what was handed over.
TEST(RtMidiJackServerFaults, AServerThatCompletesNoCycleFailsTheSendInsteadOfWaiting)
{
    for (const JackServerStall::Way way : JackServerStall::ways) {
        SCOPED_TRACE(JackServerStall::name(way));
        PrivateJackServer server("stall");
        if (!JackServerStall::possible(way, server))
            continue;
        const ScopedJackClients clients(server);
        ASSERT_TRUE(server.start()) << server.output().constData();
        RtMidiBackend backend(RtMidiBackend::Api::jack);
        const MidiBackend::Handle client = backend.createClient(QStringLiteral("Tavi Test Sender"));
        const MidiBackend::Handle source = backend.createSource(client, QStringLiteral("out"));
        MidiReader reader(RtMidi::UNIX_JACK, "Tavi Test Sender:out");
        ASSERT_TRUE(reader.reachesServer());
        ASSERT_TRUE(reader.connectTo([&] { backend.send(source, {0x9F, probeNote, 0}); }));
        JackServerStall stall(server, way);
        ASSERT_TRUE(stall.begin());
        QElapsedTimer sending;
        sending.start();
        // Far more than the buffer holds (16,384 bytes, 7 a message).
        int handedOver = 0;
        int refused = 0;
        for (int i = 0; i < 5000; ++i) {
            try {
                backend.send(source, {0x80, 0x3C, 0x00});
                ++handedOver;
            } catch (const MidiRurireError& error) {
                EXPECT_EQ(error.kind(), MidiRurireError::Case::notAnswering);
                ++refused;
            }
        }
        EXPECT_LT(sending.elapsed(), 1000) << "a send waited on the server";
        EXPECT_LT(handedOver * 7, 16384);
        EXPECT_EQ(handedOver + refused, 5000);
        if (way == JackServerStall::Way::cyclesHeld) {
            EXPECT_GT(handedOver, 0) << "a stop too short to tell";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return standsStill(backend, source); }, 2000));
        for (const MidiMessage& message : {MidiMessage{0x90, 0x3D, 0x64}, MidiMessage{0x80, 0x3D, 0x00}}) {
            try {
                backend.send(source, message);
                ADD_FAILURE() << "a message went to a server that completes no cycle";
            } catch (const MidiRurireError& error) {
                EXPECT_EQ(error.kind(), MidiRurireError::Case::notAnswering);
                EXPECT_TRUE(error.description().contains(QLatin1String("not answering"))) << error.what();
            }
        }

        stall.end();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !standsStill(backend, source); }, 2000));
        EXPECT_NO_THROW(backend.send(source, {0x90, 0x3F, 0x64}));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<MidiReader::Received> received = reader.received();
                return std::any_of(received.begin(), received.end(), [](const MidiReader::Received& message) {
                    return message.bytes == Bytes{0x90, 0x3F, 0x64};
                });
            },
            3000));
        // PipeWire, catching up after it stood still, may lose what it carries in its first cycles.
        if (handedOver > 0 && server.kind() == PrivateJackServer::Kind::jackd) {
            EXPECT_EQ(reader.received()[0].bytes, (Bytes{0x80, 0x3C, 0x00})) << "what was handed over";
        }
        // As in TearDown: let JACK's notices of the source's departure pass before the reader closes.
        backend.disposeClient(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace
