// A song trigger through the whole coordinator, Pro Tools worker thread included, onto the real RtMidi
// backend on JACK, read back by a receiver.

#include "TriggerTestData.h"
#include "support/CoordinatorFixture.h"
#include "support/JackReader.h"
#include "support/JackServerStall.h"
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
#include <functional>
#include <optional>
#include <string>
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

// That coordinator built, with its source started and `reader` connected to it.
void startRealMidi(CoordinatorHarness& harness, JackReader& reader)
{
    useRealMidi(harness);
    harness.build();
    harness.state().startMidiRurire();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.state().midiStatus() == MidiRunState::active; }, 5000));
    ASSERT_TRUE(reader.reachesServer());
    ASSERT_TRUE(reader.connectTo(*harness.midiManager));
}

RurireMIDINoteTriggerRequest noteRequest(int note)
{
    return phoneRequest<RurireMIDINoteTriggerRequest>(
        QStringLiteral(R"({"note":%1,"channel":1,"velocity":100,"durationMs":20})").arg(note).toUtf8());
}

// Whether `reader` has received `bytes`.
bool hasReceived(const JackReader& reader, const Bytes& bytes)
{
    const std::vector<JackReader::Received> received = reader.received();
    return std::any_of(received.begin(), received.end(),
        [&](const JackReader::Received& message) { return message.bytes == bytes; });
}

// Every server libjack can use, however it is named, plays: the source is made, a note reaches a receiver and
// health says "Active". The server then dies, is killed, or is stopped while the source runs: the next note
// (once a stop is seen) fails at once with the Part's code and the status says so; once the server is back, a
// start makes a fresh source (or the old one carries on) and a note reaches a receiver within a few seconds.
TEST(RurireStateOnJack, ANoteFailsAtOnceWhileTheServerIsDownAndGoesOutOnceItIsBack)
{
    using Kind = PrivateJackServer::Kind;
    struct Server
    {
        const char* name;
        Kind kind;
        const char* purpose;
    };
    const Server servers[] = {
        {"jackd", Kind::jackd, "faults"},
        {"jackd under a name JACK writes differently", Kind::jackd, "faults\\rewritten"},
        {"a PipeWire daemon", Kind::pipeWire, "faults"},
    };
    struct Fault
    {
        const char* name;
        int signal;
        bool restarts; // the server is started again; else it is continued
    };
    const Fault faults[] = {
        {"killed", SIGKILL, true},
        {"told to quit", SIGTERM, true},
        {"stopped", SIGSTOP, false},
    };
    for (const Server& s : servers) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(s.name) + ", " + f.name);
            PrivateJackServer server(s.purpose, s.kind);
            if (!server.reachable())
                continue; // this process's libjack serves the other kind; the run under the other covers it
            const ScopedJackClients clients(server);
            ASSERT_TRUE(server.start()) << server.output().constData();
            CoordinatorHarness harness;
            std::optional<JackReader> reader(std::in_place);
            ASSERT_NO_FATAL_FAILURE(startRealMidi(harness, *reader));
            RurireState& state = harness.state();
            ASSERT_TRUE(state.commands().handleMIDINoteTriggerFromAPI(noteRequest(60)).ok);
            EXPECT_TRUE(QTest::qWaitFor([&] { return hasReceived(*reader, {0x90, 60, 100}); }, 3000));
            EXPECT_EQ(state.healthFromAPI().midiStatus, "Active");
            ASSERT_TRUE(reader->waitFor(2)); // the note-off, before the reader goes
            reader.reset();

            server.signal(f.signal);
            if (f.restarts) {
                server.waitForEnd();
            } else {
                ASSERT_TRUE(server.waitUntilStopped());
                // A server counts as stopped once it has completed no cycle for a moment.
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return state.healthFromAPI().midiStatus == "Failed"; }, 2000));
            }
            QElapsedTimer answered;
            answered.start();
            const RurireCommandResult refused
                = state.commands().handleMIDINoteTriggerFromAPI(noteRequest(61));
            EXPECT_LT(answered.elapsed(), 1000);
            EXPECT_FALSE(refused.ok);
            EXPECT_EQ(refused.errorCode, RurireErrorCode::midiSendFailed);
            EXPECT_EQ(state.healthResponse().midiStatus, "Failed");

            if (f.restarts)
                ASSERT_TRUE(server.start()) << server.output().constData();
            else
                server.signal(SIGCONT);
            // The phone polls health and sends its notes again until one goes. The receiver comes after the
            // fresh source: JACK's client library serves a new server only once every client of the old one
            // in the process has closed, and the dead source closes just before the fresh one is made.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    state.healthFromAPI();
                    return state.midiStatus() == MidiRunState::active && harness.midiManager->isRunning();
                },
                5000));
            reader.emplace();
            ASSERT_TRUE(reader->reachesServer());
            ASSERT_TRUE(reader->connectTo(*harness.midiManager));
            EXPECT_TRUE(state.commands().handleMIDINoteTriggerFromAPI(noteRequest(62)).ok);
            EXPECT_TRUE(QTest::qWaitFor([&] { return hasReceived(*reader, {0x90, 62, 100}); }, 3000));
            EXPECT_EQ(state.healthResponse().midiStatus, "Active");
            state.stopMidiRurire();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// A server that runs but completes no cycle, its process stopped or its cycles held (as by a driver that
// waits for its clock), for 2 s while the phone sends 10 notes a second and polls health between them: every
// note is refused at once with the Part's code, saying that the server is not answering, and health and every
// other call return at once. Once it cycles again, notes go out, and the note that sounded across the stall
// gets its note-off.
TEST(RurireStateOnJack, WhileTheServerCompletesNoCycleNotesFailAtOnceAndNothingWaits)
{
    for (const JackServerStall::Way way : JackServerStall::ways) {
        SCOPED_TRACE(JackServerStall::name(way));
        PrivateJackServer server("still");
        if (!JackServerStall::possible(way, server))
            continue;
        const ScopedJackClients clients(server);
        ASSERT_TRUE(server.start()) << server.output().constData();
        CoordinatorHarness harness;
        JackReader reader;
        ASSERT_NO_FATAL_FAILURE(startRealMidi(harness, reader));
        RurireState& state = harness.state();
        JackServerStall stall(server, way);
        const RurireMIDINoteTriggerRequest sounding = phoneRequest<RurireMIDINoteTriggerRequest>(
            R"({"note":64,"channel":1,"velocity":100,"durationMs":1000})");
        ASSERT_TRUE(state.commands().handleMIDINoteTriggerFromAPI(sounding).ok);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasReceived(reader, {0x90, 64, 100}); }, 3000));

        ASSERT_TRUE(stall.begin());
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.healthFromAPI().midiStatus == "Failed"; }, 2000));
        harness.newLogLines();
        qint64 longest = 0;
        const auto timed = [&](const std::function<void()>& call) {
            QElapsedTimer timer;
            timer.start();
            call();
            longest = std::max(longest, timer.elapsed());
        };
        for (int i = 0; i < 20; ++i) {
            RurireCommandResult result;
            timed([&] { result = state.commands().handleMIDINoteTriggerFromAPI(noteRequest(70)); });
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.errorCode, RurireErrorCode::midiSendFailed);
            timed([&] { EXPECT_EQ(state.healthFromAPI().midiStatus, "Failed"); });
            QTest::qWait(100); // the window's timers run meanwhile, the sounding note's off among them
        }
        EXPECT_LT(longest, 500) << "a call waited on the server";
        const QStringList lines = harness.newLogLines();
        EXPECT_TRUE(lines.contains("ERROR Could not send MIDI note: The JACK server is not answering: it has "
                                   "stopped completing its cycles."))
            << lines.join('\n').toStdString();
        EXPECT_FALSE(hasReceived(reader, {0x90, 70, 100}));

        stall.end();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.healthFromAPI().midiStatus == "Active"; }, 3000));
        EXPECT_TRUE(state.commands().handleMIDINoteTriggerFromAPI(noteRequest(71)).ok);
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasReceived(reader, {0x90, 71, 100}); }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasReceived(reader, {0x80, 71, 0}); }, 3000));
        EXPECT_TRUE(hasReceived(reader, {0x80, 64, 0})) << "the note that sounded across the stall hangs";
        state.stopMidiRurire();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A socket where the server should be that takes connections and never answers: JACK's client library
// would wait on it for ever. Health and the window's connect answer at once; the start fails on its own
// after its limit, and while that attempt still waits, each later start fails at once.
TEST(RurireStateOnJack, HealthAnswersAtOnceWhileTheServerNeverAnswers)
{
    // Never started: it only names the place.
    const PrivateJackServer place("silent");
    const ScopedJackClients clients(place);
    const std::string path = place.socketPath();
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
