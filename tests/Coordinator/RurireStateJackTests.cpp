// A song trigger through the whole coordinator, Pro Tools worker thread included, onto the real RtMidi
// backend on JACK, read back by a receiver.

#include "TriggerTestData.h"
#include "support/CoordinatorFixture.h"
#include "support/JackReader.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <chrono>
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
    harness.state().handleSongTriggerFromAPIAsync(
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

} // namespace
