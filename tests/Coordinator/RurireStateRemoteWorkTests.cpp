// The phone's Pro Tools work while Pro Tools is slow or silent: shared identical jobs, jobs that may no
// longer start, the MIDI leg that does not wait for ever, and what lastError says meanwhile.

#include "TriggerTestData.h"
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"

#include "ProTools/ProToolsClient.h"

#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using Op = ScriptableProToolsClient::Operation;
using Clock = RurireRequestWatch::Clock;
using namespace std::chrono_literals;

// The full text a caller gets when its job is dropped before it reached Pro Tools. The answer,
// lastError and the log line are compared with it word for word, so a new wording in the
// coordinator has to be repeated here.
const QString notSent = QStringLiteral("Pro Tools did not answer in time; the request was not sent.");

using RemoteCall = std::function<void(RurireState&, RurireProToolsLeg::Completion)>;

// Wraps a cue as a call to be made later against whichever state the test passes in, so the case
// tables can list requests as plain data. The lambda keeps a copy of the watch, and a later
// markPeerGone on the test's own watch still has to reach the job, as the tests further down rely
// on.
RemoteCall cueOf(qint64 location, const RurireRequestWatch& watch = {})
{
    return [location, watch](RurireState& state, RurireProToolsLeg::Completion done) {
        state.proTools().cue(location, std::nullopt, std::move(done), watch);
    };
}

// Takes no watch, so the request gets the default one. A test that has to report the phone as gone
// during a cue-and-play calls cueAndPlay itself.
RemoteCall cueAndPlayOf(qint64 location)
{
    return [location](RurireState& state, RurireProToolsLeg::Completion done) {
        state.proTools().cueAndPlay(location, std::nullopt, std::move(done));
    };
}

RemoteCall stopCall()
{
    return [](RurireState& state, RurireProToolsLeg::Completion done) { state.proTools().stop(done); };
}

RemoteCall listingCall()
{
    return [](RurireState& state, RurireProToolsLeg::Completion done) {
        state.proTools().listMemoryLocations(done);
    };
}

// Stores both switches as on before a test builds its coordinator. It does not build, so a test
// can first set proToolsWaits, useWorkerThread or the client's holding. A CoordinatorHarness made
// inside a test is an object of its own, and a case that needs the switches there stores them
// again.
class RurireStateRemoteWork : public CoordinatorFixture
{
protected:
    void SetUp() override { storeSwitches(true, true); }

    // Checks the answer of a request whose job was dropped before its first step: a connection
    // failure that still carries the memory location asked for.
    void expectNotSent(const ProToolsClientResult& result, std::optional<qint64> location)
    {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errorCode, ProToolsClientErrorCode::sdkConnectionFailed);
        EXPECT_EQ(result.message, notSent);
        EXPECT_EQ(result.memoryLocation, location);
    }
};

// Makes two requests before the executor runs, so the second finds the first still waiting.
// Sharing needs the same operation and the same location: a cue of 3 and a cue-and-play of 3 stay
// two jobs. Listings are not shared even when identical.
TEST_F(RurireStateRemoteWork, AnIdenticalStopCueOrCueAndPlaySharesTheJobThatWaits)
{
    struct ShareCase
    {
        std::string name;
        RemoteCall first, second;
        std::vector<Op> calls;
    };
    const std::vector<ShareCase> cases = {
        {"two cues of one location", cueOf(3), cueOf(3), {Op::cue}},
        {"cues of two locations", cueOf(3), cueOf(4), {Op::cue, Op::cue}},
        {"a cue and a cue-and-play of one location", cueOf(3), cueAndPlayOf(3),
            {Op::cue, Op::stop, Op::cue, Op::play}},
        {"two cue-and-plays of one location", cueAndPlayOf(5), cueAndPlayOf(5),
            {Op::stop, Op::cue, Op::play}},
        {"two stops", stopCall(), stopCall(), {Op::stop}},
        {"two listings", listingCall(), listingCall(), {Op::listMemoryLocations, Op::listMemoryLocations}},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.build();
        Received<ProToolsClientResult> first, second;
        c.first(h.state(), first.callback());
        c.second(h.state(), second.callback());
        // Tells sharing from the expected calls: one stop or cue is 1 call and one cue-and-play is
        // 3, while the unshared pairs here add up to 2 (cue and cue, or two listings) or 4 (cue,
        // then stop, cue, play). A new row whose two separate jobs add up to 3 calls would be
        // misread.
        const bool shared = c.calls.size() == 1 || c.calls.size() == 3;
        EXPECT_EQ(h.executor->pending(), shared ? 1u : 2u);
        // Empties the log first, so that the check below sees nothing but the lines written while
        // the jobs run.
        h.newLogLines();
        h.executor->runAll();
        EXPECT_EQ(h.client->operations(), c.calls);
        ASSERT_EQ(first.calls, 1);
        ASSERT_EQ(second.calls, 1);
        if (shared) {
            EXPECT_EQ(*first.result, *second.result);
            EXPECT_EQ(h.newLogLines(), QStringList{"INFO " + first.result->message})
                << "one job, applied and logged once";
        }
    }
}

// Sharing is sound only with the job queued last: with anything queued after it, the request that came
// last would be sent before something that came earlier.
TEST_F(RurireStateRemoteWork, OnlyTheNewestJobIsShared)
{
    // Operations alone would not show which location went out when, so `cued` lists the locations
    // of the cue calls in the order they were sent.
    struct NewestCase
    {
        std::string name;
        std::vector<std::function<void(CoordinatorHarness&)>> requests;
        std::vector<Op> calls;
        std::vector<std::optional<qint64>> cued;
    };
    // Turns a RemoteCall into a request on a harness and ignores its answer; these cases look at
    // what is sent and not at what is answered.
    const auto remote = [](RemoteCall call) {
        return [call](CoordinatorHarness& h) { call(h.state(), [](const ProToolsClientResult&) {}); };
    };
    const auto windowStop = [](CoordinatorHarness& h) { h.state().proTools().stopFromWindow(); };
    // In the stop, cue-and-play, stop row, a last stop that joined the first would be sent before
    // the play and leave the transport running, so five calls are expected. The window's stop
    // counts as a job in between too. In the last row the second cue 3 joins the first because
    // nothing has come after it, and cue 5 then makes a second job.
    const std::vector<NewestCase> cases = {
        {"cue 3, cue 5, cue 3", {remote(cueOf(3)), remote(cueOf(5)), remote(cueOf(3))},
            {Op::cue, Op::cue, Op::cue}, {3, 5, 3}},
        {"stop, cue-and-play 3, stop", {remote(stopCall()), remote(cueAndPlayOf(3)), remote(stopCall())},
            {Op::stop, Op::stop, Op::cue, Op::play, Op::stop}, {3}},
        {"cue 3, the window's stop, cue 3", {remote(cueOf(3)), windowStop, remote(cueOf(3))},
            {Op::cue, Op::stop, Op::cue}, {3, 3}},
        {"cue 3, cue 3, cue 5", {remote(cueOf(3)), remote(cueOf(3)), remote(cueOf(5))}, {Op::cue, Op::cue},
            {3, 5}},
    };
    for (const NewestCase& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.storeSwitches(true, true);
        h.build();
        for (const auto& request : c.requests)
            request(h);
        h.executor->runAll();
        EXPECT_EQ(h.client->operations(), c.calls);
        std::vector<std::optional<qint64>> cued;
        for (const ScriptableProToolsClient::Call& call : h.client->calls())
            if (call.operation == Op::cue)
                cued.push_back(call.memoryLocation);
        EXPECT_EQ(cued, c.cued);
    }
}

// Ten requests join one waiting job, which makes three calls; ten separate jobs would make thirty.
// The joined requests still get one answer each.
TEST_F(RurireStateRemoteWork, TenCopiesOfOneCueAndPlayToggleTheTransportOnce)
{
    build();
    // Sized before the callbacks are handed out and not grown afterwards, so the elements stay
    // where they are while the job holds callbacks to them.
    std::vector<Received<ProToolsClientResult>> copies(10);
    for (Received<ProToolsClientResult>& copy : copies)
        cueAndPlayOf(7)(state(), copy.callback());
    EXPECT_EQ(executor->pending(), 1u);
    executor->runAll();
    EXPECT_EQ(client->operations(), (std::vector<Op>{Op::stop, Op::cue, Op::play}));
    for (const Received<ProToolsClientResult>& copy : copies) {
        ASSERT_EQ(copy.calls, 1);
        EXPECT_EQ(copy.result->message, "Stub play request sent.");
    }

    // Once the job has finished, the same request is new work.
    Received<ProToolsClientResult> later;
    cueAndPlayOf(7)(state(), later.callback());
    EXPECT_EQ(executor->pending(), 1u);
}

// A job checks its request when its turn comes: the age counts from the arrival and not from the
// queueing, and a phone that has gone stops it at age zero. With the default waits, 5 s is still
// in time and 7 s is too late.
TEST_F(RurireStateRemoteWork, AJobWhoseRequestIsLateOrWhosePhoneHasGoneNeverStarts)
{
    struct LateCase
    {
        std::string name;
        Clock::duration arrivedAgo;
        bool phoneGone;
        bool runs;
    };
    const std::vector<LateCase> cases = {
        {"just arrived", 0s, false, true},
        {"arrived 5 s ago", 5s, false, true},
        {"arrived 7 s ago", 7s, false, false},
        {"the phone has gone", 0s, true, false},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.build();
        // Moves the arrival into the past in place of sleeping, so a request can be 7 s old at the
        // moment it is queued.
        const RurireRequestWatch watch(Clock::now() - c.arrivedAgo);
        if (c.phoneGone)
            watch.markPeerGone();
        Received<ProToolsClientResult> received;
        cueOf(3, watch)(h.state(), received.callback());
        h.newLogLines();
        h.executor->runAll(); // the job's turn comes before its request's timer has fired
        ASSERT_EQ(received.calls, 1);
        EXPECT_EQ(h.client->calls().size(), c.runs ? 1u : 0u);
        if (c.runs)
            continue;
        expectNotSent(*received.result, 3);
        // A dropped request is recorded as a failed command: lastError, lastCommand and the memory
        // location change as for a cue that was sent. The Pro Tools status does not, since nothing
        // was learnt about Pro Tools.
        EXPECT_EQ(h.state().lastError(), notSent);
        EXPECT_EQ(rurire::memoryLocationText(h.state().lastMemoryLocation()), "3");
        EXPECT_EQ(h.state().lastCommand(), "Cue");
        EXPECT_EQ(h.state().proToolsStatus().title, "Disconnected") << "the status is left as it was";
        EXPECT_EQ(h.newLogLines(), QStringList{"ERROR SDK_CONNECTION_FAILED: " + notSent});
        // Lets the event loop run, so that the overdue timer of the same request gets its turn; a
        // second answer from it would raise the count to 2.
        QTest::qWait(1);
        EXPECT_EQ(received.calls, 1) << "answered once";
    }
}

// The executor is left idle until the first answer is in, so that answer can come from the
// request's own timer alone. Running the queue afterwards shows that the job given up does nothing
// and answers nobody a second time.
TEST_F(RurireStateRemoteWork, ARequestIsAnsweredWhenItsTimeToStartPassesAndItsJobIsDropped)
{
    proToolsWaits.startWithin = 100ms;
    build();
    Received<ProToolsClientResult> late;
    cueOf(3)(state(), late.callback());
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.calls == 1; }, 5000));
    expectNotSent(*late.result, 3);
    EXPECT_EQ(state().lastError(), notSent);

    // The same cue again is a job of its own, not the dropped one.
    Received<ProToolsClientResult> again;
    cueOf(3)(state(), again.callback());
    // The dropped job keeps its place in the queue, hence two pending jobs. Running both makes one
    // client call, for the new cue.
    EXPECT_EQ(executor->pending(), 2u);
    newLogLines();
    executor->runAll();
    EXPECT_EQ(client->calls().size(), 1u);
    EXPECT_EQ(again.calls, 1);
    EXPECT_TRUE(again.result->ok);
    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(newLogLines(), QStringList{"INFO Stub cue request sent for memory location 3."});
}

// The production worker: a job that has sent its change before its request's time ran out is waited for.
TEST_F(RurireStateRemoteWork, AJobThatHasSentItsChangeIsWaitedForPastTheTimeToStart)
{
    proToolsWaits.startWithin = 100ms;
    useWorkerThread = true;
    client->setHolding(true);
    build();
    Received<ProToolsClientResult> running, queued, shared;
    cueOf(3)(state(), running.callback());
    // The first cue has to be inside the client before the other requests are made. If it were
    // still queued when the 100 ms ran out, it would be dropped like any waiting job.
    ASSERT_TRUE(client->waitForCalls(1));
    // Asked before the cue of location 4, while the job of the first cue is still the newest.
    // After that cue it would become a job of its own and time out with it.
    cueOf(3)(state(), shared.callback());
    cueOf(4)(state(), queued.callback());
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued.calls == 1; }, 5000));
    expectNotSent(*queued.result, 4);
    // Goes well past the 100 ms of the last request, so both cues of location 3 are overdue by
    // now. They stay unanswered because their change has already gone out, and an answer saying it
    // was not sent would be wrong.
    QTest::qWait(150);
    EXPECT_EQ(running.calls, 0);
    EXPECT_EQ(shared.calls, 0);

    client->setHolding(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.calls == 1 && shared.calls == 1; }, 5000));
    EXPECT_TRUE(running.result->ok);
    EXPECT_EQ(*running.result, *shared.result);
    EXPECT_EQ(client->calls().size(), 1u) << "the cue of location 4 was never sent";
}

// The notice lies beneath real failures: lastError shows a failure when one comes, and the notice
// again after a later success if requests still wait. Pending jobs are run one at a time so that
// each of these changes can be seen.
TEST_F(RurireStateRemoteWork, LastErrorSaysHowManyRequestsWaitWhileProToolsDoesNotAnswer)
{
    proToolsWaits.notAnsweringAfter = 50ms;
    build();
    // Scripts the result of the next cue alone. The two cues after it get the client's default
    // answer and succeed.
    client->pushResult(Op::cue,
        failure("Not connected", "Pro Tools is not running.", ProToolsClientErrorCode::proToolsNotRunning));
    Received<ProToolsClientResult> first, second, third;
    cueOf(3)(state(), first.callback());
    cueOf(4)(state(), second.callback());
    EXPECT_EQ(state().lastError(), std::nullopt) << "not before the first has waited long enough";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state().lastError() == "Pro Tools is not answering; 2 requests are waiting."; }, 5000));
    cueOf(5)(state(), third.callback());
    // Checked without waiting: once the notice stands, a new request changes its count at once.
    EXPECT_EQ(state().lastError(), "Pro Tools is not answering; 3 requests are waiting.");

    executor->runNext(); // fails: the failure shows over the notice
    EXPECT_EQ(state().lastError(), "Pro Tools is not running.");
    executor->runNext(); // goes through: the notice shows again, one request fewer
    EXPECT_EQ(state().lastError(), "Pro Tools is not answering; 1 request is waiting.");
    // The last waiting request succeeds, so neither a failure nor a notice is left to show.
    executor->runNext();
    EXPECT_EQ(state().lastError(), std::nullopt);

    // A queue that empties on a failure leaves that failure standing.
    client->pushResult(Op::cue,
        failure("Not connected", "Pro Tools is not running.", ProToolsClientErrorCode::proToolsNotRunning));
    // `first` merely receives the answer here; its number of calls is not checked in this test.
    cueOf(6)(state(), first.callback());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state().lastError() == "Pro Tools is not answering; 1 request is waiting."; }, 5000));
    executor->runNext();
    EXPECT_EQ(state().lastError(), "Pro Tools is not running.");
}

// The executor does not run in this test, so both jobs stay queued throughout. What the notice
// counts is the phones still waiting and not the jobs in the queue.
TEST_F(RurireStateRemoteWork, TheNoticeCountsOnlyRequestsWhosePhoneIsStillThere)
{
    proToolsWaits.notAnsweringAfter = 50ms;
    build();
    const RurireRequestWatch gone, staying;
    Received<ProToolsClientResult> first, second;
    cueOf(3, gone)(state(), first.callback());
    cueOf(4, staying)(state(), second.callback());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state().lastError() == "Pro Tools is not answering; 2 requests are waiting."; }, 5000));
    // No request arrives or finishes after this, so the coordinator has to notice the change by
    // itself. That takes a moment, hence the wait for the new text.
    gone.markPeerGone();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return state().lastError() == "Pro Tools is not answering; 1 request is waiting."; }, 5000));
    staying.markPeerGone();
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().lastError() == std::nullopt; }, 5000))
        << "nobody waits any more";
}

// The production worker: a step of a job that has started is followed by the next only while a request
// still wants it.
TEST_F(RurireStateRemoteWork, AJobWhosePhoneWentDuringAStepTakesNoFurtherStep)
{
    useWorkerThread = true;
    client->setHolding(true);
    build();
    const RurireRequestWatch watch;
    Received<ProToolsClientResult> received;
    // Held in its first step, the stop. The mark has to be set before the hold is released: the
    // other way round, the stop could return and the cue go out before the phone counted as gone.
    state().proTools().cueAndPlay(5, std::nullopt, received.callback(), watch);
    ASSERT_TRUE(client->waitForCalls(1));
    watch.markPeerGone();
    client->setHolding(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.calls == 1; }, 5000));
    EXPECT_EQ(client->operations(), std::vector<Op>{Op::stop}) << "no cue and no play after the stop";
    EXPECT_FALSE(received.result->ok);
    EXPECT_EQ(received.result->errorCode, ProToolsClientErrorCode::sdkConnectionFailed);
    EXPECT_EQ(
        received.result->message, "Pro Tools did not answer in time; the rest of the request was not sent.");
    EXPECT_EQ(received.result->status, "Stopped (stub)") << "what was done: the stop";
}

// Both ways of asking for a refresh are tried while a cue waits, and neither adds a job behind it.
// The request is simply skipped and not kept for later, so a new one is needed once the queue is
// empty.
TEST_F(RurireStateRemoteWork, StatusRefreshesAreNotQueuedWhileThePhonesWorkWaits)
{
    build();
    Received<ProToolsClientResult> cued;
    cueOf(3)(state(), cued.callback());
    state().proTools().refreshStatusFromTimer();
    state().refreshProToolsStatusForHealth();
    EXPECT_EQ(executor->pending(), 1u);
    executor->runAll();
    state().proTools().refreshStatusFromTimer();
    EXPECT_EQ(executor->pending(), 1u) << "a refresh once the phone's work is done";
}

TEST_F(RurireStateRemoteWork, TheMidiLegGoesWithinItsWaitWhileProToolsDoesNotAnswer)
{
    // `note` is the message as it reaches the MIDI backend, in hexadecimal. 90 3C 64 is a note-on
    // on channel 1 for note 60 with velocity 100, and 90 78 7F is note 120 with velocity 127.
    struct LegCase
    {
        std::string name;
        std::function<void(RurireState&, RurireCommandRouter::CommandCompletion)> trigger;
        QString note;
        QString message;
    };
    const std::vector<LegCase> cases = {
        {"song trigger",
            [](RurireState& state, RurireCommandRouter::CommandCompletion done) {
                state.commands().handleSongTriggerFromAPIAsync(
                    phoneRequest<RurireSongTriggerRequest>(R"({"songId":"s1"})"), std::move(done));
            },
            "90 3C 64",
            "Pro Tools: Stub cue request sent for memory location 3. MIDI: Song MIDI sent: Intro, C3 / 60 on "
            "channel 1."},
        {"transport play",
            [](RurireState& state, RurireCommandRouter::CommandCompletion done) {
                state.commands().handleTransportTriggerFromAPIAsync(
                    phoneRequest<RurireTransportTriggerRequest>(R"({"action":"play"})"), std::move(done));
            },
            "90 78 7F", "Pro Tools: Stub play request sent. MIDI: Sent Play: C8 / 120 on channel 1."},
    };
    for (const LegCase& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.storeSwitches(true, true);
        cacheSongs(h, {cachedSong("s1", "Intro", 3, noteTrigger(60))});
        h.build();
        Received<RurireCommandResult> received;
        c.trigger(h.state(), received.callback());
        // Nothing goes out with the trigger itself: the MIDI leg first gives Pro Tools its chance.
        // The executor is not run, so Pro Tools stays silent and the wait has to run out.
        EXPECT_TRUE(h.midiBackend->sent().isEmpty());
        // The wait is 500 ms; the note must be on its way before 600 ms have passed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.midiBackend->sent().isEmpty(); }, 600));
        EXPECT_EQ(h.midiBackend->sent(), QStringList{c.note});
        EXPECT_EQ(received.calls, 0) << "the reply waits for both legs";

        // Now Pro Tools answers, after the note has gone. The reply joins both legs, and the late
        // answer must not set off the note again.
        h.executor->runAll();
        ASSERT_EQ(received.calls, 1);
        // The memory location and the song's title belong to the song trigger's result; the
        // transport result carries neither.
        EXPECT_EQ(*received.result,
            commandResult(true, c.message, std::nullopt,
                c.name == "song trigger" ? std::optional<qint64>(3) : std::nullopt,
                c.name == "song trigger" ? std::optional<QString>("Intro") : std::nullopt));
        EXPECT_EQ(h.midiBackend->sent(), QStringList{c.note}) << "the note is sent once";
    }
}

} // namespace
