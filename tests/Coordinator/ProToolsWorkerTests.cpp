/*
 * Runs the coordinator with its real Pro Tools thread and a scripted client, to check order,
 * threads and shutdown. Jobs go from the main thread to the worker one at a time, and their
 * results come back through the main event loop, so the tests must keep it turning while they
 * wait.
 */
#include "support/CoordinatorFixture.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <numeric>
#include <thread>

namespace {

using Op = ScriptableProToolsClient::Operation;

class ProToolsWorkerThread : public CoordinatorFixture
{
protected:
    // Only sets the flag; each test calls build() itself afterwards.
    void SetUp() override { useWorkerThread = true; }
};

TEST_F(ProToolsWorkerThread, RunsJobsOffTheMainThreadInOrderAndAppliesResultsOnIt)
{
    build();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> finished;
    std::vector<bool> onMainThread;
    state().proTools().cueAndPlay(4, std::nullopt, [&](ProToolsClientResult) {
        finished.push_back(0);
        onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    });
    // Cues of different locations: identical ones would share one job.
    for (int i = 1; i <= 20; ++i) {
        // i is captured by value because the callback runs after the loop has moved on.
        state().proTools().cue(i, std::nullopt, [&, i](ProToolsClientResult) {
            finished.push_back(i);
            onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 21; }, 10000));

    std::vector<int> expectedOrder(21);
    std::iota(expectedOrder.begin(), expectedOrder.end(), 0);
    EXPECT_EQ(finished, expectedOrder);
    EXPECT_EQ(onMainThread, std::vector<bool>(21, true));
    const std::vector<ScriptableProToolsClient::Call> calls = client->calls();
    // cueAndPlay makes three calls, stop, cue and play, and the twenty cues one each: 3 + 20 = 23.
    // The last, calls[22], is therefore the cue of location 20.
    ASSERT_EQ(calls.size(), 23u);
    EXPECT_EQ(calls[0].operation, Op::stop);
    EXPECT_EQ(calls[1].operation, Op::cue);
    EXPECT_EQ(calls[2].operation, Op::play);
    for (const auto& call : calls)
        EXPECT_NE(call.thread, mainThread);
    EXPECT_EQ(calls[22].memoryLocation, 20);
    EXPECT_EQ(state().lastCommand(), "Cue");
}

TEST_F(ProToolsWorkerThread, NeverRunsTwoCallsAtOnce)
{
    build();
    client->setHolding(true);
    int done = 0;
    state().proTools().stop([&](ProToolsClientResult) { ++done; });
    state().proTools().stop([&](ProToolsClientResult) { ++done; });
    ASSERT_TRUE(client->waitForCalls(1));
    // This wait is meant to time out: while the first call is held, the second must not reach the
    // client.
    EXPECT_FALSE(client->waitForCalls(2, std::chrono::milliseconds(100)));
    client->release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 2; }, 10000));
}

TEST_F(ProToolsWorkerThread, DropsAResultThatArrivesAfterTheCoordinatorIsGone)
{
    build();
    client->setHolding(true);
    bool called = false;
    state().proTools().stop([&](ProToolsClientResult) { called = true; });
    state().proTools().stop([&](ProToolsClientResult) { called = true; });
    ASSERT_TRUE(client->waitForCalls(1));
    // Shutting down interrupts the held call and skips the one still queued.
    destroyState();
    EXPECT_GE(client->cancelCount(), 1);
    // Gives a result that was already on its way the chance to arrive, so that a wrong callback
    // would be seen.
    QCoreApplication::processEvents();
    QTest::qWait(50);
    EXPECT_FALSE(called);
    // Only the held call ever reached the client; the queued one was never started.
    EXPECT_EQ(client->calls().size(), 1u);
}

} // namespace
