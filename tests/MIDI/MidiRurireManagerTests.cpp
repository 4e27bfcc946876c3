/*
 * Checks how the manager opens and closes a MIDI client and source, sends notes with their delayed
 * note-offs, and recovers from failures. A recording backend logs calls as lines of text, so tests
 * compare whole call sequences, and a fake scheduler moves time when a test calls advance().
 * Failures are switched on by setting a field of the backend and off by resetting it. The start
 * tests add a runner that holds jobs, so that a start ends later than its call. The last test uses
 * real timers and needs Qt's event loop to run.
 */
#include "MIDI/MidiRurireManager.h"
#include "support/FakeMidiScheduler.h"
#include "support/Printers.h"
#include "support/RecordingMidiBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <climits>
#include <deque>
#include <thread>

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

// The test and the manager share the backend and the scheduler, so both outlive manager.reset()
// and can still be read and advanced after the manager is gone.
class MidiRurireManagerTest : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingMidiBackend> backend = std::make_shared<RecordingMidiBackend>();
    std::shared_ptr<FakeMidiScheduler> scheduler = std::make_shared<FakeMidiScheduler>();
    std::unique_ptr<ExposedMidiRurireManager> manager
        = std::make_unique<ExposedMidiRurireManager>(backend, scheduler);
};

// Returns a copy of the error, so it stays usable after the catch block ends. An exception of
// another type passes through to the test.
template <typename Action> MidiRurireError raisedBy(Action action)
{
    try {
        action();
    } catch (const MidiRurireError& error) {
        return error;
    }
    // The failure is recorded without ending the test, since a function that returns a value
    // cannot use a fatal assertion. The caller's checks then run against an empty backend error.
    ADD_FAILURE() << "no MidiRurireError raised";
    return MidiRurireError::backend({});
}

TEST_F(MidiRurireManagerTest, StartsOnceWithOneClientAndOneSource)
{
    manager->start();
    manager->start();

    // Handles are numbered in the order they are made: the client takes 1 and the source 2, and
    // "on 1" names the client that the source belongs to. The second start adds no line.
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
    // The client was already open when the source failed, so it has to be disposed here or each
    // failed start would leave one behind.
    EXPECT_THAT(backend->calls(),
        ElementsAre(
            "client 1 Tavi Doruri MIDI Client", "source failed on 1: Tavi Doruri MIDI", "dispose client 1"));

    backend->sourceFailure.reset();
    manager->start();
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(backend->openClients(), 1);
    // The first attempt left three lines, which mid(3) skips. The failed source used up no handle,
    // so the new client gets 2 and its source 3.
    EXPECT_EQ(backend->calls().mid(3),
        QStringList({"client 2 Tavi Doruri MIDI Client", "source 3 on 2 Tavi Doruri MIDI"}));
}

TEST_F(MidiRurireManagerTest, FailedClientTriesNoSource)
{
    backend->clientFailure = QStringLiteral("no sequencer");

    EXPECT_EQ(raisedBy([&] { manager->start(); }).description(), "MIDI backend error: no sequencer");
    EXPECT_FALSE(manager->isRunning());
    // With no client made there is nothing to dispose, so the failed attempt is the whole log.
    EXPECT_THAT(backend->calls(), ElementsAre("client failed: Tavi Doruri MIDI Client"));
}

// After a start failed while the MIDI service looked missing, a start that may wait makes no attempt while
// the service still looks missing: it fails at once with the last attempt's error. A start that may not
// wait, or one after the service is seen again, makes a real attempt.
TEST_F(MidiRurireManagerTest, AStartThatMayWaitMakesNoAttemptWhileTheServiceLooksMissing)
{
    backend->serviceMissing = true;
    backend->clientFailure = QStringLiteral("no sequencer");
    // No failure came before this start, so even one that may wait makes a real attempt. Its error
    // is the one remembered for the first row below.
    EXPECT_EQ(raisedBy([&] { manager->start(MidiStartAttempt::whenDue); }).description(),
        "MIDI backend error: no sequencer");
    // The rows share one manager and depend on their order: each starts from the error and the
    // back-off that the rows before it left.
    struct Case
    {
        const char* how;
        MidiStartAttempt attempt;
        bool serviceMissing;
        // When no attempt is made this text must not show up: the first row sets "still no
        // sequencer" but gets the older "no sequencer" back. The second row's real attempt
        // replaces the remembered error, which the third row then repeats.
        QString failure; // of the attempt, when one is made
        QStringList calls;
        QString description;
    };
    const QString tried = QStringLiteral("client failed: Tavi Doruri MIDI Client");
    const Case cases[] = {
        {"a start that may wait", MidiStartAttempt::whenDue, true, "still no sequencer", {},
            "MIDI backend error: no sequencer"},
        {"a start that may not wait", MidiStartAttempt::always, true, "no sequencer yet", {tried},
            "MIDI backend error: no sequencer yet"},
        {"a start that may wait, after that", MidiStartAttempt::whenDue, true, "not tried", {},
            "MIDI backend error: no sequencer yet"},
        {"a start that may wait, the service seen again", MidiStartAttempt::whenDue, false, "refused",
            {tried}, "MIDI backend error: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        backend->serviceMissing = c.serviceMissing;
        backend->clientFailure = c.failure;
        // The log keeps growing across the rows, so mid(before) cuts out what this one start
        // added.
        const qsizetype before = backend->calls().size();
        EXPECT_EQ(raisedBy([&] { manager->start(c.attempt); }).description(), c.description);
        EXPECT_EQ(backend->calls().mid(before), c.calls);
        EXPECT_FALSE(manager->isRunning());
    }
}

// Real time: while the service looks missing, a start that may wait makes a real attempt once the back-off
// has passed, a second after the first failure and twice as long after each failed attempt; a start that
// succeeds ends the back-off.
TEST_F(MidiRurireManagerTest, AStartThatMayWaitTriesAgainOnceTheBackOffHasPassed)
{
    // The extra 100 ms keep the sleep clear of the exact moment when the next attempt falls due.
    const auto firstWait = MidiRurireManager::firstMissingServiceRetry + std::chrono::milliseconds(100);
    const QString tried = QStringLiteral("client failed: Tavi Doruri MIDI Client");
    // Swallows the error because the calls alone tell a real attempt from a skipped one: one line
    // for a client that failed, two for a start that worked, none for a start that waited.
    const auto attemptsOfAStart = [&] {
        const qsizetype before = backend->calls().size();
        try {
            manager->start(MidiStartAttempt::whenDue);
        } catch (const MidiRurireError&) {
        }
        return backend->calls().mid(before);
    };
    backend->serviceMissing = true;
    backend->clientFailure = QStringLiteral("no sequencer");
    EXPECT_EQ(attemptsOfAStart(), QStringList{tried});
    EXPECT_EQ(attemptsOfAStart(), QStringList());

    std::this_thread::sleep_for(firstWait);
    EXPECT_EQ(attemptsOfAStart(), QStringList{tried}) << "after the first second";
    // The retry failed too, so the wait is now two seconds. This sleep ends about 1.1 seconds into
    // it, too early for another attempt.
    std::this_thread::sleep_for(firstWait);
    EXPECT_EQ(attemptsOfAStart(), QStringList()) << "a second into the doubled back-off";

    // The service is seen again, so this start does not wait for the rest of the doubled back-off.
    backend->serviceMissing = false;
    backend->clientFailure.reset();
    EXPECT_EQ(attemptsOfAStart().size(), 2) << "the client and the source";
    // A running manager would make no new client, so it has to stop before another failure can be
    // provoked. The attempt that follows comes at once, because the success cleared the earlier
    // back-off.
    manager->stop();
    backend->serviceMissing = true;
    backend->clientFailure = QStringLiteral("no sequencer");
    EXPECT_EQ(attemptsOfAStart(), QStringList{tried}) << "after a success";
}

TEST_F(MidiRurireManagerTest, NoteOnAStoppedManagerStartsItThenSendsTheNoteOn)
{
    manager->sendNote(60, 1, 100, 100);

    // The bytes are in hexadecimal: 3C is note 60 and 64 is velocity 100. The number after "send"
    // is the handle of the source.
    EXPECT_THAT(backend->calls(),
        ElementsAre(
            "client 1 Tavi Doruri MIDI Client", "source 2 on 1 Tavi Doruri MIDI", "send 2: 90 3C 64"));
}

// The status byte is 0x90 for a note-on or 0x80 for a note-off, plus the channel less one: channel
// 16 gives 9F and 8F, channel 10 gives 99 and 89. The note-off has velocity 0 whatever the note-on
// had, and a note-on of velocity 0 still gets its note-off.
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
        // A recorder for each row keeps its bytes apart from the others, while the scheduler is
        // shared. Advancing by the full 50 ms leaves no note-off waiting for the next row.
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
        // Even a duration of 0 goes through the scheduler, so just the note-on is out when the
        // call returns.
        EXPECT_EQ(recorder->sent(), QStringList({"90 3C 64"}));
        if (durationMs > 0) {
            scheduler->advance(durationMs - 1);
            EXPECT_EQ(recorder->sent().size(), 1);
        }
        // For 100 ms this is the last millisecond after the 99 above. For 0 ms, advance(0) runs
        // what is already due without moving time.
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

    // The first duration, 2 to the power of 40, does not fit an int and is cut to INT_MAX rather
    // than wrapping round. A negative duration becomes 0, and values in range pass unchanged.
    EXPECT_THAT(scheduler->requestedDelays(), ElementsAre(INT_MAX, INT_MAX, 0, 250));
}

TEST_F(MidiRurireManagerTest, FailedNoteOnRaisesAndSchedulesNoNoteOff)
{
    manager->start();
    backend->sendFailure = QStringLiteral("port gone");

    EXPECT_EQ(
        raisedBy([&] { manager->sendNote(60, 1, 100, 100); }).description(), "MIDI backend error: port gone");
    // A note that never sounded needs no ending, so the note-off may be scheduled only once the
    // note-on has gone out.
    EXPECT_EQ(scheduler->waiting(), 0);
}

// A note-off is sent from a scheduled job, where the caller of sendNote can no longer catch an
// error, so the failure must stay inside the manager.
TEST_F(MidiRurireManagerTest, FailedNoteOffIsDroppedQuietly)
{
    manager->sendNote(60, 1, 100, 100);
    backend->sendFailure = QStringLiteral("port gone");

    scheduler->advance(100);
    manager->stop();

    // The recorder lists a failed send as well, so this note-off is the one that failed. It
    // appears once: stop() does not try it again.
    EXPECT_EQ(backend->sent(), QStringList({"90 3C 64", "80 3C 00"}));
}

TEST_F(MidiRurireManagerTest, StopSendsThePendingNoteOffsOnTheOpenSourceFirst)
{
    manager->sendNote(48, 1, 100, 10);
    manager->sendNote(60, 1, 100, 1000);
    manager->sendNote(64, 2, 90, 5000);
    // Ends note 48 in the normal way, which leaves the notes 60 and 64 for stop() to end.
    scheduler->advance(10);

    manager->stop();

    EXPECT_FALSE(manager->isRunning());
    // Six lines come before the stop: the client, the source, three note-ons and the note-off of
    // 48. The note-offs must precede the disposal of the source, or the receiver would be left
    // with sounding notes. The source goes before the client that owns it.
    EXPECT_THAT(backend->calls().mid(6),
        ElementsAre("send 2: 80 3C 00", "send 2: 81 40 00", "dispose source 2", "dispose client 1"));
    EXPECT_EQ(scheduler->waiting(), 0);

    // The old timers are gone: nothing reaches the next run's source.
    manager->start();
    scheduler->advance(5000);
    // Three note-ons and three note-offs: both old due times have passed in the new run without
    // adding a send.
    EXPECT_EQ(backend->sent().size(), 6);
}

TEST_F(MidiRurireManagerTest, DestructionSendsThePendingNoteOffOnce)
{
    manager->sendNote(60, 1, 100, 1000);

    manager.reset();
    // Passes the time at which the note-off was due. The job must no longer run, since the manager
    // it would use is destroyed.
    scheduler->advance(1000);

    EXPECT_EQ(backend->sent(), QStringList({"90 3C 64", "80 3C 00"}));
    EXPECT_EQ(backend->openClients(), 0);
    EXPECT_EQ(backend->openSources(), 0);
}

TEST_F(MidiRurireManagerTest, SendAfterStopRaisesNotRunning)
{
    manager->start();
    manager->stop();

    // Unlike sendNote, the raw send does not start a stopped manager but raises an error.
    const MidiRurireError error = raisedBy([&] { manager->send({0x90, 60, 100}); });

    EXPECT_EQ(error.kind(), MidiRurireError::Case::notRunning);
    EXPECT_EQ(error.description(), "Tavi Doruri MIDI is not running.");
    EXPECT_STREQ(error.what(), "Tavi Doruri MIDI is not running.");
}

// The values are checked before the manager starts, so a refused note does not even open a client.
// A quint8 holds up to 255, so values above the MIDI limits can reach sendNote.
TEST_F(MidiRurireManagerTest, RefusesWhatMidiCannotCarryWithNothingSent)
{
    struct Case
    {
        quint8 note;
        quint8 channel;
        quint8 velocity;
        const char* description;
    };
    // The last row has both channel and velocity out of range and names the channel, which fixes
    // the order of the checks. In the second row channel 0 is accepted, so the note is what gets
    // refused.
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

// Holds the service jobs until the test runs them, as a MIDI server that takes its time would.
class HeldMidiServiceRunner final : public MidiServiceRunner
{
public:
    void run(std::function<void()> job) override { m_jobs.push_back(std::move(job)); }
    int waiting() const { return int(m_jobs.size()); }
    // Needs a waiting job, as front() of an empty deque is undefined; waiting() tells how many
    // there are.
    void runNext()
    {
        // The job leaves the queue before it runs, so a job that queues another one finds the
        // queue in order.
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        job();
        // The job's result comes back through the main thread's event loop.
        QCoreApplication::processEvents();
    }

private:
    std::deque<std::function<void()>> m_jobs;
};

// Adds a second manager whose starts go through the held runner. It shares the backend and
// scheduler with the inherited manager, which these tests leave stopped so that the log belongs to
// this one.
class MidiRurireManagerStartTest : public MidiRurireManagerTest
{
protected:
    MidiRurireManagerStartTest()
    {
        // The listener hears how a start ended: no error means that it succeeded. Each call adds
        // one entry, so the size of the list also shows whether an end was told twice.
        held->setStartListener([this](const std::optional<MidiRurireError>& failure) {
            told.push_back(failure ? failure->description() : QStringLiteral("started"));
        });
    }

    std::shared_ptr<HeldMidiServiceRunner> runner = std::make_shared<HeldMidiServiceRunner>();
    std::unique_ptr<MidiRurireManager> held = std::make_unique<MidiRurireManager>(backend, scheduler, runner);
    QStringList told;
};

TEST_F(MidiRurireManagerStartTest, ANoteDuringAStartIsRefusedAndTheStartsEndIsTold)
{
    EXPECT_EQ(held->start(), MidiRurireManager::StartState::starting);
    // A second start joins the one in progress, which is why a single job is waiting below.
    EXPECT_EQ(held->start(), MidiRurireManager::StartState::starting);
    const MidiRurireError refused = raisedBy([&] { held->sendNote(60, 1, 100, 100); });
    EXPECT_EQ(refused.kind(), MidiRurireError::Case::starting);
    EXPECT_EQ(refused.description(), "Tavi Doruri MIDI is still starting.");
    EXPECT_THAT(backend->calls(), IsEmpty());
    EXPECT_EQ(runner->waiting(), 1);

    runner->runNext();
    EXPECT_EQ(told, QStringList{"started"});
    EXPECT_TRUE(held->isRunning());
    // The refused note was not kept for later: the log of sent bytes holds just this new one.
    held->sendNote(60, 1, 100, 100);
    EXPECT_EQ(backend->sent(), QStringList{"90 3C 64"});
}

TEST_F(MidiRurireManagerStartTest, AStartThatRunsOutOfTimeFailsAndIsNotMadeLate)
{
    held->start();
    // The limit runs on the fake scheduler, so the start times out without any real waiting while
    // its job still sits in the runner.
    scheduler->advance(MidiRurireManager::startLimit.count());
    EXPECT_EQ(told, QStringList{"The MIDI server does not answer."});
    EXPECT_FALSE(held->isRunning());
    // While that start still waits on the server, another fails at once and waits for nothing.
    EXPECT_EQ(raisedBy([&] { held->start(); }).kind(), MidiRurireError::Case::notAnswering);
    // The refused start queued no job of its own behind the one that is stuck.
    EXPECT_EQ(runner->waiting(), 1);

    // The job's turn comes after all: it no longer makes anything.
    runner->runNext();
    EXPECT_THAT(backend->calls(), IsEmpty());
    EXPECT_EQ(told.size(), 1);
    // Once the stuck job has come back, a start is possible again and goes through the runner as
    // usual.
    EXPECT_EQ(held->start(), MidiRurireManager::StartState::starting);
    runner->runNext();
    EXPECT_TRUE(held->isRunning());
    EXPECT_EQ(backend->openSources(), 1);
}

TEST_F(MidiRurireManagerStartTest, StoppingEndsAStartInProgress)
{
    held->start();
    held->stop();
    // The job was queued before the stop and still gets its turn, but it must leave no client open
    // and not bring the manager back to running.
    runner->runNext();
    EXPECT_FALSE(held->isRunning());
    EXPECT_EQ(backend->openClients(), 0);
    EXPECT_THAT(told, IsEmpty());
    // The time limit of the stopped start must not report a failure later either.
    scheduler->advance(MidiRurireManager::startLimit.count());
    EXPECT_THAT(told, IsEmpty());
}

TEST_F(MidiRurireManagerTest, ALostServerDropsTheSourceWithItsNoteOffsAndTheNextStartMakesAFreshOne)
{
    struct Case
    {
        const char* name;
        // The call that meets the loss. Each of the three has to raise the error and drop the
        // source.
        std::function<void()> notice;
    };
    const Case cases[] = {
        {"a note", [&] { manager->sendNote(62, 1, 100, 1000); }},
        {"a note-off",
            [&] {
                manager->send({0x80, 0x3C, 0x00});
            }},
        {"a start", [&] { manager->start(MidiStartAttempt::whenDue); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the stopped manager again for this row and leaves a note-off pending, due in 1000
        // ms, for the loss to drop.
        manager->sendNote(60, 1, 100, 1000);
        const qsizetype before = backend->calls().size();
        backend->serverLoss = QStringLiteral("The JACK server has gone away.");
        const MidiRurireError lost = raisedBy(c.notice);
        EXPECT_EQ(lost.kind(), MidiRurireError::Case::serverLost);
        EXPECT_EQ(lost.description(), "The JACK server has gone away.");
        EXPECT_FALSE(manager->isRunning());
        EXPECT_EQ(backend->openClients(), 0);

        backend->serverLoss.reset();
        const qsizetype dropped = backend->calls().size();
        EXPECT_GT(dropped, before);
        // Passes the due time of the dropped note-off. Its source no longer exists, so not even an
        // attempt may be logged.
        scheduler->advance(1000);
        EXPECT_EQ(backend->calls().size(), dropped) << "a note-off after the loss";
        manager->start();
        EXPECT_TRUE(manager->isRunning());
        // Brings the manager back to stopped, so that the next row opens its own source.
        manager->stop();
    }
}

// A server that stands still keeps the source: a start says so and leaves it running, and a note-on fails.
// A note-off that comes due meanwhile is held, tried again now and then, and goes out once, soon after the
// server runs again.
TEST_F(MidiRurireManagerTest, AServerThatStandsStillKeepsTheSourceAndHoldsItsNoteOffs)
{
    manager->sendNote(60, 1, 100, 100);
    backend->serverStill
        = QStringLiteral("The JACK server is not answering: it has stopped completing its cycles.");
    const MidiRurireError still = raisedBy([&] { manager->start(MidiStartAttempt::whenDue); });
    EXPECT_EQ(still.kind(), MidiRurireError::Case::notAnswering);
    EXPECT_EQ(still.description(), "The JACK server is not answering: it has stopped completing its cycles.");
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(
        raisedBy([&] { manager->sendNote(62, 1, 100, 100); }).kind(), MidiRurireError::Case::notAnswering);

    scheduler->advance(300);
    EXPECT_EQ(backend->sent(), QStringList({"90 3C 64"}));
    // The note-off falls due at 100 ms and is tried at 100, 150, 200, 250 and 300 ms. These tries
    // are logged as "still" and do not count as sent.
    EXPECT_EQ(backend->calls().filter(QStringLiteral("still 2: 80 3C 00")).size(), 5) << "tried every 50 ms";
    backend->serverStill.reset();
    EXPECT_EQ(manager->start(), MidiRurireManager::StartState::running);
    // One retry interval is enough for the next try to come round, wherever in the interval the
    // server recovered.
    scheduler->advance(MidiRurireManager::heldNoteOffRetryMs);
    EXPECT_EQ(backend->sent(), QStringList({"90 3C 64", "80 3C 00"}));
    // Long enough for many more retries, to show that they end once the note-off has gone out.
    scheduler->advance(2000);
    EXPECT_EQ(backend->sent(), QStringList({"90 3C 64", "80 3C 00"}));
    EXPECT_EQ(scheduler->waiting(), 0);
}

// Once the server runs again, a new note of a pitch whose note-off is still held is not cut short by it; the
// other held note-offs go out.
TEST_F(MidiRurireManagerTest, ANewNoteOfThatPitchIsNotCutByItsHeldNoteOff)
{
    manager->sendNote(60, 1, 100, 100);
    manager->sendNote(64, 1, 100, 100);
    backend->serverStill
        = QStringLiteral("The JACK server is not answering: it has stopped completing its cycles.");
    // Both note-offs fall due while the server stands still, so both are held.
    scheduler->advance(100);
    backend->serverStill.reset();

    manager->sendNote(60, 1, 100, 2000);
    scheduler->advance(1999);
    // The held note-off of 64 (hexadecimal 40) has gone out, while that of 60 was given up when
    // the new note began. At 1,999 ms the new note still sounds.
    EXPECT_EQ(backend->sent(), QStringList({"90 3C 64", "90 40 64", "90 3C 64", "80 40 00"}));
    // The new note's own note-off, due after its full 2,000 ms, is the fifth message and the sole
    // one to end it.
    scheduler->advance(1);
    EXPECT_EQ(backend->sent().mid(4), QStringList({"80 3C 00"}));
}

// The main loop stood still across a note, so its note-off goes out late and once more a moment later. A new
// note of that channel and pitch that begins before the repeat is not cut short by it: it lasts its full
// time. Another pitch or channel leaves the repeat be.
TEST(MidiRurireManagerLateNoteOff, ANewNoteOfThatPitchIsNotCutByTheRepeat)
{
    struct Case
    {
        const char* how;
        quint8 note;
        quint8 channel;
        QStringList sent; // from the new note on, up to 1,999 ms after it (the repeat was due at 250 ms)
        QStringList laterSent; // at 2,000 ms, the new note's end
    };
    const Case cases[] = {
        {"the same pitch and channel", 60, 1, {"90 3C 64"}, {"80 3C 00"}},
        {"another pitch", 62, 1, {"90 3E 64", "80 3C 00"}, {"80 3E 00"}},
        {"another channel", 60, 2, {"91 3C 64", "80 3C 00"}, {"81 3C 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each row has its own recorder and clock, so a repeat still due in one row cannot reach
        // the next.
        auto recorder = std::make_shared<RecordingMidiBackend>();
        auto clock = std::make_shared<FakeMidiScheduler>();
        MidiRurireManager midi(recorder, clock);
        midi.sendNote(60, 1, 100, 50);
        // Time passes without running the jobs that fall due, as when the main loop is blocked.
        clock->standStill(1300);
        clock->advance(0); // the note-off, 1,250 ms late
        ASSERT_EQ(recorder->sent(), QStringList({"90 3C 64", "80 3C 00"}));

        midi.sendNote(c.note, c.channel, 100, 2000);
        clock->advance(1999);
        // The first two messages belong to the old note, so mid(2) begins with the new note-on.
        EXPECT_EQ(recorder->sent().mid(2), c.sent);
        clock->advance(1);
        EXPECT_EQ(recorder->sent().mid(2), c.sent + c.laterSent);
    }
}

// Real timers: the main loop stands still (a long redraw, the machine asleep) while a note sounds; its
// note-off goes out late, and once more a moment after, when the MIDI server has caught up.
TEST(MidiRurireManagerStall, ANoteOffSentMoreThanASecondLateGoesOnceMore)
{
    struct Case
    {
        const char* name;
        std::chrono::milliseconds stall;
        QStringList sent;
    };
    // The lateness is the stall less the note's 50 ms: 600 ms makes it about 550 ms late, under a
    // second, and 1,300 ms about 1,250 ms late, which brings the repeat.
    const Case cases[] = {
        {"no stall", std::chrono::milliseconds(0), {"90 3C 64", "80 3C 00"}},
        {"a stall shorter than a second", std::chrono::milliseconds(600), {"90 3C 64", "80 3C 00"}},
        {"a stall across the note", std::chrono::milliseconds(1300), {"90 3C 64", "80 3C 00", "80 3C 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<RecordingMidiBackend>();
        MidiRurireManager midi(recorder, std::make_shared<PreciseTimerMidiScheduler>());
        midi.sendNote(60, 1, 100, 50);
        // Blocks the thread that runs the timers, so the note-off cannot fire until the wait below
        // lets the event loop run. That wait also leaves time for the repeat.
        std::this_thread::sleep_for(c.stall);
        QTest::qWait(1000);
        EXPECT_EQ(recorder->sent(), c.sent);
    }
}

} // namespace
