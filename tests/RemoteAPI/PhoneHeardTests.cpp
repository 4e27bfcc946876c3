// The phone is heard while Pro Tools does not answer: the real server and coordinator, the real scripting
// client on the fake scripting service, whose cues never come back.

#include "ProTools/PtslNames.h"
#include "support/FakeScriptingServer.h"
#include "support/LoopbackPorts.h"
#include "support/RemoteBridge.h"
#include "support/ScopedEnvironment.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The routes, counting the cues that reach them and the answers those cues get.
RurireRequestHandler routesCountingCues(std::atomic<int>& heard, std::atomic<int>& answered)
{
    return [&heard, &answered](RurireState& state, const HTTPRequest& request, const QString& endpoint,
               RurireServerHandlers::Reply reply, RurireServerHandlers::MarkHostKnown markHostKnown) {
        if (request.path == QLatin1String("/api/cue")) {
            ++heard;
            reply = [&answered, original = std::move(reply)](HTTPResponse response) {
                ++answered; // a reply may come from any thread
                original(std::move(response));
            };
        }
        RurireRoutes::route(state, request, endpoint, std::move(reply), std::move(markHostKnown));
    };
}

TEST(PhoneHeard, AMidiNoteIsAnsweredAtOnceWhileSixteenCuesWaitForAFrozenProTools)
{
    FakeScriptingServer fake;
    ASSERT_TRUE(fake.start());
    fake.setSessionName(QStringLiteral("Show"));
    std::vector<FakeMemoryLocation> locations;
    for (int number = 1; number <= 16; ++number)
        locations.push_back({number, QStringLiteral("Cue %1").arg(number)});
    fake.setMemoryLocations(locations);
    fake.inject(PTSLCommandID::selectMemoryLocation, FakeFault::hang(), -1);
    const ScopedEnvironment proToolsPort("TAVI_RURIRE_PROTOOLS_PORT", QByteArray::number(fake.port()));

    // They outlive the coordinator, which may answer a cue as it goes.
    std::atomic<int> cuesHeard = 0;
    std::atomic<int> cuesAnswered = 0;
    CoordinatorHarness harness;
    harness.passClient = false;
    harness.useWorkerThread = true;
    harness.requestHandler = routesCountingCues(cuesHeard, cuesAnswered);
    const std::optional<rurire::PairedBridge> bridge = rurire::startPairedMidiBridge(harness);
    ASSERT_TRUE(bridge);

    std::vector<std::unique_ptr<SocketClient>> cues;
    for (int number = 1; number <= 16; ++number) {
        cues.push_back(std::make_unique<SocketClient>(bridge->port));
        cues.back()->send(rurire::phoneRequest(
            "POST", "/api/cue", "{\"memoryLocation\":" + QByteArray::number(number) + "}", bridge->token));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return cuesHeard == 16; }, 10000))
        << cuesHeard.load() << " of the 16 cues reached the bridge";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count(PTSLCommandID::selectMemoryLocation) >= 1; }, 10000));
    ASSERT_EQ(cuesAnswered, 0) << "a cue was answered while Pro Tools is frozen";
    for (const auto& cue : cues)
        EXPECT_FALSE(cue->waitForClose(0ms)) << "a cue is still waiting for Pro Tools";

    SocketClient note(bridge->port);
    note.send(rurire::phoneRequest("POST", "/api/midi-note-trigger",
        R"({"note":60,"channel":1,"velocity":100,"durationMs":10})", bridge->token));
    const QByteArray reply = note.readUntilClosed(5s);
    EXPECT_EQ(reply.isEmpty() ? 0 : parseReply(reply).status, 200);

    cues.clear();
    fake.stop();
}

// A phone that has just paired is known to the server from then on: with strangers holding every slot of
// their share, its next connection takes a slot kept for known hosts instead of a stranger's place.
TEST(PhoneHeard, APhoneThatHasJustPairedIsKnownToTheServer)
{
    if (const std::string missing = unbindableLoopbackAddresses({"127.0.4.1", "127.0.4.3"}); !missing.empty())
        GTEST_SKIP() << missing;
    std::atomic<int> accepted = 0; // connections the server has taken, counted on its thread
    CoordinatorHarness harness;
    harness.serverTestHooks.acceptProbe = [&accepted](std::error_code&) { ++accepted; };
    const quint16 port = rurire::startBridge(harness, false, true);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(rurire::pairOverHTTP(harness, port)); // from 127.0.0.1, without a token yet
    const int acceptedBefore = accepted;
    std::vector<std::unique_ptr<SocketClient>> strangers;
    for (int index = 0; index < 48; ++index) {
        const QByteArray source = "127.0.4." + QByteArray::number(index % 3 + 1);
        strangers.push_back(std::make_unique<SocketClient>(port, source.constData()));
        strangers.back()->send("GET /api/health HTTP/1.1\r\n"); // a head that never ends
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted == acceptedBefore + 48; }, 10000))
        << accepted.load() - acceptedBefore << " of the 48 strangers were taken";
    for (const auto& stranger : strangers)
        ASSERT_FALSE(stranger->waitForClose(0ms)) << "a stranger was turned away before the phone came";

    SocketClient phone(port);
    phone.send(requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health")));
    // The server takes a connection before it reads it: once the phone is answered, a stranger that gave way
    // to it has been closed.
    EXPECT_EQ(parseReply(phone.readUntilClosed(5s)).status, 200);
    int closed = 0;
    for (const auto& stranger : strangers)
        closed += stranger->waitForClose(0ms) ? 1 : 0;
    EXPECT_EQ(closed, 0) << "a stranger gave way to the phone";
}

} // namespace
