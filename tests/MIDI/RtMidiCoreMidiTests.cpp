// Built and run on macOS only (CMake makes this executable only on APPLE and labels it coremidi). No machine
// that tests this project day to day runs macOS, so these tests have not run yet.
// The real RtMidi backend on CoreMIDI, the bridge's native MIDI system there, read back by an RtMidiIn
// client.

#include "MIDI/MidiRurireManager.h"
#include "MIDI/RtMidiBackend.h"
#include "support/CoreMidiReader.h"
#include "support/Printers.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class RtMidiCoreMidiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(reader.reachesServer()) << "CoreMIDI did not answer";
        // A bridge running on this Mac would offer a second source of the same name.
        ASSERT_FALSE(reader.lists(coreMidiSourceName)) << "quit Tavi Rera Doruri before running these tests";
    }
    void TearDown() override { manager.stop(); }

    CoreMidiReader reader;
    MidiRurireManager manager{coreMidiBackend(), std::make_shared<PreciseTimerMidiScheduler>()};
};

TEST_F(RtMidiCoreMidiTest, TheNativeApiPublishesTheSourceWhileRunning)
{
    const ScopedEnvironment unset(RtMidiBackend::apiVariable, std::nullopt);
    MidiRurireManager native(RtMidiBackend::fromEnvironment(), std::make_shared<PreciseTimerMidiScheduler>());
    native.start();
    EXPECT_TRUE(reader.lists(coreMidiSourceName))
        << "ports: " << testing::PrintToString(reader.outputPorts());
    native.stop();
    EXPECT_FALSE(reader.lists(coreMidiSourceName));
}

// App Nap would stretch the note-off timer of an application in the background; the bundle turns it off.
TEST_F(RtMidiCoreMidiTest, TheNoteOffFollowsTheNoteOnAfterTheDurationAndAStopSendsAPendingOne)
{
    manager.start();
    ASSERT_TRUE(reader.connectTo(manager));
    constexpr auto duration = std::chrono::milliseconds(200);

    const Clock::time_point sentAt = Clock::now();
    manager.sendNote(60, 1, 100, duration.count());
    ASSERT_TRUE(reader.waitFor(2));
    manager.sendNote(62, 2, 90, 60'000);
    ASSERT_TRUE(reader.waitFor(3));
    manager.stop();
    ASSERT_TRUE(reader.waitFor(4));

    const std::vector<MidiReader::Received> received = reader.received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].bytes, (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(received[1].bytes, (Bytes{0x80, 0x3C, 0x00}));
    EXPECT_GE(received[1].at - sentAt, duration);
    EXPECT_EQ(received[2].bytes, (Bytes{0x91, 0x3E, 0x5A}));
    EXPECT_EQ(received[3].bytes, (Bytes{0x81, 0x3E, 0x00}));
}

} // namespace
