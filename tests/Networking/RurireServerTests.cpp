#include "Networking/RurireServer.h"
#include "support/DescriptorShortage.h"
#include "support/HeadPolicies.h"
#include "support/LoopbackPorts.h"
#include "support/OwnNetwork.h"
#include "support/Printers.h"
#include "support/RecordingRequestHandler.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QTest>

#include <asio/error.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

QJsonObject refusalBody(const char* message)
{
    return jsonObject(QByteArray(R"({"ok":false,"error":"BAD_REQUEST","message":")") + message + "\"}");
}

class RurireServerTest : public testing::Test
{
protected:
    // The default limits are long enough that a slow machine never trips them; tests that need one shorten
    // it.
    void startServer(RurireServerLimits limits = {})
    {
        server = std::make_unique<RurireServer>(0, handler.handlers(), limits);
        server->start();
        port = server->port();
        ASSERT_NE(port, 0);
    }

    // Turns the event loop until the handler has seen `count` requests.
    bool waitForRequests(std::size_t count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return handler.requests.size() >= count; }, timeoutMs);
    }

    // What the server did with one request from `source` on a fresh connection: the reply's status, "closed
    // without a reply", or "no answer" when it kept the connection open for a generous time.
    QString outcomeFrom(const char* source, const QString& path)
    {
        return outcomeOf(source, requestBytes("GET", path));
    }
    QString outcomeOf(const char* source, const QByteArray& request)
    {
        SocketClient client(port, source);
        client.send(request);
        const QByteArray reply = client.readUntilClosed(5s);
        if (!client.closedByServer())
            return QStringLiteral("no answer");
        return reply.isEmpty() ? QStringLiteral("closed without a reply")
                               : QString::number(parseReply(reply).status);
    }

    // Idle connections from `source`, each holding an incomplete request.
    void holdIdle(std::vector<std::unique_ptr<SocketClient>>& clients, const char* source, int count)
    {
        for (int index = 0; index < count; ++index) {
            clients.push_back(std::make_unique<SocketClient>(port, source));
            clients.back()->send("GET /api/health HTTP/1.1\r\n");
        }
    }

    RecordingRequestHandler handler;
    std::unique_ptr<RurireServer> server;
    quint16 port = 0;
};

struct Closed
{
    int count = 0;
    bool anyReply = false; // bytes arrived on any of them
};

// Turns the event loop until the server has closed `expected` of `clients` (or a generous time has passed),
// then once more, so that one closed beyond `expected` is counted too.
Closed waitForClosed(const std::vector<std::unique_ptr<SocketClient>>& clients, int expected)
{
    Closed closed;
    const auto count = [&] {
        closed.count = 0;
        for (const auto& client : clients) {
            closed.anyReply |= !client->readUntilClosed(0ms).isEmpty();
            closed.count += client->closedByServer() ? 1 : 0;
        }
        return closed.count >= expected;
    };
    static_cast<void>(QTest::qWaitFor(count, 5000)); // the count below says whether enough closed
    QTest::qWait(100);
    count();
    return closed;
}

TEST_F(RurireServerTest, ARequestSentByteByByteReachesTheHandlerWhole)
{
    startServer();
    const QByteArray body = R"({"pairingCode":"000042"})";
    SocketClient client(port);
    ASSERT_TRUE(client.sendByteByByte(requestBytes("post", "/api/pair?x=1", body)));
    const HTTPReply reply = parseReply(client.readUntilClosed());

    ASSERT_EQ(handler.requests.size(), 1u);
    const HTTPRequest& request = handler.requests[0].request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/pair");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(handler.requests[0].remoteEndpoint, QStringLiteral("127.0.0.1:%1").arg(client.localPort()));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), jsonObject(R"({"ok":true,"message":"Handled."})"));
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(RurireServerTest, FramingRefusalsAreAnsweredWithoutTheHandler)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool halfClose;
        const char* message;
    };
    const Case cases[] = {
        {.name = "two-piece request line",
            .bytes = "GET /api/health\r\n\r\n",
            .halfClose = false,
            .message = "Malformed HTTP request."},
        {.name = "head not UTF-8",
            .bytes = "GET /api/h\xff HTTP/1.1\r\n\r\n",
            .halfClose = false,
            .message = "Malformed HTTP request."},
        {.name = "negative length",
            .bytes = "POST /api/pair HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
            .halfClose = false,
            .message = "Malformed HTTP request."},
        {.name = "body cut short, then end of sending",
            .bytes = "POST /api/pair HTTP/1.1\r\nContent-Length: 100\r\n\r\n0123456789",
            .halfClose = true,
            .message = "Incomplete HTTP request."},
        {.name = "head cut short, then end of sending",
            .bytes = "GET /api/health HTTP/1.1\r\nHost",
            .halfClose = true,
            .message = "Incomplete HTTP request."},
    };
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketClient client(port);
        client.send(c.bytes);
        if (c.halfClose)
            client.shutdownWrite();
        const HTTPReply reply = parseReply(client.readUntilClosed());
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json(), refusalBody(c.message));
        EXPECT_TRUE(client.closedByServer());
    }
    EXPECT_TRUE(handler.requests.empty());
}

// The head is bounded apart from the body, and a head beyond its bounds is refused as soon as it passes them:
// the refusal comes while the peer keeps the connection open and has not ended the head.
TEST_F(RurireServerTest, AHeadBeyondItsBoundsIsRefusedBeforeItEnds)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool served;
    };
    const Case cases[] = {
        {.name = "101 header lines", .bytes = headOfLines(101) + "\r\n", .served = false},
        {.name = "16,385 bytes", .bytes = headOfLines(0, 16385), .served = false},
        {.name = "100 header lines and 16,384 bytes",
            .bytes = headOfLines(100, 16384) + "\r\n\r\n",
            .served = true},
    };
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.requests.clear();
        SocketClient client(port);
        client.send(c.bytes);
        const QByteArray received = client.readUntilClosed();
        EXPECT_TRUE(client.closedByServer());
        if (c.served) {
            EXPECT_EQ(received, RecordingRequestHandler::handled().data);
            ASSERT_EQ(handler.requests.size(), 1u);
            EXPECT_EQ(handler.requests[0].request.headers.size(), 100u);
        } else {
            const HTTPReply reply = parseReply(received);
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.json(), refusalBody("HTTP request is too large."));
            EXPECT_TRUE(reply.head.contains("Content-Length: " + QByteArray::number(reply.body.size())))
                << "one reply and nothing more";
            EXPECT_TRUE(handler.requests.empty());
        }
    }
}

// A connection that ends before it has sent a byte is closed at once: no refusal is written for it.
TEST_F(RurireServerTest, AConnectionThatEndsBeforeAByteIsClosedUnanswered)
{
    startServer();
    SocketClient client(port);
    client.shutdownWrite();
    EXPECT_EQ(client.readUntilClosed(), QByteArray());
    EXPECT_TRUE(client.closedByServer());
    EXPECT_TRUE(handler.requests.empty());
}

#ifdef __linux__
// The system hands a connection over only once it has sent something, so a silent one holds no slot: with one
// slot and an idle limit longer than the wait, the next peer is still served.
TEST_F(RurireServerTest, ASilentConnectionHoldsNoSlot)
{
    RurireServerLimits limits;
    limits.maxConnections = 1;
    limits.idle = 60s;
    limits.request = 60s;
    startServer(limits);
    SocketClient silent(port, "127.0.0.2");
    QTest::qWait(100);
    EXPECT_EQ(exchange(port, requestBytes("GET", "/api/next")).status, 200);
    EXPECT_FALSE(silent.waitForClose(0ms));
}
#endif

TEST_F(RurireServerTest, AnIncompleteRequestWaitsWhileThePeerKeepsSending)
{
    startServer();
    SocketClient client(port);
    client.send("POST /api/pair HTTP/1.1\r\nContent-Length: 100\r\n\r\n0123456789");
    EXPECT_FALSE(client.waitForClose(300ms));
    client.send(QByteArray(90, 'x'));
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(handler.requests[0].request.body.size(), 100);
}

TEST_F(RurireServerTest, ExactlyTheBufferLimitWaitsAndOneByteMoreIsRefusedAsTooLarge)
{
    startServer();
    SocketClient client(port);
    const QByteArray head = "POST /api/song-library-sync HTTP/1.1\r\nContent-Length: 400000\r\n\r\n";
    client.send(head + QByteArray(262144 - head.size(), 'x'));
    EXPECT_FALSE(client.waitForClose(300ms));
    client.send("x");
    const HTTPReply reply = parseReply(client.readUntilClosed());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json(), refusalBody("HTTP request is too large."));
    EXPECT_TRUE(handler.requests.empty());
}

TEST_F(RurireServerTest, ARequestCompletedByTheReadThatCrossesTheLimitIsHandled)
{
    startServer();
    SocketClient client(port);
    const QByteArray head = "POST /api/song-library-sync HTTP/1.1\r\nContent-Length: 262100\r\n\r\n";
    const QByteArray body(262100, 'x');
    const QByteArray request = head + body;
    client.send(request.first(262144)); // exactly the limit: the server waits
    EXPECT_FALSE(client.waitForClose(300ms));
    client.send(request.sliced(262144));
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(handler.requests[0].request.body, body);
    EXPECT_EQ(parseReply(client.readUntilClosed()).status, 200);
}

TEST_F(RurireServerTest, ABodyLargerThanTheLimitIsRefusedAndTheReplyIsNotLostToAReset)
{
    // The whole request goes out before the client reads: the server refuses with most of the body still
    // unread, and its drain keeps the reply from being destroyed by a reset.
    startServer();
    SocketClient client(port);
    const QByteArray body(1'000'000, 'x');
    std::thread sender([&] { client.send(requestBytes("POST", "/api/song-library-sync", body)); });
    const HTTPReply reply = parseReply(client.readUntilClosed());
    sender.join();
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json(), refusalBody("HTTP request is too large."));
    EXPECT_TRUE(handler.requests.empty());
}

TEST_F(RurireServerTest, APeerThatHalfClosesAfterItsRequestStillGetsTheReply)
{
    handler.holdReplies = true;
    startServer();
    SocketClient client(port);
    client.send(requestBytes("GET", "/api/health"));
    client.shutdownWrite();
    ASSERT_TRUE(waitForRequests(1));
    QTest::qWait(50); // the server has seen the end of sending before the reply goes out
    handler.requests[0].reply(RecordingRequestHandler::handled());
    const HTTPReply reply = parseReply(client.readUntilClosed());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), jsonObject(R"({"ok":true,"message":"Handled."})"));
}

// A peer whose whole request has been read has nothing left to drain: its connection is closed right after
// the reply, however long a drain may last, and its slot is free for the next peer; one refused mid-request
// is drained and holds its slot meanwhile.
TEST_F(RurireServerTest, AfterTheReplyOnlyAPeerWithBytesStillUnreadIsDrained)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int status;
        bool slotFreedAtOnce;
    };
    const Case cases[] = {
        {.name = "whole request",
            .bytes = requestBytes("GET", "/api/health"),
            .status = 200,
            .slotFreedAtOnce = true},
        {.name = "malformed, the rest may still come",
            .bytes = "GET /api/health\r\n\r\n",
            .status = 400,
            .slotFreedAtOnce = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RurireServerLimits limits;
        limits.maxConnections = 1;
        limits.drain = 60s;
        startServer(limits);
        SocketClient first(port);
        first.send(c.bytes);
        EXPECT_EQ(parseReply(first.readUntilClosed(5s)).status, c.status);
        SocketClient next(port);
        next.send(requestBytes("GET", "/api/next"));
        const QByteArray reply = next.readUntilClosed(1s);
        EXPECT_EQ(reply.isEmpty() ? 0 : parseReply(reply).status, c.slotFreedAtOnce ? 200 : 0);
        server.reset();
    }
}

TEST_F(RurireServerTest, TwoRequestsBackToBackGetOneIntactReply)
{
    startServer();
    SocketClient client(port);
    client.send(requestBytes("GET", "/api/health") + requestBytes("GET", "/api/second"));
    const QByteArray received = client.readUntilClosed();
    EXPECT_EQ(received, RecordingRequestHandler::handled().data);
    ASSERT_EQ(handler.requests.size(), 1u);
    EXPECT_EQ(handler.requests[0].request.path, "/api/health");
}

TEST_F(RurireServerTest, OnlyTheFirstReplyIsWrittenAndAReplyMayComeFromAnyThread)
{
    handler.holdReplies = true;
    startServer();
    SocketClient client(port);
    client.send(requestBytes("GET", "/api/health"));
    ASSERT_TRUE(waitForRequests(1));
    const RurireServerHandlers::Reply reply = handler.requests[0].reply;
    std::thread([reply] { reply(RecordingRequestHandler::handled()); }).join();
    reply(HTTPResponse{"HTTP/1.1 500 Internal Server Error\r\n\r\n"});
    EXPECT_EQ(client.readUntilClosed(), RecordingRequestHandler::handled().data);
}

TEST_F(RurireServerTest, ARequestWhoseHandlerOwnerIsGoneIsAnswered500)
{
    auto owner = std::make_unique<QObject>();
    RurireServerHandlers handlers = handler.handlers();
    handlers.owner = owner.get();
    owner.reset();
    RurireServer orphan(0, handlers);
    orphan.start();
    const HTTPReply reply = exchange(orphan.port(), requestBytes("GET", "/api/health"));
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.json(),
        jsonObject(R"({"ok":false,"error":"INTERNAL_ERROR","message":"Doruri state is unavailable."})"));
    EXPECT_TRUE(handler.requests.empty());
}

TEST_F(RurireServerTest, TimeLimitsCloseSlowPeersWithoutAReply)
{
    RurireServerLimits limits;
    limits.idle = 200ms;
    limits.request = 800ms;
    startServer(limits);

    SocketClient silent(port);
    SocketClient stalled(port);
    stalled.send("GET /api/health HTTP/1.1\r\n");
    SocketClient trickling(port);
    const QByteArray request = requestBytes("GET", "/api/health");
    std::thread trickle([&] {
        // A byte every 50 ms keeps the idle limit away; the whole request would take far longer than 800 ms.
        for (const char byte : request) {
            if (!trickling.send(QByteArrayView(&byte, 1)))
                return;
            std::this_thread::sleep_for(50ms);
        }
    });
    for (SocketClient* client : {&silent, &stalled, &trickling}) {
        EXPECT_TRUE(client->waitForClose(5s));
        EXPECT_TRUE(client->readUntilClosed(0ms).isEmpty());
    }
    trickle.join();
    EXPECT_TRUE(handler.requests.empty());
}

TEST_F(RurireServerTest, TheWriteLimitClosesAPeerThatDoesNotRead)
{
    RurireServerLimits limits;
    limits.write = 300ms;
    handler.answer = HTTPResponse{QByteArray(64 << 20, 'x')}; // far more than the socket buffers hold
    startServer(limits);
    SocketClient client(port);
    client.send(requestBytes("GET", "/api/health"));
    ASSERT_TRUE(waitForRequests(1));
    QTest::qWait(1000);
    const QByteArray received = client.readUntilClosed();
    EXPECT_TRUE(client.closedByServer());
    EXPECT_LT(received.size(), handler.answer.data.size());
}

TEST_F(RurireServerTest, AReplyLargerThanTheSocketBuffersArrivesWhole)
{
    handler.answer = HTTPResponse{QByteArray(8 << 20, 'x')};
    startServer();
    SocketClient client(port);
    client.send(requestBytes("GET", "/api/health"));
    const QByteArray received = client.readUntilClosed();
    EXPECT_EQ(received.size(), handler.answer.data.size());
    EXPECT_TRUE(received == handler.answer.data);
}

// Strangers' large bodies are read a part at a time, each connection in turn: a small request that comes
// after them is answered while every one of them is still incomplete, and they are answered once they end.
TEST_F(RurireServerTest, ASmallRequestIsAnsweredWhileStrangersLargeBodiesAreStillBeingRead)
{
    const std::vector<QByteArray> strangers{"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    if (const std::string missing = unbindableLoopbackAddresses(strangers); !missing.empty())
        GTEST_SKIP() << missing;
    startServer();
    const QByteArray body(250000, 'x');
    const QByteArray request = requestBytes("POST", "/api/pair", body);
    const qsizetype heldBack = 1000; // each stranger's last bytes, sent only after the phone's reply
    std::vector<std::unique_ptr<SocketClient>> crowd;
    for (int index = 0; index < 12; ++index)
        crowd.push_back(std::make_unique<SocketClient>(
            port, strangers[std::size_t(index) % strangers.size()].constData()));
    std::vector<std::thread> senders;
    for (const auto& client : crowd)
        senders.emplace_back(
            [&client = *client, &request] { client.send(request.first(request.size() - heldBack)); });

    SocketClient phone(port);
    phone.send(requestBytes("GET", "/api/phone"));
    EXPECT_EQ(parseReply(phone.readUntilClosed(5s)).status, 200);
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_EQ(handler.requests.size(), 1u);
    EXPECT_EQ(handler.requests[0].request.path, "/api/phone");

    for (const auto& client : crowd)
        client->send(request.last(heldBack));
    for (const auto& client : crowd)
        EXPECT_EQ(parseReply(client->readUntilClosed(5s)).status, 200);
    ASSERT_EQ(handler.requests.size(), 13u);
    for (std::size_t index = 1; index < handler.requests.size(); ++index)
        EXPECT_EQ(handler.requests[index].request.body, body);
}

TEST_F(RurireServerTest, APeerBeyondItsConnectionCapIsClosedAtOnceWithoutAReply)
{
    if (const std::string missing = unbindableLoopbackAddresses({"127.0.0.9"}); !missing.empty())
        GTEST_SKIP() << missing;
    RurireServerLimits limits;
    limits.maxConnectionsPerHost = 2;
    startServer(limits);
    auto first = std::make_unique<SocketClient>(port);
    SocketClient second(port);
    first->send("GET /api/health HTTP/1.1\r\n"); // both slots held by incomplete requests
    second.send("GET /api/health HTTP/1.1\r\n");
    QTest::qWait(100);

    SocketClient third(port);
    third.send(requestBytes("GET", "/api/third"));
    EXPECT_EQ(third.readUntilClosed(), QByteArray());
    EXPECT_TRUE(third.closedByServer());
    SocketClient otherPeer(port, "127.0.0.9");
    otherPeer.send(requestBytes("GET", "/api/other"));
    EXPECT_EQ(parseReply(otherPeer.readUntilClosed()).status, 200);

    first.reset();
    QTest::qWait(100);
    SocketClient fourth(port);
    fourth.send(requestBytes("GET", "/api/fourth"));
    EXPECT_EQ(parseReply(fourth.readUntilClosed()).status, 200);
    ASSERT_EQ(handler.requests.size(), 2u);
    EXPECT_EQ(handler.requests[0].request.path, "/api/other");
    EXPECT_EQ(handler.requests[1].request.path, "/api/fourth");
}

// With the real limits: one host's hundred idle connections hold at most its own sixteen slots.
TEST_F(RurireServerTest, AHostHoldingAHundredConnectionsNeverStarvesAnother)
{
    if (const std::string missing = unbindableLoopbackAddresses({"127.0.0.2"}); !missing.empty())
        GTEST_SKIP() << missing;
    startServer();
    std::vector<std::unique_ptr<SocketClient>> idle;
    for (int index = 0; index < 100; ++index) {
        idle.push_back(std::make_unique<SocketClient>(port, "127.0.0.2"));
        idle.back()->send("GET /api/health HTTP/1.1\r\n");
    }
    QTest::qWait(100);

    SocketClient phone(port, "127.0.0.1");
    phone.send(requestBytes("GET", "/api/phone"));
    EXPECT_EQ(parseReply(phone.readUntilClosed(2s)).status, 200);
    ASSERT_EQ(handler.requests.size(), 1u);

    int closedAtOnce = 0;
    for (const auto& client : idle)
        closedAtOnce += client->waitForClose(0ms) ? 1 : 0;
    EXPECT_EQ(closedAtOnce, 84);

    idle.clear();
    QTest::qWait(100);
    SocketClient again(port, "127.0.0.2");
    again.send(requestBytes("GET", "/api/again"));
    EXPECT_EQ(parseReply(again.readUntilClosed(2s)).status, 200);
    ASSERT_EQ(handler.requests.size(), 2u);
    EXPECT_EQ(handler.requests[1].request.path, "/api/again");
}

TEST_F(RurireServerTest, ConnectionsBeyondTheServerCapWaitInTheBacklog)
{
    if (const std::string missing
        = unbindableLoopbackAddresses({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"});
        !missing.empty())
        GTEST_SKIP() << missing;
    RurireServerLimits limits;
    limits.maxConnections = 3;
    startServer(limits);
    // Three peers hold every slot with incomplete requests.
    std::vector<std::unique_ptr<SocketClient>> holders;
    for (const char* peer : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        holders.push_back(std::make_unique<SocketClient>(port, peer));
        holders.back()->send("GET /api/health HTTP/1.1\r\n");
    }
    QTest::qWait(100);
    SocketClient waiting(port, "127.0.0.5");
    waiting.send(requestBytes("GET", "/api/waiting"));
    EXPECT_FALSE(waitForRequests(1, 300));

    holders.front()->shutdownWrite(); // answered 400 "Incomplete HTTP request.", which frees a slot
    EXPECT_EQ(parseReply(holders.front()->readUntilClosed()).status, 400);
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(handler.requests[0].request.path, "/api/waiting");
    EXPECT_EQ(parseReply(waiting.readUntilClosed()).status, 200);
}

TEST_F(RurireServerTest, AnotherListenerOnThePortIsReportedAsAddressInUse)
{
    startServer();
    RecordingRequestHandler secondHandler;
    RurireServer second(port, secondHandler.handlers());
    try {
        second.start();
        FAIL() << "the second server started";
    } catch (const RurireServerError& error) {
        EXPECT_TRUE(error.isAddressInUse());
        EXPECT_EQ(error.description(), "Address already in use");
    }
}

TEST_F(RurireServerTest, ListenerReportsReachTheMainThread)
{
    startServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handler.reports.isEmpty(); }, 5000));
    EXPECT_EQ(handler.reports, QStringList{QStringLiteral("ready %1").arg(port)});
    server->stop();
    QTest::qWait(50);
    EXPECT_EQ(
        handler.reports, (QStringList{QStringLiteral("ready %1").arg(port), QStringLiteral("cancelled")}));
}

TEST_F(RurireServerTest, StopClosesConnectionsWithRequestsInFlightAndDropsTheirLateReplies)
{
    handler.holdReplies = true;
    startServer();
    SocketClient answering(port);
    answering.send(requestBytes("GET", "/api/health"));
    SocketClient reading(port);
    reading.send("GET /api/health HTTP/1.1\r\n");
    ASSERT_TRUE(waitForRequests(1));

    server->stop();
    EXPECT_TRUE(answering.waitForClose(5s));
    EXPECT_TRUE(reading.waitForClose(5s));
    EXPECT_TRUE(answering.readUntilClosed(0ms).isEmpty());
    handler.requests[0].reply(RecordingRequestHandler::handled()); // after stop: dropped
    server.reset();
    handler.requests[0].reply(RecordingRequestHandler::handled()); // after the server is gone: dropped
    SUCCEED();
}

TEST_F(RurireServerTest, PeersThatVanishLeaveTheServerAnswering)
{
    startServer();
    {
        SocketClient resetMidRequest(port);
        resetMidRequest.send("POST /api/pair HTTP/1.1\r\nContent-Length: 10\r\n\r\n01");
        resetMidRequest.reset();
    }
    {
        SocketClient connectAndClose(port);
    }
    {
        handler.holdReplies = true;
        SocketClient goneBeforeTheReply(port);
        goneBeforeTheReply.send(requestBytes("GET", "/api/health"));
        ASSERT_TRUE(waitForRequests(1));
        goneBeforeTheReply.reset();
        QTest::qWait(50);
        handler.requests[0].reply(RecordingRequestHandler::handled());
        handler.holdReplies = false;
    }
    EXPECT_EQ(exchange(port, requestBytes("GET", "/api/health")).status, 200);
}

// While a request is answered, a peer that closes its end, or resets the connection, has gone: its slot is
// freed at once, its request's watch says so and the late reply is dropped. One that only half-closes still
// waits for the reply and keeps its slot. The server begins to watch a peer only once the answer has taken a
// moment, so a peer leaves at once (mostly before the watch) or after a while (once it watches).
TEST_F(RurireServerTest, APeerThatGoesWhileItsRequestIsAnsweredFreesItsSlotAndIsMarkedGone)
{
    enum class Leaves { closes, resets, halfCloses };
    struct Case
    {
        const char* name;
        Leaves leaves;
        std::chrono::milliseconds after;
        bool gone;
    };
    const Case cases[] = {
        {.name = "closes", .leaves = Leaves::closes, .after = 0ms, .gone = true},
        {.name = "resets", .leaves = Leaves::resets, .after = 0ms, .gone = true},
        {.name = "half-closes", .leaves = Leaves::halfCloses, .after = 0ms, .gone = false},
        {.name = "closes after a while", .leaves = Leaves::closes, .after = 100ms, .gone = true},
        {.name = "resets after a while", .leaves = Leaves::resets, .after = 100ms, .gone = true},
        {.name = "half-closes after a while", .leaves = Leaves::halfCloses, .after = 100ms, .gone = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.requests.clear();
        handler.holdReplies = true;
        RurireServerLimits limits;
        limits.maxConnections = 1;
        startServer(limits);
        auto leaving = std::make_unique<SocketClient>(port);
        leaving->send(requestBytes("GET", "/api/held"));
        ASSERT_TRUE(waitForRequests(1));
        EXPECT_FALSE(handler.requests[0].request.watch.peerHasGone());
        QTest::qWait(int(c.after.count()));
        EXPECT_FALSE(handler.requests[0].request.watch.peerHasGone());
        if (c.leaves == Leaves::closes)
            leaving.reset();
        else if (c.leaves == Leaves::resets)
            leaving->reset();
        else
            leaving->shutdownWrite();

        SocketClient next(port, "127.0.0.1");
        next.send(requestBytes("GET", "/api/next"));
        EXPECT_EQ(waitForRequests(2, c.gone ? 5000 : 300), c.gone) << "the slot freed";
        const RurireRequestWatch watch = handler.requests[0].request.watch;
        EXPECT_TRUE(QTest::qWaitFor([&] { return watch.peerHasGone(); }, c.gone ? 5000 : 300) == c.gone);
        handler.requests[0].reply(RecordingRequestHandler::handled());
        if (c.leaves == Leaves::halfCloses) {
            EXPECT_EQ(parseReply(leaving->readUntilClosed()).status, 200);
            ASSERT_TRUE(waitForRequests(2));
        }
        handler.requests[1].reply(RecordingRequestHandler::handled());
        EXPECT_EQ(parseReply(next.readUntilClosed()).status, 200);
        server.reset();
    }
}

// A request that becomes whole only after its peer has closed its end, as when the peer gave up while the
// request waited to be read, is not run.
TEST_F(RurireServerTest, ARequestWhosePeerHadGoneBeforeItWasReadIsNotRun)
{
    if (const std::string missing = unbindableLoopbackAddresses({"127.0.0.2", "127.0.0.3"}); !missing.empty())
        GTEST_SKIP() << missing;
    RurireServerLimits limits;
    limits.maxConnections = 1;
    startServer(limits);
    SocketClient holder(port, "127.0.0.2");
    holder.send("GET /api/health HTTP/1.1\r\n");
    QTest::qWait(100);
    {
        SocketClient gaveUp(port, "127.0.0.3");
        gaveUp.send(requestBytes("GET", "/api/given-up"));
    }
    QTest::qWait(100); // its close has reached the server's side before the slot frees
    SocketClient after(port);
    after.send(requestBytes("GET", "/api/after"));
    holder.shutdownWrite(); // answered 400 "Incomplete HTTP request.", which frees the slot
    EXPECT_EQ(parseReply(holder.readUntilClosed()).status, 400);
    EXPECT_EQ(parseReply(after.readUntilClosed()).status, 200);
    ASSERT_EQ(handler.requests.size(), 1u);
    EXPECT_EQ(handler.requests[0].request.path, "/api/after");
}

// A host's cap counts only its connections still being read: sixteen requests waiting for their answers leave
// room for the next one, while sixteen heads still arriving do not.
TEST_F(RurireServerTest, OnlyConnectionsStillBeingReadCountAgainstTheirHostsCap)
{
    struct Case
    {
        const char* name;
        QByteArray held;
        const char* next;
    };
    const Case cases[] = {
        {.name = "sixteen whole requests waiting", .held = requestBytes("GET", "/api/held"), .next = "held"},
        {.name = "sixteen heads still arriving",
            .held = "GET /api/health HTTP/1.1\r\n",
            .next = "closed without a reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.requests.clear();
        handler.reports.clear();
        handler.holdReplies = true;
        startServer();
        std::vector<std::unique_ptr<SocketClient>> held;
        for (int index = 0; index < 16; ++index) {
            held.push_back(std::make_unique<SocketClient>(port));
            held.back()->send(c.held);
        }
        QTest::qWait(100);
        const std::size_t before = handler.requests.size();
        SocketClient next(port);
        next.send(requestBytes("GET", "/api/next"));
        const bool reachedHandler = waitForRequests(before + 1, 2000);
        EXPECT_EQ(reachedHandler ? QStringLiteral("held")
                                 : (next.waitForClose(5s) && next.readUntilClosed(0ms).isEmpty()
                                         ? QStringLiteral("closed without a reply")
                                         : QStringLiteral("no answer")),
            c.next);
        held.clear();
        server.reset();
    }
}

// Connections closed at once by the caps are reported to the main thread together, one report for a burst.
TEST_F(RurireServerTest, RefusedConnectionsAreReportedOncePerBurstWithTheirCount)
{
    RurireServerLimits limits;
    limits.maxConnectionsPerHost = 2;
    startServer(limits);
    std::vector<std::unique_ptr<SocketClient>> clients;
    holdIdle(clients, "127.0.0.1", 7);
    EXPECT_EQ(waitForClosed(clients, 5).count, 5);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return handler.reports.filter(QStringLiteral("refused")).size() > 0; }));
    QTest::qWait(100);
    EXPECT_EQ(handler.reports.filter(QStringLiteral("refused")), QStringList{QStringLiteral("refused 5")});
}

namespace {

// Strangers, one connection from each of `sources`, each sending `opening` at once and then, when `pace` is
// given, one byte more every `pace`; each connects again as soon as the server closes it. On a thread of
// their own.
class ReconnectingHolders
{
public:
    ReconnectingHolders(quint16 port, std::vector<QByteArray> sources, QByteArray opening,
        std::chrono::milliseconds pace = {})
        : m_sources(std::move(sources))
        , m_opening(std::move(opening))
    {
        for (const QByteArray& source : m_sources)
            m_holders.push_back(connect(port, source));
        m_thread = std::thread([this, port, pace] {
            // Each on a clock of its own, as strangers' machines are: the first bytes spread over one pace.
            std::vector<std::chrono::steady_clock::time_point> nextByte;
            for (std::size_t index = 0; index < m_holders.size(); ++index)
                nextByte.push_back(std::chrono::steady_clock::now() + pace * (index + 1) / m_holders.size());
            while (!m_stopping) {
                const auto now = std::chrono::steady_clock::now();
                for (std::size_t index = 0; index < m_holders.size(); ++index) {
                    char byte = 0;
                    const ssize_t got = ::recv(m_holders[index], &byte, 1, MSG_DONTWAIT);
                    m_repliedBytes += got > 0 ? 1 : 0;
                    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ::close(m_holders[index]);
                        m_holders[index] = connect(port, m_sources[index]);
                        nextByte[index] = now + pace;
                        ++m_reconnections;
                    } else if (pace > 0ms && now >= nextByte[index]) {
                        static_cast<void>(::send(m_holders[index], "x", 1, MSG_NOSIGNAL));
                        nextByte[index] += pace;
                    }
                }
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ~ReconnectingHolders()
    {
        m_stopping = true;
        m_thread.join();
        for (const int fd : m_holders)
            ::close(fd);
    }
    int reconnections() const { return m_reconnections; }
    // Bytes the server sent them: none, since each is closed unanswered.
    int repliedBytes() const { return m_repliedBytes; }

private:
    int connect(quint16 port, const QByteArray& source) const
    {
        const int fd = connectFrom(port, source.constData());
        if (fd >= 0)
            static_cast<void>(::send(fd, m_opening.constData(), std::size_t(m_opening.size()), MSG_NOSIGNAL));
        return fd;
    }

    const std::vector<QByteArray> m_sources;
    const QByteArray m_opening;
    std::vector<int> m_holders;
    std::atomic_bool m_stopping{false};
    std::atomic_int m_reconnections{0};
    std::atomic_int m_repliedBytes{0};
    std::thread m_thread;
};

// Sends `bytes` on `client` from a thread of its own, `piece` bytes every `pace`, until the first `sendOnly`
// bytes (all of them, when none is given) have gone or the server no longer takes them; then it sends nothing
// more. Stopped and joined when destroyed.
class PacedSender
{
public:
    PacedSender(SocketClient& client, QByteArray bytes, qsizetype piece, std::chrono::microseconds pace,
        std::optional<qsizetype> sendOnly = std::nullopt)
    {
        const qsizetype end = std::min(bytes.size(), sendOnly.value_or(bytes.size()));
        m_thread = std::thread([this, &client, bytes = std::move(bytes), piece, pace, end] {
            auto next = std::chrono::steady_clock::now();
            for (qsizetype offset = 0; offset < end && !m_stopping; offset += piece) {
                std::this_thread::sleep_until(next);
                next += pace;
                if (!client.send(QByteArrayView(bytes).sliced(offset, std::min(piece, end - offset))))
                    return;
            }
        });
    }
    ~PacedSender()
    {
        m_stopping = true;
        m_thread.join();
    }

private:
    std::atomic_bool m_stopping{false};
    std::thread m_thread;
};

// The pause between pieces of `piece` bytes that sends `bytesPerSecond`.
std::chrono::microseconds paceOf(qsizetype piece, int bytesPerSecond)
{
    return std::chrono::microseconds(piece * 1'000'000 / bytesPerSecond);
}

// `count` addresses: `prefix` followed by 1 and up.
std::vector<QByteArray> numberedAddresses(const QByteArray& prefix, int count)
{
    std::vector<QByteArray> addresses;
    for (int index = 1; index <= count; ++index)
        addresses.push_back(prefix + QByteArray::number(index));
    return addresses;
}

} // namespace

// With the real limits: a phone whose address is not yet known sends a large body in pieces while 48 stranger
// hosts hold every slot of their share and take a slot again whenever they lose one. Its body, on its way,
// never gives way to them.
TEST_F(RurireServerTest, AnUnknownPhonesTrickledBodyIsReadWholeWhileStrangersHoldTheirShare)
{
    if (const std::string missing = unbindableLoopbackAddresses({"127.0.3.1", "127.0.3.48"});
        !missing.empty())
        GTEST_SKIP() << missing;
    startServer();
    ReconnectingHolders strangers(
        port, numberedAddresses("127.0.3.", 48), "GET /api/health HTTP/1.1\r\nX-Hold: ");
    QTest::qWait(200);
    const QByteArray request = requestBytes("POST", "/api/song-library-sync", QByteArray(200 * 1024, 'x'));
    SocketClient phone(port, "127.0.0.9");
    std::thread trickle([&] {
        // 30 pieces over about 0.3 s.
        const qsizetype piece = request.size() / 30 + 1;
        for (qsizetype offset = 0; offset < request.size(); offset += piece) {
            if (!phone.send(QByteArrayView(request).sliced(offset, std::min(piece, request.size() - offset))))
                return;
            std::this_thread::sleep_for(10ms);
        }
    });
    const QByteArray reply = phone.readUntilClosed();
    trickle.join();
    EXPECT_EQ(reply.isEmpty() ? 0 : parseReply(reply).status, 200);
    EXPECT_GT(strangers.reconnections(), 0) << "the phone took a stranger's slot";
    ASSERT_EQ(handler.requests.size(), 1u);
    EXPECT_EQ(handler.requests[0].request.body.size(), 200 * 1024);
}

namespace {

// The trickle that kept a paired phone out: three hosts, or three link-local addresses of one machine, each
// open sixteen connections whose heads announce a 200 KB body, which then comes one byte every 200 ms (or
// 700 ms); each connects again whenever the server closes it. The phone, paired but not yet seen by this
// server, gets each of its first three requests answered; the strangers that give way hear nothing.
void expectAPairedPhoneGetsInWhileStrangersTrickle(
    const std::vector<QByteArray>& strangerAddresses, const char* phone)
{
    const QByteArray token = "paired-phone-token";
    const QByteArray strangersHead = "POST /api/song-library-sync HTTP/1.1\r\nHost: bridge\r\n"
                                     "Content-Type: application/json\r\nContent-Length: 204800\r\n\r\n";
    const std::vector<std::pair<QByteArray, QByteArray>> authorised{{"Authorization", "Bearer " + token}};
    const QByteArray tries[] = {
        requestBytes("GET", "/api/health", {}, authorised),
        requestBytes("POST", "/api/arm", {}, authorised),
        requestBytes("POST", "/api/song-trigger", R"({"songId":"S1"})", authorised),
    };
    std::vector<QByteArray> sources;
    for (const QByteArray& address : strangerAddresses)
        sources.insert(sources.end(), 16, address);
    for (const std::chrono::milliseconds pace : {200ms, 700ms}) {
        SCOPED_TRACE(testing::Message() << "a byte every " << pace.count() << " ms");
        RecordingRequestHandler handler;
        RurireServer server(0, handler.handlers());
        server.start();
        server.setHeadPolicy(rurire::pairedTokenPolicy(token));
        ReconnectingHolders strangers(server.port(), sources, strangersHead, pace);
        QTest::qWait(1000); // every stranger's head read, its body on its way
        for (const QByteArray& request : tries) {
            SocketClient client(server.port(), phone);
            client.send(request);
            const QByteArray reply = client.readUntilClosed(5s);
            EXPECT_EQ(reply.isEmpty() ? 0 : parseReply(reply).status, 200)
                << request.left(request.indexOf('\r')).toStdString();
        }
        EXPECT_GT(strangers.reconnections(), 0) << "a stranger gave way to the phone";
        EXPECT_EQ(strangers.repliedBytes(), 0);
        EXPECT_EQ(handler.requests.size(), std::size(tries));
    }
}

} // namespace

TEST_F(RurireServerTest, APairedPhoneNotYetSeenGetsInWhileThreeHostsTrickleBodies)
{
    if (const std::string missing
        = unbindableLoopbackAddresses({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.9"});
        !missing.empty())
        GTEST_SKIP() << missing;
    expectAPairedPhoneGetsInWhileStrangersTrickle({"127.0.0.2", "127.0.0.3", "127.0.0.4"}, "127.0.0.9");
}

// The same over IPv6 link-local addresses, where every address is a host of its own: in a network of the
// test's own, whose loopback interface carries them.
TEST_F(RurireServerTest, APairedPhoneNotYetSeenGetsInWhileThreeLinkLocalAddressesTrickleBodies)
{
    if (!rurire::ownNetwork::inside()) {
        const rurire::ownNetwork::Outcome outcome = rurire::ownNetwork::runCurrentTestInside();
        if (!outcome.ran)
            GTEST_SKIP() << "no network of the test's own here: " << outcome.output.toStdString();
        EXPECT_TRUE(outcome.passed) << outcome.output.toStdString();
        return;
    }
    expectAPairedPhoneGetsInWhileStrangersTrickle({"fe80::2", "fe80::3", "fe80::4"}, "fe80::9");
}

// Strangers' bodies that keep arriving give way in turn, oldest first, each closed without a reply. A phone
// whose head carries a paired device's token is known from then on, though no route has run for it yet: its
// slow body, older than every stranger's, never gives way.
TEST_F(RurireServerTest, StrangersTricklesGiveWayInTurnUnansweredAndAPairedPhonesSlowBodyNever)
{
    if (const std::string missing
        = unbindableLoopbackAddresses({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.9"});
        !missing.empty())
        GTEST_SKIP() << missing;
    const QByteArray token = "paired-phone-token";
    RurireServerLimits limits;
    limits.maxStrangerConnections = 2;
    startServer(limits);
    server->setHeadPolicy(rurire::pairedTokenPolicy(token));

    const QByteArray phoneBody(20, 'x');
    const QByteArray phoneRequest
        = requestBytes("POST", "/api/song-library-sync", phoneBody, {{"Authorization", "Bearer " + token}});
    const qsizetype phoneHead = phoneRequest.indexOf("\r\n\r\n") + 4;
    SocketClient phone(port, "127.0.0.9");
    phone.send(phoneRequest.first(phoneHead));
    PacedSender phoneTrickle(phone, phoneRequest.sliced(phoneHead), 1, 100ms);
    QTest::qWait(150);

    const QByteArray strangerRequest = requestBytes("POST", "/api/setlist-sync", QByteArray(100, 'x'));
    const qsizetype strangerHead = strangerRequest.indexOf("\r\n\r\n") + 4;
    std::vector<std::unique_ptr<SocketClient>> strangers;
    std::vector<std::unique_ptr<PacedSender>> strangerTrickles;
    const auto trickleFrom = [&](const char* source) {
        strangers.push_back(std::make_unique<SocketClient>(port, source));
        strangers.back()->send(strangerRequest.first(strangerHead));
        strangerTrickles.push_back(
            std::make_unique<PacedSender>(*strangers.back(), strangerRequest.sliced(strangerHead), 1, 100ms));
        QTest::qWait(100); // its head read
    };
    trickleFrom("127.0.0.2");
    trickleFrom("127.0.0.3");

    // Each newcomer, trickling as well, takes the place of the oldest stranger's body, though every one
    // brought a byte a moment ago.
    for (std::size_t turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        trickleFrom("127.0.0.4");
        EXPECT_TRUE(strangers[turn]->waitForClose(5s));
        EXPECT_EQ(strangers[turn]->readUntilClosed(0ms), QByteArray());
        EXPECT_FALSE(strangers[turn + 1]->waitForClose(0ms));
    }
    EXPECT_EQ(outcomeFrom("127.0.0.5", "/api/newcomer"), "200");
    EXPECT_TRUE(strangers[3]->waitForClose(5s));
    EXPECT_EQ(strangers[3]->readUntilClosed(0ms), QByteArray());
    const HTTPReply phoneReply = parseReply(phone.readUntilClosed());
    EXPECT_EQ(phoneReply.status, 200);
    ASSERT_EQ(handler.requests.size(), 2u);
    EXPECT_EQ(handler.requests[1].request.path, "/api/song-library-sync");
    EXPECT_EQ(handler.requests[1].request.body, phoneBody);
}

// With the limits scaled down (2 s to a whole request, 2 s idle, and a paired sync past the request limit
// read on while a byte comes within 1 s) and a tenth of a 3.4 MB library: a paired device's sync that keeps
// arriving over a slow link is read past the request limit and handed over whole; a body without a paired
// token at the same pace is closed at the request limit as ever, unanswered; a paired sync that stops
// arriving is closed, unanswered, and reported.
TEST_F(RurireServerTest, APairedSyncStillArrivingOutlastsTheRequestLimitAndOneThatStopsIsCutAndReported)
{
    if (const std::string missing = unbindableLoopbackAddresses(
            {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"});
        !missing.empty())
        GTEST_SKIP() << missing;
    const QByteArray paired = "paired-phone-token";
    constexpr qsizetype bodyBytes = 340'000; // a tenth of 16,000 songs
    constexpr qsizetype piece = 1460; // one segment
    struct Case
    {
        const char* name;
        const char* source;
        QByteArray token;
        int bytesPerSecond;
        std::optional<qsizetype> sendOnly; // of the body
        const char* outcome;
    };
    const Case cases[] = {
        {"paired, 90 KB/s", "127.0.0.2", paired, 90'000, std::nullopt, "200"},
        {"paired, 45 KB/s", "127.0.0.3", paired, 45'000, std::nullopt, "200"},
        {"no token, 90 KB/s", "127.0.0.4", {}, 90'000, std::nullopt, "closed without a reply"},
        {"a token no device has, 45 KB/s", "127.0.0.5", "stranger-token", 45'000, std::nullopt,
            "closed without a reply"},
        {"paired, stops past the request limit", "127.0.0.6", paired, 90'000, 270'100,
            "closed without a reply"},
        {"paired, stops before the request limit", "127.0.0.7", paired, 90'000, 50'000,
            "closed without a reply"},
    };
    RurireServerLimits limits;
    limits.request = 2000ms;
    limits.idle = 2000ms;
    limits.pairedSyncArriving = 1000ms;
    limits.sweep = 50ms;
    startServer(limits);
    server->setHeadPolicy(rurire::pairedTokenPolicy(paired));

    // Side by side, each from an address of its own.
    std::vector<std::unique_ptr<SocketClient>> clients;
    std::vector<std::unique_ptr<PacedSender>> senders;
    const QByteArray body(bodyBytes, 'x');
    for (const Case& c : cases) {
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        if (!c.token.isEmpty())
            headers.push_back({"Authorization", "Bearer " + c.token});
        const QByteArray request = requestBytes("POST", "/api/song-library-sync", body, headers);
        const qsizetype head = request.size() - bodyBytes;
        clients.push_back(std::make_unique<SocketClient>(port, c.source));
        senders.push_back(std::make_unique<PacedSender>(*clients.back(), request, piece,
            paceOf(piece, c.bytesPerSecond), c.sendOnly ? std::optional(head + *c.sendOnly) : std::nullopt));
    }
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        const QByteArray reply = clients[index]->readUntilClosed(20s);
        EXPECT_TRUE(clients[index]->closedByServer());
        EXPECT_EQ(reply.isEmpty() ? QStringLiteral("closed without a reply")
                                  : QString::number(parseReply(reply).status),
            QString::fromLatin1(c.outcome));
        const auto received = std::find_if(handler.requests.begin(), handler.requests.end(),
            [&](const RecordingRequestHandler::Received& request) {
                return request.remoteEndpoint.startsWith(QString::fromLatin1(c.source) + QLatin1Char(':'));
            });
        const bool handedOver = received != handler.requests.end();
        EXPECT_EQ(handedOver, QByteArrayView(c.outcome) == "200");
        if (handedOver) {
            EXPECT_EQ(received->request.body, body);
        }
    }
    QTest::qWait(100);
    EXPECT_EQ(handler.reports.filter(QStringLiteral("sync cut")),
        (QStringList{
            QStringLiteral("sync cut 50000 of 340000"), QStringLiteral("sync cut 270100 of 340000")}));
}

// The head policy is asked once per request, as soon as the head is whole and before its body has come, with
// the request's method, path and headers; a request that arrives whole at once is asked about once as well.
TEST_F(RurireServerTest, TheHeadPolicyIsAskedOnceAHeadIsWholeBeforeItsBody)
{
    struct Asked
    {
        std::mutex mutex;
        std::vector<HTTPRequest> heads;
    };
    const auto asked = std::make_shared<Asked>();
    const auto heads = [&] {
        const std::lock_guard lock(asked->mutex);
        return asked->heads;
    };
    startServer();
    server->setHeadPolicy([asked](const HTTPRequest& head) {
        const std::lock_guard lock(asked->mutex);
        asked->heads.push_back(head);
        return RurireHeadStanding();
    });

    const QByteArray request = requestBytes("POST", "/api/sliced", QByteArray(10, 'x'), {{"X-Probe", "one"}});
    const qsizetype headSize = request.indexOf("\r\n\r\n") + 4;
    SocketClient sliced(port);
    sliced.send(request.first(headSize));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heads().empty(); }));
    EXPECT_TRUE(handler.requests.empty());
    sliced.send(request.sliced(headSize));
    EXPECT_EQ(parseReply(sliced.readUntilClosed()).status, 200);

    SocketClient whole(port);
    whole.send(requestBytes("GET", "/api/whole"));
    EXPECT_EQ(parseReply(whole.readUntilClosed()).status, 200);

    const std::vector<HTTPRequest> seen = heads();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/sliced");
    EXPECT_EQ(seen[0].headers.at(QStringLiteral("x-probe")), "one");
    EXPECT_TRUE(seen[0].body.isEmpty());
    EXPECT_EQ(seen[1].path, "/api/whole");
    ASSERT_EQ(handler.requests.size(), 2u);
    EXPECT_EQ(handler.requests[0].request.body, QByteArray(10, 'x'));
}

TEST(ConnectionHost, IsTheIPv4AddressOrTheFirst64BitsOfTheIPv6Address)
{
    struct Case
    {
        const char* address;
        std::optional<QString> host;
    };
    const Case cases[] = {
        {"192.0.2.7", QStringLiteral("192.0.2.7")},
        {"192.0.2.8", QStringLiteral("192.0.2.8")},
        {"::ffff:192.0.2.7", QStringLiteral("192.0.2.7")}, // v4-mapped: its IPv4 host
        {"2001:db8:0:1::1", QStringLiteral("2001:db8:0:1::")}, // one /64, one host
        {"2001:db8:0:1:a1b2:c3d4:e5f6:789", QStringLiteral("2001:db8:0:1::")},
        {"2001:db8:0:2::1", QStringLiteral("2001:db8:0:2::")}, // the next /64, another host
        // Link-local (fe80::/10): the whole link shares one /64, so each address is a host of its own.
        {"fe80::1c2d:3e4f:5a6b:7c8d", QStringLiteral("fe80::1c2d:3e4f:5a6b:7c8d")},
        {"febf::1", QStringLiteral("febf::1")},
        {"fec0::1", QStringLiteral("fec0::")},
        {"::1", QStringLiteral("::")},
        {"not an address", std::nullopt},
        {"192.0.2.7:5055", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(rurire::connectionHostOf(QString::fromLatin1(c.address)), c.host);
    }
}

// With the real limits: strangers on three addresses, each with sixteen heads that never end, hold the 48
// slots strangers share; a host that has shown a paired device's token uses the slots kept for it.
TEST_F(RurireServerTest, StrangersTogetherLeaveRoomForAHostThatShowedAToken)
{
    if (const std::string missing
        = unbindableLoopbackAddresses({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.9"});
        !missing.empty())
        GTEST_SKIP() << missing;
    handler.holdReplies = true;
    startServer();
    {
        SocketClient phone(port, "127.0.0.9");
        phone.send(requestBytes("GET", "/api/paired"));
        ASSERT_TRUE(waitForRequests(1));
        handler.requests[0].markHostKnown(); // as the routes do for a valid token, before the reply
        handler.requests[0].reply(RecordingRequestHandler::handled());
        EXPECT_EQ(parseReply(phone.readUntilClosed()).status, 200);
    }

    handler.holdReplies = false;
    std::vector<std::unique_ptr<SocketClient>> strangers;
    for (const char* source : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
        holdIdle(strangers, source, 16);
    QTest::qWait(100);

    // The known host takes a kept slot: no stranger gives way to it. A stranger's newcomer takes a held
    // head's place.
    EXPECT_EQ(outcomeFrom("127.0.0.9", "/api/phone"), "200");
    EXPECT_EQ(waitForClosed(strangers, 0).count, 0);
    EXPECT_EQ(outcomeFrom("127.0.0.5", "/api/another"), "200");
    const Closed gaveWay = waitForClosed(strangers, 1);
    EXPECT_EQ(gaveWay.count, 1);
    EXPECT_FALSE(gaveWay.anyReply);
    ASSERT_EQ(handler.requests.size(), 3u);
    EXPECT_EQ(handler.requests[1].request.path, "/api/phone");
    EXPECT_EQ(handler.requests[2].request.path, "/api/another");
}

// With the real limits: a phone whose address has not shown a token in this run gets in while strangers on
// three addresses hold all 48 of their slots with heads that never end. The oldest held connection gives way,
// closed without a reply.
TEST_F(RurireServerTest, AnUnknownPhoneTakesThePlaceOfAStrangersHeldHead)
{
    startServer();
    std::vector<std::unique_ptr<SocketClient>> strangers;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        holdIdle(strangers, source, 16);
    QTest::qWait(100);
    ASSERT_EQ(waitForClosed(strangers, 0).count, 0);

    EXPECT_EQ(outcomeFrom("127.0.0.9", "/api/phone"), "200");
    const Closed gaveWay = waitForClosed(strangers, 1);
    EXPECT_EQ(gaveWay.count, 1);
    EXPECT_FALSE(gaveWay.anyReply);
    EXPECT_TRUE(strangers.front()->closedByServer());
    ASSERT_EQ(handler.requests.size(), 1u);
    EXPECT_EQ(handler.requests[0].request.path, "/api/phone");
}

// A newcomer that takes a held head's place while the next peer already waits in the backlog is still named
// by its own address and port, not the waiting peer's.
TEST_F(RurireServerTest, ANewcomerThatTakesAHeldHeadsPlaceKeepsItsOwnEndpoint)
{
    if (const std::string missing
        = unbindableLoopbackAddresses({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.9"});
        !missing.empty())
        GTEST_SKIP() << missing;
    RurireServerLimits limits;
    limits.maxConnections = 2;
    limits.maxStrangerConnections = 1;
    handler.holdReplies = true;
    startServer(limits);
    SocketClient known(port, "127.0.0.9");
    known.send(requestBytes("GET", "/api/paired"));
    ASSERT_TRUE(waitForRequests(1));
    handler.requests[0].markHostKnown();
    handler.requests[0].reply(RecordingRequestHandler::handled());
    EXPECT_EQ(parseReply(known.readUntilClosed()).status, 200);

    // Every slot taken: a known host's request being answered and a stranger's held head.
    SocketClient answering(port, "127.0.0.9");
    answering.send(requestBytes("GET", "/api/held"));
    ASSERT_TRUE(waitForRequests(2));
    std::vector<std::unique_ptr<SocketClient>> held;
    holdIdle(held, "127.0.0.2", 1);
    QTest::qWait(100);
    SocketClient newcomer(port, "127.0.0.3");
    newcomer.send(requestBytes("GET", "/api/newcomer"));
    QTest::qWait(100);
    SocketClient waiting(port, "127.0.0.4");
    waiting.send(requestBytes("GET", "/api/waiting"));
    QTest::qWait(100);

    handler.holdReplies = false;
    handler.requests[1].reply(RecordingRequestHandler::handled()); // frees a slot for the newcomer
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(handler.requests[2].request.path, "/api/newcomer");
    EXPECT_EQ(handler.requests[2].remoteEndpoint, QStringLiteral("127.0.0.3:%1").arg(newcomer.localPort()));
    EXPECT_TRUE(held.front()->waitForClose(5s));
}

// The server remembers the 64 hosts that showed a token most recently; one shown longer ago is a stranger
// again.
TEST_F(RurireServerTest, TheLast64HostsThatShowedATokenAreKnown)
{
    const auto host = [](int index) { return "127.0.1." + QByteArray::number(index); };
    std::vector<QByteArray> peers{"127.0.0.2"};
    for (int index = 1; index <= 65; ++index)
        peers.push_back(host(index));
    if (const std::string missing = unbindableLoopbackAddresses(peers); !missing.empty())
        GTEST_SKIP() << missing;
    RurireServerLimits limits;
    limits.maxStrangerConnections = 1;
    startServer(limits);
    const auto showToken = [&](int index) {
        ASSERT_EQ(outcomeFrom(host(index).constData(), "/api/paired"), "200");
        handler.requests.back().markHostKnown();
    };
    for (int index = 1; index <= 64; ++index)
        showToken(index);
    showToken(1); // shown again: the most recent now
    showToken(65); // 2 is the one shown longest ago, and is forgotten

    // The strangers' one slot, held by a head that never ends: a known host's connection never takes its
    // place, a stranger's does.
    std::vector<std::unique_ptr<SocketClient>> held;
    holdIdle(held, "127.0.0.2", 1);
    QTest::qWait(100);
    for (const int index : {1, 3, 64, 65}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(outcomeFrom(host(index).constData(), "/api/known"), "200");
    }
    EXPECT_FALSE(held.front()->waitForClose(0ms));
    EXPECT_EQ(outcomeFrom(host(2).constData(), "/api/forgotten"), "200");
    EXPECT_TRUE(held.front()->waitForClose(5s));
}

// What the listener does with each accept error, made as asio makes it (its own category for the system's
// errors) or in a standard category: the peer's own pending network errors and a passing shortage are
// retried, and the next peer is served; any other error closes the listener.
TEST(RurireServerAccept, ErrorsOfThePeerAndShortagesAreRetriedAndOthersCloseTheListener)
{
    struct Case
    {
        const char* name;
        std::error_code error;
        bool listenerGoesOn;
    };
    const auto asioSystem
        = [](int value) { return std::error_code(value, asio::error::get_system_category()); };
    const Case cases[] = {
        {"ENETDOWN", asio::error::network_down, true},
        {"EHOSTDOWN", asioSystem(EHOSTDOWN), true},
#ifdef ENONET
        {"ENONET", asioSystem(ENONET), true},
#endif
        {"EHOSTUNREACH", asio::error::host_unreachable, true},
        {"ENETUNREACH", asio::error::network_unreachable, true},
        {"ENOPROTOOPT", asio::error::no_protocol_option, true},
        {"EOPNOTSUPP", asio::error::operation_not_supported, true},
        {"EPROTO", asioSystem(EPROTO), true},
        {"ECONNABORTED", asio::error::connection_aborted, true},
        {"EMFILE", asio::error::no_descriptors, true},
        {"ENFILE", asioSystem(ENFILE), true},
        {"ENOBUFS", asio::error::no_buffer_space, true},
        {"ENOMEM", asio::error::no_memory, true},
        {"EBADF", asio::error::bad_descriptor, false},
        {"EINVAL", asio::error::invalid_argument, false},
        {"ENETDOWN in the standard system category", std::error_code(ENETDOWN, std::system_category()), true},
        {"EMFILE in the generic category", std::make_error_code(std::errc::too_many_files_open), true},
        {"EBADF in the standard system category", std::error_code(EBADF, std::system_category()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> inject{true};
        RecordingRequestHandler handler;
        RurireServer server(0, handler.handlers(), {}, {.acceptProbe = [&](std::error_code& error) {
            if (inject.exchange(false))
                error = c.error;
        }});
        server.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !handler.reports.isEmpty(); }, 5000));

        SocketClient faulted(server.port());
        faulted.send(requestBytes("GET", "/api/faulted"));
        EXPECT_EQ(faulted.readUntilClosed(), QByteArray());
        EXPECT_TRUE(faulted.closedByServer());
        if (c.listenerGoesOn) {
            EXPECT_EQ(exchange(server.port(), requestBytes("GET", "/api/next")).status, 200);
            EXPECT_EQ(handler.reports, QStringList{QStringLiteral("ready %1").arg(server.port())});
        } else {
            const QString failure = QStringLiteral("failed ") + QString::fromStdString(c.error.message());
            EXPECT_TRUE(QTest::qWaitFor([&] { return handler.reports.contains(failure); }, 5000))
                << handler.reports.join(QStringLiteral(", ")).toStdString();
        }
        EXPECT_TRUE(handler.requests.size() <= 1u);
    }
}

// Out of descriptors for real: accept fails while the shortage lasts, the listener waits it out, and the
// connection that waited in the backlog is served once descriptors are free. In a child process, since it
// uses up the descriptors.
TEST(RurireServerAccept, TheListenerOutlivesADescriptorShortage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecordingRequestHandler handler;
            RurireServer server(0, handler.handlers());
            server.start();
            static_cast<void>(QTest::qWaitFor([&] { return !handler.reports.isEmpty(); }, 5000));
            DescriptorShortage shortage;
            shortage.freeOne(); // for the client's socket
            SocketClient client(server.port());
            client.send(requestBytes("GET", "/api/short"));
            const bool servedDuringTheShortage = client.waitForClose(500ms);
            shortage.end();
            const HTTPReply reply = parseReply(client.readUntilClosed());
            std::fprintf(stderr, "[%s] [%d] [%s]\n", servedDuringTheShortage ? "served" : "waited",
                reply.status, qUtf8Printable(handler.reports.join(QLatin1Char('|'))));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "\\[waited\\] \\[200\\] \\[ready [0-9]+\\]");
}

// A failure while a connection is being taken (out of memory, say) loses that connection only: the host's
// count is not left raised, and the listener takes the next one.
TEST(RurireServerAccept, AFailureWhileTakingAConnectionLosesOnlyThatConnection)
{
    std::atomic<bool> fail{true};
    RecordingRequestHandler handler;
    RurireServerLimits limits;
    limits.maxConnectionsPerHost = 1;
    RurireServer server(0, handler.handlers(), limits, {.acceptProbe = [&fail](std::error_code&) {
        if (fail.exchange(false))
            throw std::bad_alloc();
    }});
    server.start();
    SocketClient faulted(server.port());
    faulted.send(requestBytes("GET", "/api/faulted"));
    EXPECT_EQ(faulted.readUntilClosed(), QByteArray());
    EXPECT_TRUE(faulted.closedByServer());
    EXPECT_EQ(exchange(server.port(), requestBytes("GET", "/api/next")).status, 200);
    ASSERT_EQ(handler.requests.size(), 1u);
}

// Connections that arrive while the server thread is busy are all answered once it is free, though the
// listener tells of their arrival together. Here the server thread is held while it takes the first.
TEST(RurireServerAccept, ConnectionsThatArriveTogetherAreAllAnswered)
{
    std::atomic<bool> taking{false};
    std::atomic<bool> released{false};
    RecordingRequestHandler handler;
    RurireServer server(0, handler.handlers(), {}, {.acceptProbe = [&](std::error_code&) {
        if (taking.exchange(true))
            return;
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (!released && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
    }});
    server.start();
    std::vector<std::unique_ptr<SocketClient>> clients;
    const auto connect = [&] {
        clients.push_back(std::make_unique<SocketClient>(server.port()));
        clients.back()->send(requestBytes("GET", "/api/health"));
    };
    connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return taking.load(); }, 5000));
    for (int index = 0; index < 3; ++index)
        connect();
    QTest::qWait(50); // all three wait in the listener's queue
    released = true;
    for (const auto& client : clients)
        EXPECT_EQ(parseReply(client->readUntilClosed(5s)).status, 200);
}

// Whatever escapes a handler on the server thread is reported, and the server goes on: here it escapes the
// taking of a connection, which is lost, and the listener takes the next one.
TEST(RurireServerAccept, AFaultThatEscapesAHandlerIsReportedAndTheListenerGoesOn)
{
    std::atomic<bool> fail{true};
    RecordingRequestHandler handler;
    RurireServer server(0, handler.handlers(), {}, {.acceptProbe = [&fail](std::error_code&) {
        if (fail.exchange(false))
            throw "not a standard exception";
    }});
    server.start();
    SocketClient faulted(server.port());
    faulted.send(requestBytes("GET", "/api/faulted"));
    EXPECT_EQ(faulted.readUntilClosed(), QByteArray());
    EXPECT_EQ(exchange(server.port(), requestBytes("GET", "/api/next")).status, 200);
    EXPECT_EQ(handler.reports,
        (QStringList{QStringLiteral("ready %1").arg(server.port()), QStringLiteral("fault unknown error")}));
    ASSERT_EQ(handler.requests.size(), 1u);
}

} // namespace
