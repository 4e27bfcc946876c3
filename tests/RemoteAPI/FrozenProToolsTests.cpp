// The phone's Pro Tools requests over real sockets while the scripting service stops answering: the real
// server, coordinator and Pro Tools worker, and the real scripting client on the fake scripting service.

#include "ProTools/PtslNames.h"
#include "support/BlockingClient.h"
#include "support/CoordinatorFixture.h"
#include "support/FakeScriptingServer.h"
#include "support/RemoteBridge.h"

#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const qint32 everyCommand[] = {PTSLCommandID::getSessionName, PTSLCommandID::getSessionPath,
    PTSLCommandID::getTransportState, PTSLCommandID::togglePlayState, PTSLCommandID::getMemoryLocations,
    PTSLCommandID::selectMemoryLocation};

class FrozenProTools : public testing::Test
{
protected:
    // Times a tenth of a show's: requests must start within 1 s, and the client gives up on an exchange
    // after 3 s.
    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        fake.setMemoryLocations({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")},
            {3, QStringLiteral("Three")}, {4, QStringLiteral("Four")}});
        fake.setTransportState(PTSLTransportState::stopped);
        harness.proToolsWaits.startWithin = startWithin;
        const std::optional<rurire::PairedBridge> bridge
            = rurire::startPairedProToolsBridge(harness, fake.port(), 3s);
        ASSERT_TRUE(bridge);
        port = bridge->port;
        token = bridge->token;
        harness.state().connect();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return harness.state().proToolsStatus().title != QLatin1String("Connecting"); }, 10000));
    }

    void TearDown() override { harness.state().serverHost().stopHTTPServer(); }

    QByteArray cueRequest(const char* path, int location) const
    {
        return rurire::phoneRequest(
            "POST", path, R"({"memoryLocation":)" + QByteArray::number(location) + "}", token);
    }

    static constexpr std::chrono::milliseconds startWithin{1000};
    FakeScriptingServer fake;
    CoordinatorHarness harness;
    quint16 port = 0;
    QByteArray token;
};

TEST_F(FrozenProTools, NothingQueuedDuringAFreezeRunsAfterTheThaw)
{
    harness.state().setIsArmed(true);
    for (const qint32 command : everyCommand)
        fake.inject(command, FakeFault::hang(), -1);
    struct Sent
    {
        std::string name;
        QByteArray request;
        rurire::Exchange exchange;
    };
    std::vector<Sent> sent = {
        {"cue 1", cueRequest("/api/cue", 1), {}},
        {"cue 2", cueRequest("/api/cue", 2), {}},
        {"cue 3", cueRequest("/api/cue", 3), {}},
        {"cue and play 4", cueRequest("/api/cue-and-play", 4), {}},
    };
    int selectedAtThaw = 0;
    int toggledAtThaw = 0;
    rurire::Exchange afterThaw;
    rurire::runWhileServing([&] {
        const auto frozenAt = std::chrono::steady_clock::now();
        std::vector<std::thread> phones;
        for (Sent& each : sent) {
            phones.emplace_back([&] { each.exchange = rurire::exchangeOnce(port, each.request, true); });
            std::this_thread::sleep_for(100ms);
        }
        for (std::thread& phone : phones)
            phone.join();
        // Four times the wait a request may have before it must start.
        std::this_thread::sleep_until(frozenAt + 4 * startWithin);
        selectedAtThaw = fake.count(PTSLCommandID::selectMemoryLocation);
        toggledAtThaw = fake.count(PTSLCommandID::togglePlayState);
        fake.clearFaults();
        // The queue is one line: whatever was still in it would run before this listing.
        afterThaw
            = rurire::exchangeOnce(port, rurire::phoneRequest("GET", "/api/memory-locations", {}, token));
    });

    EXPECT_EQ(sent[0].exchange.status, 500) << "the cue that was sent fails when the client gives up";
    for (std::size_t i = 1; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i].name);
        EXPECT_EQ(sent[i].exchange.status, 500);
        const QByteArray& reply = sent[i].exchange.reply;
        EXPECT_TRUE(reply.contains(R"("error":"SDK_CONNECTION_FAILED")")) << reply.constData();
        EXPECT_TRUE(reply.contains("Pro Tools did not answer in time; the request was not sent."))
            << reply.constData();
    }
    EXPECT_EQ(afterThaw.status, 200);
    EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), selectedAtThaw)
        << "no memory location is selected after the thaw";
    EXPECT_EQ(fake.count(PTSLCommandID::togglePlayState), toggledAtThaw) << "and the transport is left alone";
    EXPECT_LE(selectedAtThaw, 1);
    EXPECT_EQ(toggledAtThaw, 0);
}

TEST_F(FrozenProTools, TenCopiesOfOneCueAndPlayWithinASecondToggleTheTransportAtMostOnce)
{
    harness.state().setIsArmed(true);
    fake.clearReceived();
    // Pro Tools is slow with the first cue, as when a phone retries because no reply came.
    fake.inject(PTSLCommandID::selectMemoryLocation, FakeFault::delayed(1500ms));
    std::vector<rurire::Exchange> copies(10);
    rurire::runWhileServing([&] {
        std::vector<std::thread> phones;
        for (rurire::Exchange& copy : copies) {
            phones.emplace_back(
                [&] { copy = rurire::exchangeOnce(port, cueRequest("/api/cue-and-play", 2)); });
            std::this_thread::sleep_for(100ms);
        }
        for (std::thread& phone : phones)
            phone.join();
    });
    for (const rurire::Exchange& copy : copies)
        EXPECT_EQ(copy.status, 200);
    EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 1);
    EXPECT_LE(fake.count(PTSLCommandID::togglePlayState), 1);
    EXPECT_EQ(fake.transportState(), PTSLTransportState::playing);
}

} // namespace
