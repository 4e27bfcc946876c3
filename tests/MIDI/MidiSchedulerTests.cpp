#include "MIDI/MidiScheduler.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// What ran, in order, and how long after the start each job ran.
struct Runs
{
    QElapsedTimer clock;
    std::vector<int> order;
    std::vector<qint64> afterMs;

    std::function<void()> job(int name)
    {
        return [this, name] {
            order.push_back(name);
            afterMs.push_back(clock.elapsed());
        };
    }
};

TEST(PreciseTimerMidiScheduler, RunsEachJobNoEarlierThanItsDelayInDueOrderAndNeverInsideTheCall)
{
    PreciseTimerMidiScheduler scheduler;
    QObject context;
    Runs runs;
    runs.clock.start();
    // The first job waits for a later time than the second, which must move the timer earlier; jobs due
    // together keep the order they came in.
    scheduler.schedule(60, &context, runs.job(1));
    scheduler.schedule(20, &context, runs.job(2));
    scheduler.schedule(0, &context, runs.job(3));
    scheduler.schedule(0, &context, runs.job(4));
    scheduler.schedule(20, &context, runs.job(5));
    EXPECT_TRUE(runs.order.empty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.order.size() == 5; }, 5000));
    EXPECT_EQ(runs.order, (std::vector<int>{3, 4, 2, 5, 1}));
    const qint64 delays[] = {0, 0, 20, 20, 60};
    for (std::size_t i = 0; i < runs.afterMs.size(); ++i)
        EXPECT_GE(runs.afterMs[i], delays[i]) << "job " << runs.order[i];
}

TEST(PreciseTimerMidiScheduler, DropsTheJobsOfADestroyedContextAndRunsTheOthers)
{
    PreciseTimerMidiScheduler scheduler;
    QObject kept;
    auto gone = std::make_unique<QObject>();
    Runs runs;
    runs.clock.start();
    scheduler.schedule(10, gone.get(), runs.job(1));
    scheduler.schedule(10, &kept, runs.job(2));
    scheduler.schedule(30, gone.get(), runs.job(3));
    gone.reset();
    // A job scheduled from inside another runs in a later pass.
    scheduler.schedule(0, &kept, [&] { scheduler.schedule(0, &kept, runs.job(4)); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.order.size() == 2; }, 5000));
    QTest::qWait(60);
    EXPECT_EQ(runs.order, (std::vector<int>{4, 2}));
}

} // namespace
