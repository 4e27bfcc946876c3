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

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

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

    CoordinatorHarness harness;
    harness.passClient = false;
    harness.useWorkerThread = true;
    const std::optional<rurire::PairedBridge> bridge = rurire::startPairedMidiBridge(harness);
    ASSERT_TRUE(bridge);

    std::vector<std::unique_ptr<SocketClient>> cues;
    for (int number = 1; number <= 16; ++number) {
        cues.push_back(std::make_unique<SocketClient>(bridge->port));
        cues.back()->send(rurire::phoneRequest(
            "POST", "/api/cue", "{\"memoryLocation\":" + QByteArray::number(number) + "}", bridge->token));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count(PTSLCommandID::selectMemoryLocation) >= 1; }, 10000));
    QTest::qWait(200); // every cue read and waiting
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
    CoordinatorHarness harness;
    const quint16 port = rurire::startBridge(harness, false, true);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(rurire::pairOverHTTP(harness, port)); // from 127.0.0.1, without a token yet
    std::vector<std::unique_ptr<SocketClient>> strangers;
    for (int index = 0; index < 48; ++index) {
        const QByteArray source = "127.0.4." + QByteArray::number(index % 3 + 1);
        strangers.push_back(std::make_unique<SocketClient>(port, source.constData()));
        strangers.back()->send("GET /api/health HTTP/1.1\r\n"); // a head that never ends
    }
    QTest::qWait(200);
    SocketClient phone(port);
    phone.send("GET /api/health HTTP/1.1\r\n");
    QTest::qWait(200);
    int closed = 0;
    for (const auto& stranger : strangers)
        closed += stranger->waitForClose(0ms) ? 1 : 0;
    EXPECT_EQ(closed, 0) << "a stranger gave way to the phone";
}

} // namespace
