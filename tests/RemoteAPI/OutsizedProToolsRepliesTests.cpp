// What reaches the phone, the window's fields and the log when Pro Tools' scripting service sends a listing
// that never ends, or names and error texts of megabytes: the real server, coordinator and Pro Tools worker,
// and the real scripting client on the fake scripting service.

#include "Model/RurireLogger.h"
#include "ProTools/PtslNames.h"
#include "support/BlockingClient.h"
#include "support/CoordinatorFixture.h"
#include "support/FakeScriptingServer.h"
#include "support/RemoteBridge.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using namespace std::chrono_literals;

class OutsizedProToolsReplies : public testing::Test
{
protected:
    OutsizedProToolsReplies()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // An instrumented build reads the 200 pages of an endless listing several times slower than a show's
        // machine; its requests may wait longer to start, so that the listing's own bound is what ends it.
        // A fixture that sets its own time to start does so after this.
        harness.proToolsWaits.startWithin = 30s;
#endif
    }

    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        fake.setMemoryLocations({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}});
        fake.setTransportState(PTSLTransportState::stopped);
        const std::optional<rurire::PairedBridge> bridge
            = rurire::startPairedProToolsBridge(harness, fake.port(), 5s);
        ASSERT_TRUE(bridge);
        port = bridge->port;
        token = bridge->token;
        harness.state().setIsArmed(true);
    }

    void TearDown() override
    {
        harness.state().serverHost().stopHTTPServer();
    }

    QByteArray cueRequest(int location) const
    {
        return rurire::phoneRequest(
            "POST", "/api/cue", R"({"memoryLocation":)" + QByteArray::number(location) + "}", token);
    }

    FakeScriptingServer fake;
    CoordinatorHarness harness;
    quint16 port = 0;
    QByteArray token;
};

// A service that claims 2,147,483,647 locations and sends new ones on every page: the phone's cue is answered
// well within the time a request may wait to start, with the listing's own failure, and the next cue works.
TEST_F(OutsizedProToolsReplies, ACueAgainstAListingThatNeverEndsIsAnsweredAndTheNextCueWorks)
{
    fake.setEndlessMemoryLocationPages(500);
    rurire::Exchange endless;
    rurire::Exchange next;
    rurire::runWhileServing([&] {
        endless = rurire::exchangeOnce(port, cueRequest(1), true);
        fake.setEndlessMemoryLocationPages(0);
        next = rurire::exchangeOnce(port, cueRequest(2), true);
    });
    EXPECT_EQ(endless.status, 500);
    EXPECT_TRUE(endless.reply.contains(R"("error":"COMMAND_FAILED")")) << endless.reply.constData();
    EXPECT_TRUE(endless.reply.contains("Pro Tools sent a memory-location list that does not end."));
    EXPECT_LT(endless.received - endless.sent, harness.proToolsWaits.startWithin);
    EXPECT_EQ(next.status, 200) << next.reply.constData();
    EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 1);
}

// Requests must start within 1 s here (6 s in a show).
class OutsizedProToolsRepliesInAHurry : public OutsizedProToolsReplies
{
protected:
    static constexpr std::chrono::milliseconds startWithin{1000};

    void SetUp() override
    {
        harness.proToolsWaits.startWithin = startWithin;
        OutsizedProToolsReplies::SetUp();
    }
};

// A service that sends one new location per page, so that the 100,000 locations ending a listing would hold
// the Pro Tools thread for over a minute: the listing of a cue or of the phone's listing request ends once
// its job's time to start has passed. The phone has heard by then that nothing was sent, a stop that follows
// finds Pro Tools free within its own time, and the next cue works.
TEST_F(OutsizedProToolsRepliesInAHurry, AListingOfEverNewPagesEndsOnceItsJobsTimeHasPassed)
{
    const QByteArray requests[]
        = {cueRequest(1), rurire::phoneRequest("GET", "/api/memory-locations", {}, token)};
    for (const QByteArray& request : requests) {
        SCOPED_TRACE(request.left(request.indexOf('\r')).constData());
        fake.setEndlessMemoryLocationPages(1);
        rurire::Exchange heard;
        rurire::Exchange stopped;
        rurire::runWhileServing([&] {
            heard = rurire::exchangeOnce(port, request, true);
            stopped
                = rurire::exchangeOnce(port, rurire::phoneRequest("POST", "/api/stop", "{}", token), true);
        });
        EXPECT_EQ(heard.status, 500);
        EXPECT_TRUE(heard.reply.contains("Pro Tools did not answer in time; the request was not sent."))
            << heard.reply.constData();
        EXPECT_LT(heard.received - heard.sent, startWithin + 1s);
        EXPECT_EQ(stopped.status, 200) << stopped.reply.constData() << "\n"
                                       << fake.count(PTSLCommandID::getMemoryLocations) << " pages asked for";

        fake.setEndlessMemoryLocationPages(0);
        fake.clearReceived();
        rurire::Exchange next;
        rurire::runWhileServing([&] { next = rurire::exchangeOnce(port, cueRequest(2), true); });
        EXPECT_EQ(next.status, 200) << next.reply.constData();
        EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 1);
    }
}

// A session name of 3.5 MB and an error text of 1 MB reach the published fields, the log and the phone's
// reply cut to 1,000 characters.
TEST_F(OutsizedProToolsReplies, NamesAndErrorTextsOfMegabytesArriveCut)
{
    const QString cutName = QString(1000, u'n') + QChar(0x2026);
    fake.setSessionName(QString(3'500'000, u'n'));
    harness.state().connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.state().currentSessionName() == cutName; }, 10000))
        << harness.state().currentSessionName().size();

    const QString error = QString::fromUtf8(QJsonDocument(
        QJsonObject{{"errors", QJsonArray{QJsonObject{{"command_error_message", QString(1'000'000, u'e')}}}}})
                                                .toJson(QJsonDocument::Compact));
    fake.inject(PTSLCommandID::selectMemoryLocation, FakeFault::errorJson(error));
    rurire::Exchange refused;
    rurire::runWhileServing([&] { refused = rurire::exchangeOnce(port, cueRequest(2), true); });
    EXPECT_EQ(refused.status, 500);
    EXPECT_LT(refused.reply.size(), 2000);
    EXPECT_TRUE(refused.reply.contains(QString(1000, u'e').toUtf8() + "\xe2\x80\xa6\""));
    EXPECT_EQ(harness.state().lastError(), QString(1000, u'e') + QChar(0x2026));

    for (const LogEntry& entry : harness.state().logger().entries())
        EXPECT_LE(entry.message.size(), RurireLogger::maxMessageCharacters + 1);
}

} // namespace
