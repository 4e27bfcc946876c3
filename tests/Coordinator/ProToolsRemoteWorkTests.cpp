// The phone's Pro Tools work on its own: which requests share a job, how often a result is applied, and
// what a request hears when its time passes while another request still wants the job. The Pro Tools thread
// is a queue the test runs by hand.

#include "Coordinator/ProToolsJobTicket.h"
#include "Coordinator/ProToolsRemoteWork.h"
#include "TriggerTestData.h"
#include "support/Printers.h"
#include "support/ScriptableProToolsClient.h"

#include <QTest>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = RurireRequestWatch::Clock;
using Sharing = ProToolsRemoteWork::Sharing;

class ProToolsRemoteWorkTest : public testing::Test
{
protected:
    struct Applied
    {
        ProToolsClientResult result;
        std::optional<qint64> memoryLocation;
        QString command;
    };

    void SetUp() override { build(); }

    // A fresh remote work, nothing applied yet; the old one's timers go with its context.
    void build()
    {
        applied.clear();
        work.reset();
        context = std::make_unique<QObject>();
        work = std::make_unique<ProToolsRemoteWork>(ProToolsRemoteWork::Uses{
            .published = published,
            .record = record,
            .waits = waits,
            .context = context.get(),
            .runOnProToolsThread =
                [this](ProToolsRemoteWork::ClientJob job, ProToolsRemoteWork::Completion completion) {
                    ++jobsQueued;
                    proToolsThread.emplace_back(std::move(job), std::move(completion));
                },
            .jobsQueued = [this] { return jobsQueued; },
            .applyAndLog =
                [this](const ProToolsClientResult& result, std::optional<qint64> memoryLocation,
                    const QString& command) {
                    applied.push_back({result, memoryLocation, command});
                },
        });
    }

    void cue(qint64 location, Sharing sharing, const RurireRequestWatch& watch,
        ProToolsRemoteWork::Completion done)
    {
        work->run(
            location, QStringLiteral("Cue"), sharing, watch,
            [location](ProToolsClient& client, ProToolsJobTicket& ticket) {
                return client.cue(location, ticket.check());
            },
            std::move(done));
    }

    void runProToolsThread()
    {
        while (!proToolsThread.empty()) {
            auto [job, completion] = std::move(proToolsThread.front());
            proToolsThread.pop_front();
            completion(job(client));
        }
    }

    RurireLogger logger;
    RurirePublished published{[] { return false; }};
    RurireCommandRecord record{published, logger};
    RurireProToolsWaits waits;
    std::unique_ptr<QObject> context;
    ScriptableProToolsClient client;
    std::deque<std::pair<ProToolsRemoteWork::ClientJob, ProToolsRemoteWork::Completion>> proToolsThread;
    quint64 jobsQueued = 0;
    std::vector<Applied> applied;
    std::unique_ptr<ProToolsRemoteWork> work;
};

// A second request shares the first one's job only when it asks for the same, may share, and no job of any
// kind was queued after the first; each job's result is applied once, and every request hears its job's.
TEST_F(ProToolsRemoteWorkTest, ARequestSharesOnlyTheIdenticalJobQueuedLast)
{
    struct ShareCase
    {
        std::string name;
        qint64 secondLocation;
        Sharing sharing;
        bool jobQueuedBetween;
        std::size_t jobs;
    };
    const ShareCase cases[] = {
        {"identical", 3, Sharing::identical, false, 1},
        {"another job queued between", 3, Sharing::identical, true, 2},
        {"another location", 4, Sharing::identical, false, 2},
        {"not to be shared", 3, Sharing::none, false, 2},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        Received<ProToolsClientResult> first, second;
        cue(3, c.sharing, {}, first.callback());
        if (c.jobQueuedBetween)
            ++jobsQueued;
        cue(c.secondLocation, c.sharing, {}, second.callback());
        EXPECT_EQ(proToolsThread.size(), c.jobs);
        runProToolsThread();
        EXPECT_EQ(applied.size(), c.jobs);
        ASSERT_EQ(first.calls, 1);
        ASSERT_EQ(second.calls, 1);
        EXPECT_TRUE(first.result->ok);
        EXPECT_EQ(second.result->memoryLocation, c.secondLocation);
    }
}

// Two identical requests share a job that has not started: when the first one's time passes it hears at
// once, and only once, that nothing was sent; the job still runs for the second, which hears its result.
TEST_F(ProToolsRemoteWorkTest, ARequestLetGoLeavesItsSharedJobToTheRequestStillWaiting)
{
    waits.startWithin = 1s;
    Received<ProToolsClientResult> late, waiting;
    cue(3, Sharing::identical, RurireRequestWatch(Clock::now() - waits.startWithin), late.callback());
    cue(3, Sharing::identical, RurireRequestWatch(Clock::now()), waiting.callback());
    ASSERT_EQ(proToolsThread.size(), 1u);

    ASSERT_TRUE(QTest::qWaitFor([&] { return late.calls == 1; }, 5000));
    EXPECT_FALSE(late.result->ok);
    EXPECT_EQ(late.result->errorCode, ProToolsClientErrorCode::sdkConnectionFailed);
    EXPECT_EQ(late.result->message, "Pro Tools did not answer in time; the request was not sent.");
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].memoryLocation, 3);
    EXPECT_EQ(applied[0].command, "Cue");
    EXPECT_EQ(waiting.calls, 0);

    runProToolsThread();
    EXPECT_EQ(client.operations(), std::vector{ScriptableProToolsClient::Operation::cue});
    ASSERT_EQ(waiting.calls, 1);
    EXPECT_TRUE(waiting.result->ok);
    EXPECT_EQ(applied.size(), 2u);
    EXPECT_EQ(late.calls, 1) << "the late request is not answered again";
}

} // namespace
