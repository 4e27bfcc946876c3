#include "support/LoadFaultRun.h"
#include "support/LoopbackPorts.h"
#include "support/Printers.h"
#include "support/RemoteBridge.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The load and fault run in a reduced form, with short server limits: every valid request gets its reply,
// every malformed one its refusal, every slow connection is closed, and no trigger is lost or doubled.
TEST(LoadFaultRun, EveryRequestGetsItsRightAnswerWhileSlowPeersAreClosed)
{
    rurire::LoadFaultPlan plan;
    plan.valid = 400;
    plan.malformed = 90;
    plan.slow = 16;
    plan.slowAtOnce = 8;
    plan.limits.idle = 300ms;
    plan.limits.request = 1500ms;
    std::vector<QByteArray> slowPeers;
    for (int index = 0; index < plan.slow; ++index)
        slowPeers.push_back(rurire::slowPeerAddress(index));
    if (const std::string missing = unbindableLoopbackAddresses(slowPeers); !missing.empty())
        GTEST_SKIP() << missing;
    CoordinatorHarness harness;
    const std::optional<rurire::PairedBridge> bridge = rurire::startPairedMidiBridge(harness, plan.limits);
    ASSERT_TRUE(bridge);

    const rurire::LoadFaultCounts counts = rurire::runLoadFault(harness, bridge->port, bridge->token, plan);
    EXPECT_EQ(counts.validRight, counts.validSent);
    EXPECT_EQ(counts.malformedRefused, counts.malformedSent);
    EXPECT_EQ(counts.slowClosed, counts.slowSent);
    EXPECT_EQ(counts.noteOns, counts.triggersAccepted);
    EXPECT_GT(counts.triggersAccepted, 0);
    EXPECT_EQ(counts.requestLogLines, counts.routedRequests);
    EXPECT_TRUE(counts.mismatches.isEmpty()) << counts.mismatches.join(QLatin1Char('\n')).toStdString();
}

// A stranger's requests with the longest head the server reads reach the log with their paths cut.
TEST(HostileLogRun, RequestsWithTheLongestHeadAreAnsweredAndLoggedCut)
{
    CoordinatorHarness harness;
    const quint16 port = rurire::startBridge(harness, false, false);
    ASSERT_NE(port, 0);
    const RurireLogger& log = harness.state().logger();
    const std::size_t entriesBefore = log.entries().size();

    rurire::HostileLogPlan plan;
    plan.requests = 40;
    const rurire::HostileLogCounts counts = rurire::runHostileLog(port, plan);
    EXPECT_EQ(counts.answered, counts.sent);
    ASSERT_EQ(log.entries().size(), entriesBefore + std::size_t(plan.requests));
    const QString kept
        = QStringLiteral("API GET /") + QString(RurireLogger::maxMessageCharacters - 9, u'x') + QChar(0x2026);
    for (std::size_t i = entriesBefore; i < log.entries().size(); ++i)
        EXPECT_EQ(log.entries()[i].message, kept);
}

} // namespace
