// The phone's Pro Tools requests over real sockets while the scripting service is slow or stops answering:
// the real server, coordinator and Pro Tools worker, and the real scripting client on the fake scripting
// service. Whatever the phone asked last is what Pro Tools was last asked, and nothing is sent to it once
// the phone can no longer be told.

#include "Model/SongLibraryCacheStore.h"
#include "ProTools/PtslNames.h"
#include "support/BlockingClient.h"
#include "support/CoordinatorFixture.h"
#include "support/FakeScriptingServer.h"
#include "support/RemoteBridge.h"
#include "support/SocketClient.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const qint32 everyCommand[] = {PTSLCommandID::getSessionName, PTSLCommandID::getSessionPath,
    PTSLCommandID::getTransportState, PTSLCommandID::togglePlayState, PTSLCommandID::getMemoryLocations,
    PTSLCommandID::selectMemoryLocation};

// Times shorter than a show's: requests must start within 1 s (6 s in a show), the client gives up on an
// exchange after 3 s (30 s), and a freeze that outlasts a request lasts 2.5 s (15 s).
constexpr std::chrono::milliseconds startWithin{1000};
constexpr std::chrono::milliseconds commandTimeout{3000};
constexpr std::chrono::milliseconds freeze{2500};

class FrozenProTools : public testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        fake.setMemoryLocations({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")},
            {3, QStringLiteral("Three")}, {4, QStringLiteral("Four")}, {5, QStringLiteral("Five")}});
        fake.setTransportState(PTSLTransportState::stopped);
    }

    void TearDown() override
    {
        if (port)
            harness.state().serverHost().stopHTTPServer();
    }

    // The bridge with the Pro Tools output on and a phone paired, connected to the service and armed.
    void startBridge(std::chrono::milliseconds requestsStartWithin = startWithin, bool midiEnabled = false)
    {
        harness.proToolsWaits.startWithin = requestsStartWithin;
        const std::optional<rurire::PairedBridge> bridge
            = rurire::startPairedProToolsBridge(harness, fake.port(), commandTimeout, midiEnabled);
        ASSERT_TRUE(bridge);
        port = bridge->port;
        token = bridge->token;
        harness.state().connect();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return harness.state().proToolsStatus().title != QLatin1String("Connecting"); }, 10000));
        harness.state().setIsArmed(true);
        fake.clearReceived();
    }

    QByteArray post(const char* path, const QByteArray& body) const
    {
        return rurire::phoneRequest("POST", path, body, token);
    }
    QByteArray cueRequest(const char* path, int location) const
    {
        return post(path, R"({"memoryLocation":)" + QByteArray::number(location) + "}");
    }
    QByteArray transportRequest(const char* action) const
    {
        return post("/api/transport-trigger", QByteArray(R"({"action":")") + action + "\"}");
    }

    // The requests, each on its own connection, `apart` after the one before; their exchanges in order.
    std::vector<rurire::Exchange> sendApart(
        const std::vector<QByteArray>& requests, std::chrono::milliseconds apart)
    {
        std::vector<rurire::Exchange> exchanges(requests.size());
        rurire::runWhileServing([&] {
            std::vector<std::thread> phones;
            for (std::size_t i = 0; i < requests.size(); ++i) {
                phones.emplace_back([&, i] { exchanges[i] = rurire::exchangeOnce(port, requests[i], true); });
                std::this_thread::sleep_for(apart);
            }
            for (std::thread& phone : phones)
                phone.join();
        });
        return exchanges;
    }

    // Turns the event loop until `then`.
    static void waitUntil(std::chrono::steady_clock::time_point then)
    {
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(then - std::chrono::steady_clock::now());
        if (left > 0ms)
            QTest::qWait(int(left.count()));
    }

    // The memory location of the last select the service received; none without one.
    std::optional<qint64> lastSelected() const
    {
        std::optional<qint64> selected;
        for (const FakeRequest& request : fake.received()) {
            if (request.command == PTSLCommandID::selectMemoryLocation)
                selected = QJsonDocument::fromJson(request.body.toUtf8())
                               .object()
                               .value(QLatin1String("number"))
                               .toInteger();
        }
        return selected;
    }

    FakeScriptingServer fake;
    CoordinatorHarness harness;
    quint16 port = 0;
    QByteArray token;
};

TEST_F(FrozenProTools, NothingQueuedDuringAFreezeRunsAfterTheThaw)
{
    startBridge();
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
        // The first cue's reads (the session name, then the listing) still wait until the client gives up on
        // each; then the queue is one line: whatever was still in it would run before this listing.
        std::this_thread::sleep_until(frozenAt + 2 * commandTimeout + 500ms);
        afterThaw
            = rurire::exchangeOnce(port, rurire::phoneRequest("GET", "/api/memory-locations", {}, token));
    });

    // The first cue had only read when its time ran out: it is not sent either.
    for (std::size_t i = 0; i < sent.size(); ++i) {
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

// Pro Tools is slow with the first cue, as when a phone retries because no reply came.
TEST_F(FrozenProTools, TenCopiesOfOneCueWithinASecondWhileItRunsMakeOneJob)
{
    startBridge();
    for (const char* path : {"/api/cue", "/api/cue-and-play"}) {
        SCOPED_TRACE(path);
        fake.clearReceived();
        fake.setTransportState(PTSLTransportState::stopped);
        fake.inject(PTSLCommandID::selectMemoryLocation, FakeFault::delayed(1500ms));
        const std::vector<rurire::Exchange> copies
            = sendApart(std::vector<QByteArray>(10, cueRequest(path, 2)), 100ms);
        for (const rurire::Exchange& copy : copies)
            EXPECT_EQ(copy.status, 200) << copy.reply.constData();
        EXPECT_EQ(fake.count(PTSLCommandID::getMemoryLocations), 1);
        EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 1);
        EXPECT_LE(fake.count(PTSLCommandID::togglePlayState), 1);
        EXPECT_EQ(fake.transportState(),
            QByteArray(path) == "/api/cue" ? PTSLTransportState::stopped : PTSLTransportState::playing);
    }
}

TEST_F(FrozenProTools, WhatThePhoneAskedLastIsWhatProToolsWasLastAsked)
{
    struct SequenceCase
    {
        std::string name;
        qint32 transportBefore;
        std::vector<QByteArray (*)(const FrozenProTools&)> requests;
        std::optional<qint32> transportAfter;
        std::optional<qint64> selectedAfter;
    };
    const std::vector<SequenceCase> cases = {
        {"stop, cue-and-play 3, stop", PTSLTransportState::playing,
            {[](const FrozenProTools& t) { return t.post("/api/stop", "{}"); },
                [](const FrozenProTools& t) { return t.cueRequest("/api/cue-and-play", 3); },
                [](const FrozenProTools& t) { return t.post("/api/stop", "{}"); }},
            PTSLTransportState::stopped, 3},
        {"cue 3, cue 5, cue 3", PTSLTransportState::stopped,
            {[](const FrozenProTools& t) { return t.cueRequest("/api/cue", 3); },
                [](const FrozenProTools& t) { return t.cueRequest("/api/cue", 5); },
                [](const FrozenProTools& t) { return t.cueRequest("/api/cue", 3); }},
            std::nullopt, 3},
        {"transport stop, play, stop", PTSLTransportState::playing,
            {[](const FrozenProTools& t) { return t.transportRequest("stop"); },
                [](const FrozenProTools& t) { return t.transportRequest("play"); },
                [](const FrozenProTools& t) { return t.transportRequest("stop"); }},
            PTSLTransportState::stopped, std::nullopt},
    };
    startBridge(6000ms);
    // Pro Tools is slow with the transport and the cue, as when a phone's requests come faster than it
    // answers.
    fake.inject(PTSLCommandID::getTransportState, FakeFault::delayed(300ms), -1);
    fake.inject(PTSLCommandID::selectMemoryLocation, FakeFault::delayed(300ms), -1);
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.setTransportState(c.transportBefore);
        fake.clearReceived();
        std::vector<QByteArray> requests;
        for (const auto request : c.requests)
            requests.push_back(request(*this));
        const std::vector<rurire::Exchange> exchanges = sendApart(requests, 100ms);
        for (const rurire::Exchange& exchange : exchanges)
            EXPECT_EQ(exchange.status, 200) << exchange.reply.constData();
        if (c.transportAfter) {
            EXPECT_EQ(fake.transportState(), *c.transportAfter);
        }
        EXPECT_EQ(lastSelected(), c.selectedAfter);
    }
}

// The service answers one step and then nothing for two and a half times the wait a request may have
// before it must start (a show's 6 s against a 15 s freeze); then it answers again.
TEST_F(FrozenProTools, NoStepIsSentAfterAFreezeThatOutlastedTheRequest)
{
    struct FreezeCase
    {
        std::string name;
        const char* path;
        // Freezes the service at its moment; returns once it has.
        void (*freezeAt)(FakeScriptingServer& fake);
        qint32 unsentCommand;
        const char* answer;
    };
    const std::vector<FreezeCase> cases = {
        {"a cue-and-play, right after its select", "/api/cue-and-play",
            [](FakeScriptingServer& fake) {
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return fake.count(PTSLCommandID::selectMemoryLocation) == 1; }, 5000));
                fake.inject(PTSLCommandID::getTransportState, FakeFault::delayed(freeze), -1);
            },
            PTSLCommandID::togglePlayState,
            "Pro Tools did not answer in time; the rest of the request was not sent."},
        {"a cue, right after its listing", "/api/cue",
            [](FakeScriptingServer& fake) {
                fake.inject(PTSLCommandID::getMemoryLocations, FakeFault::delayed(freeze), -1);
            },
            PTSLCommandID::selectMemoryLocation,
            "Pro Tools did not answer in time; the request was not sent."},
    };
    startBridge();
    for (const FreezeCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearFaults();
        fake.clearReceived();
        // The select of the cue-and-play is slow enough for the freeze to begin right after it.
        fake.inject(PTSLCommandID::selectMemoryLocation, FakeFault::delayed(300ms));
        SocketClient phone(port);
        ASSERT_TRUE(phone.send(cueRequest(c.path, 3)));
        c.freezeAt(fake);
        const auto frozenAt = std::chrono::steady_clock::now();
        const HTTPReply reply = parseReply(phone.readUntilClosed(10s));
        EXPECT_TRUE(reply.body.contains(c.answer)) << reply.body.constData();
        // Past the thaw, and past what a step started at the thaw would have taken.
        waitUntil(frozenAt + freeze + 1000ms);
        EXPECT_EQ(fake.count(c.unsentCommand), 0) << "nothing is sent once the phone can no longer be told";
    }
}

TEST_F(FrozenProTools, ASongTriggerBehindAFrozenProToolsIsAnsweredInTimeAndNeverCuesLater)
{
    CachedSongLibrary library;
    library.songs = {cachedSong(QStringLiteral("s1"), QStringLiteral("Intro"), 3, noteTrigger(60))};
    library.syncedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    SongLibraryCacheStore(
        harness.dataPath(harness.songLibraryFileName), harness.dataPath("latest-setlist.json"))
        .saveLibrary(library);
    startBridge(startWithin, true);
    harness.state().startMidiRurire();
    for (const qint32 command :
        {PTSLCommandID::getSessionName, PTSLCommandID::getSessionPath, PTSLCommandID::getTransportState,
            PTSLCommandID::getMemoryLocations, PTSLCommandID::selectMemoryLocation})
        fake.inject(command, FakeFault::delayed(freeze), -1);

    const auto sentAt = std::chrono::steady_clock::now();
    const std::vector<rurire::Exchange> exchanges
        = sendApart({post("/api/song-trigger", R"({"songId":"s1"})")}, 0ms);
    const rurire::Exchange& trigger = exchanges[0];
    EXPECT_LE(trigger.received - sentAt, startWithin + 500ms) << "the phone hears within its patience";
    EXPECT_EQ(trigger.status, 200) << trigger.reply.constData();
    EXPECT_TRUE(trigger.reply.contains(
        "Pro Tools: Pro Tools did not answer in time; the request was not sent. MIDI: Song MIDI sent"))
        << trigger.reply.constData();
    EXPECT_EQ(harness.midiBackend->sent().filter(QStringLiteral("90 3C")).size(), 1);

    waitUntil(sentAt + freeze + 1000ms);
    EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 0) << "the cue is never sent after the thaw";
    EXPECT_EQ(harness.midiBackend->sent().filter(QStringLiteral("90 3C")).size(), 1) << "the note went once";
}

} // namespace
