/*
 * Runs the coordinator's HTTP server on real loopback sockets and checks what its start, stop and
 * failures leave behind in the status, lastError and the log. The server reports that it is ready
 * through the event loop, so a test starts it, waits for the status to say so and then uses the
 * port the server names. Checks that something happens once wait a little longer before reading
 * the log, to give a surplus report time to arrive. The failure tests bring on a taken port, a
 * thread that will not start, a lack of descriptors and a listener error, and expect the
 * coordinator to hold no server afterwards.
 */
#include "Networking/RurireServer.h"
#include "support/CoordinatorFixture.h"
#include "support/DescriptorShortage.h"
#include "support/LoopbackPorts.h"
#include "support/Printers.h"
#include "support/RecordingRequestHandler.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Builds the coordinator with port 0, which asks the system for a free port, so the tests do not
// collide with other listeners. The real port comes from the running server, while failure
// messages name the configured 0. The log is emptied, so a test sees what it caused itself.
class RurireStateServerTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        httpPort = 0;
        build();
        newLogLines();
    }

    // Starts the coordinator's server and waits for its ready report; the port it listens on.
    quint16 startAndWaitUntilRunning()
    {
        state().serverHost().startHTTPServer();
        EXPECT_NE(state().rurireServer(), nullptr);
        // An ASSERT cannot be used in a function that returns a value, so a missing server is
        // recorded as a failure and answered with port 0 before the pointer is used.
        if (!state().rurireServer())
            return 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return state().httpServerStatus().startsWith("Running"); }, 5000));
        return state().rurireServer()->port();
    }
};

// The second start comes while a server is running and has to leave that same object in place,
// which the pointer comparison shows.
TEST_F(RurireStateServerTest, StartingTwiceRunsOneServerAndReportsItsPort)
{
    const quint16 port = startAndWaitUntilRunning();
    const RurireServer* first = state().rurireServer();
    state().serverHost().startHTTPServer();
    EXPECT_EQ(state().rurireServer(), first);
    // A second ready report would come through the event loop, so it is given time to arrive
    // before the log is checked for a single line.
    QTest::qWait(50);
    EXPECT_EQ(state().httpServerStatus(), QStringLiteral("Running on port %1").arg(port));
    EXPECT_EQ(newLogLines(), QStringList{QStringLiteral("INFO HTTP server running on port %1.").arg(port)});
}

// The 404 with this JSON body shows the whole path: socket, server, the coordinator's API and
// back.
TEST_F(RurireStateServerTest, ARequestOnTheSocketReachesTheRemoteAPI)
{
    const quint16 port = startAndWaitUntilRunning();
    const HTTPReply reply = exchange(port, requestBytes("GET", "/api/no-such-route"));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.json(), jsonObject(R"({"ok":false,"error":"NOT_FOUND","message":"Unknown route."})"));
}

TEST_F(RurireStateServerTest, ConnectionsRefusedByTheCapsAreLoggedOncePerBurstWithTheirCount)
{
    const quint16 port = startAndWaitUntilRunning();
    newLogLines();
    std::vector<std::unique_ptr<SocketClient>> clients;
    // Sixteen connections from this host are let in and hold their places because their requests
    // stay unfinished. The clients with index 16, 17 and 18 are one too many each, which gives the
    // 3 in the log line.
    for (int index = 0; index < 19; ++index) {
        clients.push_back(std::make_unique<SocketClient>(port));
        clients.back()->send("GET /api/health HTTP/1.1\r\n"); // a head that never ends
    }
    for (std::size_t index = 16; index < clients.size(); ++index)
        EXPECT_TRUE(clients[index]->waitForClose(5s));
    const QString logged = QStringLiteral("WARN HTTP server refused 3 connections: too many were open at "
                                          "once from one host or from unknown hosts.");
    // Polls logLines(), which can be read again and again. newLogLines() hands a line out once, so
    // a poll that came too early would use it up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines().contains(logged); }, 5000));
    // Time for a second line about the same burst, which the filter below would show next to the
    // first.
    QTest::qWait(100);
    EXPECT_EQ(logLines().filter(QStringLiteral("refused")), QStringList{logged});
}

TEST_F(RurireStateServerTest, StopLogsOneStopEvenWhenTheCancelReportArrivesLater)
{
    startAndWaitUntilRunning();
    newLogLines();
    state().serverHost().stopHTTPServer();
    QTest::qWait(100); // a cancel report of the stopped server, had it been queued, would arrive now
    EXPECT_EQ(state().rurireServer(), nullptr);
    EXPECT_FALSE(state().isHTTPServerStopping());
    EXPECT_EQ(state().httpServerStatus(), "Stopped");
    EXPECT_EQ(newLogLines(), QStringList{"INFO HTTP server stopped."});

    // With no server left, another stop adds no line to the log.
    state().serverHost().stopHTTPServer();
    EXPECT_TRUE(newLogLines().isEmpty());
}

TEST_F(RurireStateServerTest, StopWithoutAServerChangesNothing)
{
    state().serverHost().stopHTTPServer();
    EXPECT_EQ(state().httpServerStatus(), "Not started");
    EXPECT_TRUE(newLogLines().isEmpty());
}

TEST_F(RurireStateServerTest, APortHeldByAnotherListenerIsPortInUse)
{
    // Declared before the server that uses its handlers, so it is destroyed after that server.
    RecordingRequestHandler other;
    RurireServer holder(0, other.handlers());
    holder.start();
    CoordinatorHarness second;
    // Set before build(), as the coordinator is to start on the port that `holder` already has.
    second.httpPort = holder.port();
    second.build();
    second.newLogLines();

    second.state().serverHost().startHTTPServer();
    const QString port = QString::number(holder.port());
    EXPECT_EQ(second.state().rurireServer(), nullptr);
    EXPECT_FALSE(second.state().isHTTPServerStopping());
    EXPECT_EQ(second.state().httpServerStatus(), "Port in use");
    EXPECT_EQ(
        second.state().lastError(), "Another copy of Tavi Rera Doruri is already using port " + port + ".");
    // The log keeps the system's own words, while lastError above explains the same failure to the
    // user.
    EXPECT_EQ(second.newLogLines(),
        QStringList{"ERROR HTTP server failed to start on port " + port + ": Address already in use"});

    // The window connects 0.8 s after the server's start; its MIDI start leaves the explanation standing.
    second.state().connect();
    // An active MIDI state proves that connect() did its work, so the unchanged lastError below is
    // not just the result of nothing having happened.
    EXPECT_EQ(second.state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(
        second.state().lastError(), "Another copy of Tavi Rera Doruri is already using port " + port + ".");
}

// The three rows throw a std::system_error, another standard exception and a value that is no
// exception object. The start has to catch them all and take the text from the first two; for the
// third it falls back on "unknown error".
TEST_F(RurireStateServerTest, AServerThreadThatCannotStartIsAStartFailureAndLeavesNothingListening)
{
    struct Case
    {
        const char* name;
        std::function<void()> fail; // what starting the thread throws
        QString message;
    };
    const auto resourceError = std::make_error_code(std::errc::resource_unavailable_try_again);
    const std::vector<Case> cases = {
        {.name = "the system refuses a thread",
            .fail = [resourceError] { throw std::system_error(resourceError); },
            .message = QString::fromStdString(resourceError.message())},
        {.name = "out of memory",
            .fail = [] { throw std::bad_alloc(); },
            .message = QString::fromLatin1(std::bad_alloc().what())},
        {.name = "anything else", .fail = [] { throw 7; }, .message = QStringLiteral("unknown error")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CoordinatorHarness second;
        // A fixed port in place of 0, because the test has to ask afterwards whether that very
        // port is still listening and then start another server on it.
        second.httpPort = quint16(freeLoopbackPort());
        // Stands in for the start of the server's thread and throws. The empty thread after it is
        // there for the return type and is not reached.
        second.serverTestHooks.startThread = [fail = row.fail](std::function<void()>) -> std::thread {
            fail();
            return {};
        };
        second.build();
        second.newLogLines();

        second.state().serverHost().startHTTPServer();
        const QString port = QString::number(second.httpPort);
        EXPECT_EQ(second.state().rurireServer(), nullptr);
        EXPECT_EQ(second.state().httpServerStatus(), "Failed");
        EXPECT_EQ(second.state().lastError(), "HTTP server failed: " + row.message);
        EXPECT_EQ(second.newLogLines(),
            QStringList{"ERROR HTTP server failed to start on port " + port + ": " + row.message});
        QTest::qWait(50);
        EXPECT_EQ(second.state().httpServerStatus(), "Failed") << "no late ready report";
        EXPECT_FALSE(listensInThisProcess(second.httpPort)) << "something still listens";

        // The port is free for the next start.
        RecordingRequestHandler other;
        RurireServer next(second.httpPort, other.handlers());
        EXPECT_NO_THROW(next.start());
        EXPECT_TRUE(listensInThisProcess(second.httpPort));
    }
}

// Out of descriptors, the server's event loop cannot be built: a start failure like any other, not an
// exception out of the start. In a child process, since it uses up the descriptors.
TEST_F(RurireStateServerTest, RunningOutOfDescriptorsIsAStartFailure)
{
    // This style runs the test program afresh for the child process, so the child does not begin
    // as a copy of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const DescriptorShortage shortage;
            state().serverHost().startHTTPServer();
            std::fprintf(stderr, "[%s] [%s] [%s] [%s]\n", qUtf8Printable(state().httpServerStatus()),
                qUtf8Printable(rurire::lastErrorText(state().lastError())),
                state().rurireServer() ? "held" : "none",
                qUtf8Printable(newLogLines().join(QLatin1Char('|'))));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "\\[Failed\\] \\[HTTP server failed: .+\\] \\[none\\] "
        "\\[ERROR HTTP server failed to start on port 0: .+\\]");
}

// Calls the failure report directly while a server runs. Both "Address already in use" and "POSIX
// error 48" have to end as "Port in use", and other text as "Failed" with the text passed on. The
// failure drops the server, so each row starts a new one.
TEST_F(RurireStateServerTest, AListenerFailureIsRecordedAndDropsTheServer)
{
    struct Case
    {
        const char* message;
        const char* status;
        const char* lastError;
    };
    const Case cases[] = {
        {.message = "boom", .status = "Failed", .lastError = "HTTP server failed: boom"},
        {.message = "Address already in use",
            .status = "Port in use",
            .lastError = "Another copy of Tavi Rera Doruri is already using port 0."},
        {.message = "POSIX error 48",
            .status = "Port in use",
            .lastError = "Another copy of Tavi Rera Doruri is already using port 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        startAndWaitUntilRunning();
        newLogLines();
        state().serverHost().httpServerDidFail(c.message);
        EXPECT_EQ(state().rurireServer(), nullptr);
        EXPECT_EQ(state().httpServerStatus(), c.status);
        EXPECT_EQ(state().lastError(), c.lastError);
        // One failure writes two lines, first with the port and then without. The port is the
        // configured 0 and not the one the server was given.
        EXPECT_EQ(newLogLines(),
            (QStringList{QStringLiteral("ERROR HTTP server failed to start on port 0: ") + c.message,
                QStringLiteral("ERROR HTTP server failed: ") + c.message}));
    }
}

TEST_F(RurireStateServerTest, DestroyingTheCoordinatorClosesItsConnections)
{
    const quint16 port = startAndWaitUntilRunning();
    SocketClient client(port);
    client.send("GET /api/health HTTP/1.1\r\n");
    // Gives the server time to accept the connection, so that the destruction meets an open one
    // with half a request.
    QTest::qWait(50);
    destroyState();
    EXPECT_TRUE(client.waitForClose(5s));
    // The connection closes without a reply: not a byte has come for the unfinished request.
    EXPECT_TRUE(client.readUntilClosed(0ms).isEmpty());
}

} // namespace
