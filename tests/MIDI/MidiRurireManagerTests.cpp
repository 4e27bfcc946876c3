#include "MIDI/MidiRurireManager.h"
#include "support/FakeMidiScheduler.h"
#include "support/Printers.h"
#include "support/RecordingMidiBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reaches the raw send, which only the manager itself uses.
class ExposedMidiRurireManager : public MidiRurireManager
{
public:
    using MidiRurireManager::MidiRurireManager;
    using MidiRurireManager::send;
};

class MidiRurireManagerTest : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingMidiBackend> backend = std::make_shared<RecordingMidiBackend>();
    std::shared_ptr<FakeMidiScheduler> scheduler = std::make_shared<FakeMidiScheduler>();
    std::unique_ptr<ExposedMidiRurireManager> manager
        = std::make_unique<ExposedMidiRurireManager>(backend, scheduler);
};

template <typename Action> MidiRurireError raisedBy(Action action)
{
    try {
        action();
    } catch (const MidiRurireError& error) {
        return error;
    }
    ADD_FAILURE() << "no MidiRurireError raised";
    return MidiRurireError::backend({});
}

TEST_F(MidiRurireManagerTest, StartsOnceWithOneClientAndOneSource)
{
    manager->start();
    manager->start();

    EXPECT_TRUE(manager->isRunning());
    EXPECT_THAT(
        backend->calls(), ElementsAre("client 1 Tavi Doruri MIDI Client", "source 2 on 1 Tavi Doruri MIDI"));
}

TEST_F(MidiRurireManagerTest, FailedSourceDisposesTheNewClientAndALaterStartBeginsAfresh)
{
    backend->sourceFailure = QStringLiteral("no room for ports");

    const MidiRurireError error = raisedBy([&] { manager->start(); });

    EXPECT_EQ(error.kind(), MidiRurireError::Case::backend);
    EXPECT_EQ(error.description(), "MIDI backend error: no room for ports");
    EXPECT_STREQ(error.what(), "MIDI backend error: no room for ports");
    EXPECT_FALSE(manager->isRunning());
    EXPECT_THAT(backend->calls(),
        ElementsAre(
            "client 1 Tavi Doruri MIDI Client", "source failed on 1: Tavi Doruri MIDI", "dispose client 1"));

    backend->sourceFailure.reset();
    manager->start();
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(backend->openClients(), 1);
    EXPECT_EQ(backend->calls().mid(3),
        QStringList({"client 2 Tavi Doruri MIDI Client", "source 3 on 2 Tavi Doruri MIDI"}));
}

TEST_F(MidiRurireManagerTest, FailedClientTriesNoSource)
{
    backend->clientFailure = QStringLiteral("no sequencer");

    EXPECT_EQ(raisedBy([&] { manager->start(); }).description(), "MIDI backend error: no sequencer");
    EXPECT_FALSE(manager->isRunning());
    EXPECT_THAT(backend->calls(), ElementsAre("client failed: Tavi Doruri MIDI Client"));
}

TEST_F(MidiRurireManagerTest, NoteOnAStoppedManagerStartsItThenSendsTheNoteOn)
{
    manager->sendNote(60, 1, 100, 100);

    EXPECT_THAT(backend->calls(),
        ElementsAre(
            "client 1 Tavi Doruri MIDI Client", "source 2 on 1 Tavi Doruri MIDI", "send 2: 90 3C 64"));
}

TEST_F(MidiRurireManagerTest, StatusBytesCarryTheChannelAndTheNoteOffMirrorsTheNoteOn)
{
    struct Case
    {
        quint8 note;
        quint8 channel;
        quint8 velocity;
        QStringList expected;
    };
    const Case cases[] = {
        {.note = 60, .channel = 1, .velocity = 100, .expected = {"90 3C 64", "80 3C 00"}},
        {.note = 127, .channel = 16, .velocity = 127, .expected = {"9F 7F 7F", "8F 7F 00"}},
        {.note = 38, .channel = 10, .velocity = 0, .expected = {"99 26 00", "89 26 00"}},
        // channel 0 counts as channel 1
        {.note = 0, .channel = 0, .velocity = 1, .expected = {"90 00 01", "80 00 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << int(c.channel));
        auto recorder = std::make_shared<RecordingMidiBackend>();
        MidiRurireManager midi(recorder, scheduler);

        midi.sendNote(c.note, c.channel, c.velocity, 50);
        scheduler->advance(50);

        EXPECT_EQ(recorder->sent(), c.expected);
    }
}

TEST_F(MidiRurireManagerTest, NoteOffComesNoEarlierThanTheDurationAndNeverInsideTheCall)
{
    for (const int durationMs : {0, 100}) {
        SCOPED_TRACE(durationMs);
        auto recorder = std::make_shared<RecordingMidiBackend>();
        MidiRurireManager midi(recorder, scheduler);

        midi.sendNote(60, 1, 100, durationMs);
        EXPECT_EQ(recorder->sent(), QStringList({"90 3C 64"}));
        if (durationMs > 0) {
            scheduler->advance(durationMs - 1);
            EXPECT_EQ(recorder->sent().size(), 1);
        }
        scheduler->advance(durationMs > 0 ? 1 : 0);
        EXPECT_EQ(recorder->sent(), QStringList({"90 3C 64", "80 3C 00"}));
    }
}

TEST_F(MidiRurireManagerTest, NoteOffDelayIsClampedToWhatATimerCanHold)
{
    manager->sendNote(60, 1, 100, qint64(1) << 40);
    manager->sendNote(61, 1, 100, INT_MAX);
    manager->sendNote(62, 1, 100, -5);
    manager->sendNote(63, 1, 100, 250);

    EXPECT_THAT(scheduler->requestedDelays(), ElementsAre(INT_MAX, INT_MAX, 0, 250));
}

TEST_F(MidiRurireManagerTest, FailedNoteOnRaisesAndSchedulesNoNoteOff)
{
    manager->start();
    backend->sendFailure = QStringLiteral("port gone");

    EXPECT_EQ(
        raisedBy([&] { manager->sendNote(60, 1, 100, 100); }).description(), "MIDI backend error: port gone");
    EXPECT_EQ(scheduler->waiting(), 0);
}

TEST_F(MidiRurireManagerTest, FailedNoteOffIsDroppedQuietly)
{
    manager->sendNote(60, 1, 100, 100);
    backend->sendFailure = QStringLiteral("port gone");

    scheduler->advance(100);
    manager->stop();

    EXPECT_EQ(backend->sent(), QStringList({"90 3C 64", "80 3C 00"}));
}

TEST_F(MidiRurireManagerTest, StopSendsThePendingNoteOffsOnTheOpenSourceFirst)
{
    manager->sendNote(48, 1, 100, 10);
    manager->sendNote(60, 1, 100, 1000);
    manager->sendNote(64, 2, 90, 5000);
    scheduler->advance(10);

    manager->stop();

    EXPECT_FALSE(manager->isRunning());
    EXPECT_THAT(backend->calls().mid(6),
        ElementsAre("send 2: 80 3C 00", "send 2: 81 40 00", "dispose source 2", "dispose client 1"));
    EXPECT_EQ(scheduler->waiting(), 0);

    // The old timers are gone: nothing reaches the next run's source.
    manager->start();
    scheduler->advance(5000);
    EXPECT_EQ(backend->sent().size(), 6);
}

TEST_F(MidiRurireManagerTest, DestructionSendsThePendingNoteOffOnce)
{
    manager->sendNote(60, 1, 100, 1000);

    manager.reset();
    scheduler->advance(1000);

    EXPECT_EQ(backend->sent(), QStringList({"90 3C 64", "80 3C 00"}));
    EXPECT_EQ(backend->openClients(), 0);
    EXPECT_EQ(backend->openSources(), 0);
}

TEST_F(MidiRurireManagerTest, SendAfterStopRaisesNotRunning)
{
    manager->start();
    manager->stop();

    const MidiRurireError error = raisedBy([&] { manager->send({0x90, 60, 100}); });

    EXPECT_EQ(error.kind(), MidiRurireError::Case::notRunning);
    EXPECT_EQ(error.description(), "Tavi Doruri MIDI is not running.");
    EXPECT_STREQ(error.what(), "Tavi Doruri MIDI is not running.");
}

TEST_F(MidiRurireManagerTest, RefusesWhatMidiCannotCarryWithNothingSent)
{
    struct Case
    {
        quint8 note;
        quint8 channel;
        quint8 velocity;
        const char* description;
    };
    const Case cases[] = {
        {.note = 128,
            .channel = 1,
            .velocity = 100,
            .description = "MIDI note 128 cannot be sent: the highest MIDI note is 127."},
        {.note = 200,
            .channel = 0,
            .velocity = 100,
            .description = "MIDI note 200 cannot be sent: the highest MIDI note is 127."},
        {.note = 60,
            .channel = 17,
            .velocity = 100,
            .description = "MIDI channel 17 cannot be sent: the highest MIDI channel is 16."},
        {.note = 60,
            .channel = 1,
            .velocity = 128,
            .description = "MIDI velocity 128 cannot be sent: the highest MIDI velocity is 127."},
        {.note = 60,
            .channel = 255,
            .velocity = 255,
            .description = "MIDI channel 255 cannot be sent: the highest MIDI channel is 16."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const MidiRurireError error
            = raisedBy([&] { manager->sendNote(c.note, c.channel, c.velocity, 100); });
        // The caller's value is at fault, not the MIDI system.
        EXPECT_EQ(error.kind(), MidiRurireError::Case::valueOutOfRange);
        EXPECT_EQ(error.description(), c.description);
        EXPECT_STREQ(error.what(), c.description);
        EXPECT_EQ(error.backendMessage(), "");
    }
    EXPECT_THAT(backend->calls(), IsEmpty());
    EXPECT_EQ(scheduler->waiting(), 0);
}

} // namespace
