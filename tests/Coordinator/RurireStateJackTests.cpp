// A song trigger through the whole coordinator, Pro Tools worker thread included, onto the real RtMidi
// backend on JACK, read back by a receiver.

#include "TriggerTestData.h"
#include "support/CoordinatorFixture.h"
#include "support/JackReader.h"
#include "support/Printers.h"
#include "support/PrivateJackServer.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace {

TEST(RurireStateOnJack, ASongTriggerReachesAReceiverAsItsNoteThenItsNoteOff)
{
    JackReader reader;
    ASSERT_TRUE(reader.reachesServer()) << noServerHint();
    CoordinatorHarness harness;
    harness.useWorkerThread = true;
    harness.makeMidiManager = [] {
        return std::make_unique<MidiRurireManager>(
            jackBackend(), std::make_shared<PreciseTimerMidiScheduler>());
    };
    constexpr auto duration = std::chrono::milliseconds(200);
    cacheSongs(harness, {cachedSong("s1", "Intro", 3, noteTrigger(60, 2, 100, duration.count()))});
    harness.build();
    harness.state().startMidiRurire();
    ASSERT_TRUE(reader.connectTo(*harness.midiManager));

    Received<RurireCommandResult> received;
    const Clock::time_point triggeredAt = Clock::now();
    harness.state().commands().handleSongTriggerFromAPIAsync(
        phoneRequest<RurireSongTriggerRequest>(R"({"songId":"s1"})"), received.callback());
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.result.has_value(); }, 10'000));
    EXPECT_TRUE(received.result->ok) << received.result->message.toStdString();
    EXPECT_EQ(harness.client->operations(),
        std::vector<ScriptableProToolsClient::Operation>{ScriptableProToolsClient::Operation::cue});
    ASSERT_TRUE(reader.waitFor(2));

    const std::vector<JackReader::Received> notes = reader.received();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].bytes, (Bytes{0x91, 0x3C, 0x64}));
    EXPECT_EQ(notes[1].bytes, (Bytes{0x81, 0x3C, 0x00}));
    EXPECT_GE(notes[1].at - triggeredAt, duration);

    harness.state().stopMidiRurire();
    // As in the backend's tests: let JACK's notices of the source's departure pass before the reader closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The coordinator as the program builds it: the real backend on JACK, with its service thread.
void useRealMidi(CoordinatorHarness& harness)
{
    harness.storeSwitches(false, true);
    harness.makeMidiManager = [] {
        return std::make_unique<MidiRurireManager>(jackBackend(),
            std::make_shared<PreciseTimerMidiScheduler>(), std::make_shared<MidiServiceThread>());
    };
}

RurireMIDINoteTriggerRequest noteRequest(int note)
{
    return phoneRequest<RurireMIDINoteTriggerRequest>(
        QStringLiteral(R"({"note":%1,"channel":1,"velocity":100,"durationMs":20})").arg(note).toUtf8());
}

// The server dies, is killed, or is stopped while the source runs: the next note fails at once with the
// Part's code and the status says so; once the server is back, a start makes a fresh source (or the old one
// carries on) and a note reaches a receiver within a few seconds.
TEST(RurireStateOnJack, ANoteFailsAtOnceWhileTheServerIsDownAndGoesOutOnceItIsBack)
{
    struct Case
    {
        const char* name;
        int fault;
        bool restarts; // the server is started again; else it is continued
    };
    const Case cases[] = {
        {"killed", SIGKILL, true},
        {"told to quit", SIGTERM, true},
        {"stopped", SIGSTOP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateJackServer server("faults");
        const ScopedEnvironment serverName("JACK_DEFAULT_SERVER", server.nameBytes());
        ASSERT_TRUE(server.start()) << server.output().constData();
        CoordinatorHarness harness;
        useRealMidi(harness);
        harness.build();
        RurireState& state = harness.state();
        state.startMidiRurire();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.midiStatus() == MidiRunState::active; }, 5000));
        ASSERT_TRUE(state.commands().handleMIDINoteTriggerFromAPI(noteRequest(60)).ok);

        server.signal(c.fault);
        if (c.restarts)
            server.waitForEnd();
        else
            ASSERT_TRUE(server.waitUntilStopped());
        QElapsedTimer answered;
        answered.start();
        const RurireCommandResult refused = state.commands().handleMIDINoteTriggerFromAPI(noteRequest(61));
        EXPECT_LT(answered.elapsed(), 1000);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.errorCode, RurireErrorCode::midiSendFailed);
        EXPECT_EQ(state.healthResponse().midiStatus, "Failed");

        if (c.restarts)
            ASSERT_TRUE(server.start()) << server.output().constData();
        else
            server.signal(SIGCONT);
        // The phone polls health and sends its notes again until one goes. The receiver comes after the
        // fresh source: JACK's client library serves a new server only once every client of the old one in
        // the process has closed, and the dead source closes just before the fresh one is made.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                state.healthFromAPI();
                return state.midiStatus() == MidiRunState::active && harness.midiManager->isRunning();
            },
            5000));
        JackReader reader;
        ASSERT_TRUE(reader.reachesServer());
        ASSERT_TRUE(reader.connectTo(*harness.midiManager));
        EXPECT_TRUE(state.commands().handleMIDINoteTriggerFromAPI(noteRequest(62)).ok);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<JackReader::Received> received = reader.received();
                return std::any_of(received.begin(), received.end(), [](const JackReader::Received& message) {
                    return message.bytes == Bytes{0x90, 62, 100};
                });
            },
            3000));
        EXPECT_EQ(state.healthResponse().midiStatus, "Active");
        state.stopMidiRurire();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A socket where the server should be that takes connections and never answers: JACK's client library
// would wait on it for ever. Health and the window's connect answer at once; the start fails on its own
// after its limit, and while that attempt still waits, each later start fails at once.
TEST(RurireStateOnJack, HealthAnswersAtOnceWhileTheServerNeverAnswers)
{
    const std::string name = "tavi-test-silent-" + std::to_string(::getpid());
    const ScopedEnvironment serverName("JACK_DEFAULT_SERVER", QByteArray::fromStdString(name));
    const std::string path = "/dev/shm/jack_" + name + "_" + std::to_string(::geteuid()) + "_0";
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(silent, 16), 0);

    CoordinatorHarness harness;
    useRealMidi(harness);
    harness.build();
    RurireState& state = harness.state();
    harness.newLogLines();
    const auto timed = [](const std::function<void()>& action) {
        QElapsedTimer timer;
        timer.start();
        action();
        return timer.elapsed();
    };
    EXPECT_LT(timed([&] { state.connect(); }), 1000);
    EXPECT_LT(timed([&] { state.healthFromAPI(); }), 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.midiStatus() == MidiRunState::failed; }, 5000));
    EXPECT_EQ(state.lastError(), "Could not start Tavi Doruri MIDI.");
    EXPECT_EQ(harness.newLogLines().last(),
        "ERROR Could not start Tavi Doruri MIDI: The MIDI server does not answer.");
    EXPECT_LT(timed([&] { state.healthFromAPI(); }), 1000);
    EXPECT_LT(timed([&] { state.getHealth(); }), 1000);
    EXPECT_EQ(state.healthResponse().midiStatus, "Failed");

    // The attempt that still waits ends when the socket goes.
    ::close(silent);
    ::unlink(path.c_str());
}

} // namespace
