// The phone is heard while Pro Tools does not answer: the real server and coordinator, the real scripting
// client on the fake scripting service, whose cues never come back.

#include "ProTools/PtslNames.h"
#include "support/FakeScriptingServer.h"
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

} // namespace
