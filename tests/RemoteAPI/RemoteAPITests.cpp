/*
 * Drives the bridge's HTTP API from request to reply and checks what each request does to the
 * coordinator, the fake Pro Tools client, the fake MIDI backend and the log. Most tests start a
 * RemoteAPIHarness and speak to its real server over sockets; a few call the routes directly with
 * a request built by hand. The tables hand their rows to runCases, which gives every row a fresh
 * bridge, so rows share no state. Order matters within a row: stored settings and fake failures go
 * in before the coordinator is built, while arming, pairing sessions and cached songs need the
 * running one.
 */
#include "MIDI/MidiRurireManager.h"
#include "Model/GlobalMidiCommandStore.h"
#include "Model/Json.h"
#include "Model/PairedDevice.h"
#include "Model/SongLibraryCacheStore.h"
#include "Model/StoreFiles.h"
#include "Networking/RurireServer.h"
#include "RemoteAPI/RurireRoutes.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"
#include "support/LoopbackPorts.h"
#include "support/Printers.h"
#include "support/SocketClient.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Op = ScriptableProToolsClient::Operation;

// A coordinator on fakes with its real server on a free port, Pro Tools calls on the real worker thread, and
// one paired phone whose token the requests carry.
class RemoteAPIHarness : public CoordinatorHarness
{
public:
    // The members set here are read when start() builds the coordinator, so a test that wants
    // something else assigns it between construction and start(). The health tests do that with
    // useWorkerThread, to keep Pro Tools jobs queued until they run them by hand.
    RemoteAPIHarness()
    {
        // Port 0 lets the system choose a free port. The coordinator goes on reporting the
        // configured value, which is why the health replies expect "httpPort":0 and the pairing
        // reply expects a URL ending in ":0"; the port to connect to is the one start() reads back
        // from the server.
        httpPort = 0;
        useWorkerThread = true;
    }

    // Builds, starts the server and pairs the phone; false when the server did not come up.
    bool start()
    {
        // Has to come first: the lines below use state(). From here on a change to the stored
        // switches, the stored mode or the library file name comes too late for this coordinator.
        build();
        state().serverHost().startHTTPServer();
        // The null check keeps the wait and the port() call below away from a server that was not
        // created. qWaitFor runs the event loop while it waits, so a status that arrives through
        // events can still reach "Running" within the 5 s.
        if (!state().rurireServer()
            || !QTest::qWaitFor([&] { return state().httpServerStatus().startsWith("Running"); }, 5000))
            return false;
        // The port the system chose, as opposed to the configured 0. It is read after the wait,
        // when the server is known to be listening.
        port = state().rurireServer()->port();
        // A code exists for a pairing session, so one is opened just long enough to pair the
        // harness's own phone. pairDevice is called directly, without HTTP, so this step does not
        // depend on the route that later tests examine.
        state().pairing().enablePairing();
        token = state()
                    .pairing()
                    .pairDevice(QStringLiteral("127.0.0.1"), state().pairing().pairingCode(), std::nullopt,
                        QStringLiteral("phone-1"), std::nullopt, QStringLiteral("Phone"))
                    .value()
                    .token;
        // Closing the session leaves the phone paired. Health replies can therefore expect
        // "pairingEnabled":false, and a test of the pairing route has to open a session of its
        // own.
        state().pairing().disablePairing();
        // Discards the lines that starting and pairing logged. A later newLogLines() then begins
        // with the request under test, so tests can compare the whole list, as the token check's
        // test does.
        newLogLines();
        return true;
    }

    // `authorization` is the complete header value, scheme included, so a test can send a
    // malformed one. Callers that want the paired phone's token pass bearer().
    HTTPReply send(const QString& method, const QString& path, const QByteArray& body = {},
        std::optional<QByteArray> authorization = {})
    {
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        // Without a value no Authorization header is sent at all, which is a different request
        // from one whose header is empty.
        if (authorization)
            headers.emplace_back("Authorization", *authorization);
        return exchange(port, requestBytes(method, path, body, headers));
    }

    // Built from the token stored at pairing, whatever has happened to the device since. After
    // revokeAllDevices() it still yields the old token, which is how the revoked-token row gets
    // its credentials.
    QByteArray bearer() const { return "Bearer " + token.toUtf8(); }

    // Zero until start() has succeeded; a request sent earlier has nowhere to go.
    quint16 port = 0;
    QString token;
};

// A successful listing as the client would return it. The status and message are the same however
// many locations there are, so an empty list is still a success: the reply then carries
// "memoryLocations":[] instead of an error.
ProToolsClientResult listing(std::vector<MemoryLocation> locations)
{
    ProToolsClientResult result;
    result.ok = true;
    result.status = QStringLiteral("Ready");
    result.message = QStringLiteral("Found locations.");
    result.playbackStatus = QStringLiteral("Stopped");
    result.memoryLocations = std::move(locations);
    return result;
}

// One request on a fresh bridge: how the bridge is set up before and after it starts, the request, and the
// reply expected. `token` sends the paired phone's token; `authorization` sends that header as it is. A row
// names what it sets; every row names its name, method and path.
struct RouteCase
{
    // The rows use designated initializers, which C++ accepts only in the order of declaration.
    // Moving a member here breaks every table that names it after one it now precedes.
    const char* name;
    const char* method;
    const char* path;
    QByteArray body = {};
    bool token = true;
    // Takes precedence over `token`. Left unset, the row sends the phone's token, or no header at
    // all when `token` is false.
    std::optional<QByteArray> authorization = {};
    // Runs before the coordinator exists, so state() is not yet available. This is the place for
    // stored switches and modes, file names and the results the fakes are to give.
    std::function<void(RemoteAPIHarness&)> before = {};
    // Runs against the started bridge with the phone already paired. Anything that goes through
    // state() belongs here, such as disarming, opening a pairing session or caching songs.
    std::function<void(RemoteAPIHarness&)> after = {};
    int status = 200;
    // The row does not own this text. withStatuses() returns a temporary QByteArray whose bytes
    // live until the full call to runCases has ended, so a table using it is written directly in
    // that call. Collected in a named vector first, these pointers would dangle; a result to be
    // shared is kept in a named QByteArray, as `unauthorized` is.
    const char* expected = "";
    // Runs once the reply has been compared, with the server and the coordinator still alive, for
    // effects the reply does not show: calls to the fakes, log lines and the published fields.
    std::function<void(RemoteAPIHarness&)> check = {};
};

// The two members as they read on a bridge that has not yet heard from Pro Tools. The delimiter
// `j` on these raw strings matters: a value such as "Cued (stub)" contains a closing parenthesis
// followed by a quote, which would end an undelimited raw string there.
const char* const statuses = R"j("proToolsStatus":"Disconnected","playbackStatus":"Unavailable from SDK")j";

// `members` comes without braces and without a trailing comma: `"ok":true` becomes
// {"ok":true,"proToolsStatus":"Disconnected","playbackStatus":"Unavailable from SDK"}. It suits
// replies that report the bridge's own statuses; a reply carrying a Pro Tools result's statuses is
// written out in full.
QByteArray withStatuses(const char* members)
{
    // The first operand has to be a QByteArray, because `"{" + members` would be an addition of
    // two pointers and would not compile.
    return QByteArray("{") + members + "," + statuses + "}";
}

// Writes the stored switches and does not touch a running coordinator, so the rows call it from
// `before`. Without this call both outputs are on, as the first health row shows.
void outputs(RemoteAPIHarness& h, bool proTools, bool midi)
{
    h.storeSwitches(proTools, midi);
}

// Must return void, since ASSERT_TRUE leaves the enclosing function with a plain return. A bridge
// that fails to start therefore ends the whole table, while a wrong reply is noted and the next
// row still runs.
void runCases(const std::vector<RouteCase>& cases)
{
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteAPIHarness h;
        if (c.before)
            c.before(h);
        ASSERT_TRUE(h.start());
        if (c.after)
            c.after(h);
        // An explicit header wins, then the paired phone's token, then no header. The choice is
        // made after `after` has run, so the token goes out even when that step has just revoked
        // it.
        const std::optional<QByteArray> authorization
            = c.authorization ? c.authorization : (c.token ? std::optional(h.bearer()) : std::nullopt);
        const HTTPReply reply = h.send(c.method, c.path, c.body, authorization);
        EXPECT_EQ(reply.status, c.status);
        // Compares whole objects: the order of members does not matter, but a missing or an extra
        // one fails the row. The raw body is printed because a reply that is not an object would
        // otherwise show up as an unexplained mismatch.
        EXPECT_EQ(reply.json(), jsonObject(c.expected)) << reply.body.toStdString();
        // A member without a value has to be left out of the JSON, not sent as null. The search
        // covers the raw text, so a row cannot use a song title or message containing those four
        // letters.
        EXPECT_FALSE(reply.body.contains("null"));
        if (c.check)
            c.check(h);
        h.state().serverHost().stopHTTPServer();
    }
}

// The rows without a token expect 404 and not 401, which shows that the route is looked up before
// the token. Paths match exactly, so a trailing slash makes an unknown route, and a known path
// with the wrong method counts as unknown too.
TEST(RemoteAPI, AnUnknownRouteIsNotFoundWithoutLookingAtTheToken)
{
    const char* const notFound = R"j({"ok":false,"error":"NOT_FOUND","message":"Unknown route."})j";
    // The last row switches both outputs off because it reaches the real health route. With them
    // on, health would start MIDI and the reply would say "midiStatus":"Active" instead of
    // "Inactive".
    runCases({
        {.name = "unknown path",
            .method = "GET",
            .path = "/api/nothing",
            .token = false,
            .status = 404,
            .expected = notFound},
        {.name = "unknown path with a token",
            .method = "POST",
            .path = "/api/nothing",
            .body = "{}",
            .status = 404,
            .expected = notFound},
        {.name = "pair by GET",
            .method = "GET",
            .path = "/api/pair",
            .token = false,
            .status = 404,
            .expected = notFound},
        {.name = "health by POST",
            .method = "POST",
            .path = "/api/health",
            .token = false,
            .status = 404,
            .expected = notFound},
        {.name = "trailing slash",
            .method = "GET",
            .path = "/api/health/",
            .token = false,
            .status = 404,
            .expected = notFound},
        {.name = "method in another case is upper-cased",
            .method = "get",
            .path = "/api/health",
            .token = false,
            .before = [](RemoteAPIHarness& h) { outputs(h, false, false); },
            .expected
            = R"j({"ok":true,"rurireName":"Tavi Rera Doruri","version":"1.0","armed":true,"dawMode":"proTools",)j"
              R"j("localIPAddress":"10.0.0.2","httpPort":0,"proToolsStatus":"Disconnected","midiStatus":"Inactive",)j"
              R"j("currentSession":"No session loaded","currentSessionPath":"Unavailable from SDK",)j"
              R"j("playbackStatus":"Unavailable from SDK","lastCommand":"Health","requiresPairing":true,)j"
              R"j("pairingEnabled":false})j"},
    });
}

TEST(RemoteAPI, AProtectedRouteNeedsThePairedPhonesToken)
{
    const QByteArray unauthorized = withStatuses(
        R"j("ok":false,"error":"UNAUTHORIZED","message":"This device is not paired with Tavi Rera Doruri.")j");
    // A refusal is published to the window as well as to the phone, so both fields change even
    // though the request did nothing. Had the arm route run, the last command would read "Arm".
    const auto refused = [](RemoteAPIHarness& h) {
        EXPECT_EQ(h.state().lastCommand(), "Unauthorized Request");
        EXPECT_EQ(h.state().lastError(), "This device is not paired with Tavi Rera Doruri.");
        // A fresh bridge is armed already, so this shows that a refused request does not disarm
        // it. That /api/arm really arms is shown by the row with the right token, which disarms
        // first.
        EXPECT_TRUE(h.state().isArmed());
    };
    const QByteArray armed = withStatuses(R"j("ok":true,"armed":true,"message":"Doruri armed.")j");
    // The row with both a bad token and a broken body expects 401, not 400: the token is checked
    // before the body is decoded, so a stranger learns nothing about how the body was read.
    // "Bearer" with no token after it is refused like any other scheme.
    runCases({
        {.name = "no token",
            .method = "POST",
            .path = "/api/arm",
            .token = false,
            .status = 401,
            .expected = unauthorized,
            .check = refused},
        {.name = "another scheme",
            .method = "POST",
            .path = "/api/arm",
            .token = false,
            .authorization = "Basic abc",
            .status = 401,
            .expected = unauthorized,
            .check = refused},
        {.name = "the scheme word alone",
            .method = "POST",
            .path = "/api/arm",
            .token = false,
            .authorization = "Bearer",
            .status = 401,
            .expected = unauthorized,
            .check = refused},
        {.name = "unknown token",
            .method = "POST",
            .path = "/api/arm",
            .token = false,
            .authorization = "Bearer not-a-paired-token",
            .status = 401,
            .expected = unauthorized,
            .check = refused},
        {.name = "revoked token",
            .method = "POST",
            .path = "/api/arm",
            .after = [](RemoteAPIHarness& h) { h.state().pairing().revokeAllDevices(); },
            .status = 401,
            .expected = unauthorized,
            .check = refused},
        {.name = "bad token and a bad body",
            .method = "POST",
            .path = "/api/cue",
            .body = "[",
            .token = false,
            .authorization = "Bearer nope",
            .status = 401,
            .expected = unauthorized,
            .check = refused},
        {.name = "the right token",
            .method = "POST",
            .path = "/api/arm",
            .after = [](RemoteAPIHarness& h) { h.state().setIsArmed(false); },
            .expected = armed,
            .check =
                [](RemoteAPIHarness& h) {
                    // The row's `after` step disarmed the bridge, so being armed now is the work
                    // of the request.
                    EXPECT_TRUE(h.state().isArmed());
                    EXPECT_EQ(h.state().lastCommand(), "Arm");
                    EXPECT_EQ(h.state().lastError(), std::nullopt);
                    EXPECT_EQ(h.newLogLines().last(), "INFO Doruri armed.");
                }},
    });
}

TEST(RemoteAPI, TheTokenCheckLogsTheRequestThenTheRefusal)
{
    RemoteAPIHarness h;
    ASSERT_TRUE(h.start());
    // A SocketClient of the test's own, since the log line names the phone's port and send() does
    // not expose it.
    SocketClient client(h.port);
    ASSERT_TRUE(client.send(requestBytes("POST", "/api/arm")));
    const HTTPReply reply = parseReply(client.readUntilClosed());
    EXPECT_EQ(reply.status, 401);
    // The complete list in order: the request is logged before its token is judged, so a refused
    // request still leaves a trace of where it came from.
    EXPECT_EQ(h.newLogLines(),
        (QStringList{QStringLiteral("INFO API POST /api/arm from 127.0.0.1:%1.").arg(client.localPort()),
            "WARN Unauthorized request blocked for /api/arm."}));

    // The scheme is accepted in upper case, with two spaces before the token and one after it, so
    // neither letter case nor surrounding blanks decide whether a phone is let in.
    const HTTPReply accepted = h.send("POST", "/api/arm", {}, "BEARER  " + h.token.toUtf8() + " ");
    EXPECT_EQ(accepted.status, 200);
}

// Only a valid device token tells the server that the request's host is known; a refused or missing token,
// an unknown route and the unauthenticated routes leave it a stranger.
TEST(RemoteAPI, OnlyAValidTokenMarksTheRequestsHostKnown)
{
    // The handler wraps the real routes and is put in place before start(), so requests take their
    // usual path over the socket. The wrapped callback records the request and then passes the
    // mark on, leaving the server's own bookkeeping as it would be without the test.
    RemoteAPIHarness h;
    QStringList marked;
    h.requestHandler = [&marked](RurireState& state, const HTTPRequest& request, const QString& endpoint,
                           RurireServerHandlers::Reply reply,
                           RurireServerHandlers::MarkHostKnown markHostKnown) {
        // `request` and `markHostKnown` are copied into the callback, because both belong to the
        // handler's call and the callback may run after that has returned. `marked` is captured by
        // reference and belongs to the test.
        RurireRoutes::route(state, request, endpoint, std::move(reply), [&marked, request, markHostKnown] {
            marked << request.method + QLatin1Char(' ') + request.path;
            markHostKnown();
        });
    };
    ASSERT_TRUE(h.start());
    // Any code is refused here, since start() closed its pairing session. The 401 below therefore
    // does not depend on which digits are sent.
    const QByteArray pairBody = R"({"pairingCode":"000000"})";
    EXPECT_EQ(h.send("POST", "/api/arm", {}, "Bearer not-a-token").status, 401);
    EXPECT_EQ(h.send("POST", "/api/arm").status, 401);
    EXPECT_EQ(h.send("GET", "/api/health").status, 200);
    EXPECT_EQ(h.send("POST", "/api/pair", pairBody).status, 401);
    EXPECT_EQ(h.send("POST", "/api/no-such-route", {}, h.bearer()).status, 404);
    EXPECT_TRUE(marked.isEmpty()) << marked.join(QStringLiteral(", ")).toStdString();
    // The body is broken and the reply is 400, yet the host is marked: the mark goes with the
    // accepted token and does not wait for the request to succeed.
    EXPECT_EQ(h.send("POST", "/api/song-trigger", "{", h.bearer()).status, 400);
    EXPECT_EQ(h.send("POST", "/api/arm", {}, h.bearer()).status, 200);
    // One entry for each accepted request, in the order sent. The five requests before them,
    // including the unknown route sent with a valid token, left nothing.
    EXPECT_EQ(marked, (QStringList{"POST /api/song-trigger", "POST /api/arm"}));
}

// The whole way, over real sockets: once the paired phone's host has sent its token, it is served while
// strangers hold every slot they may take, and takes none of theirs; a stranger's newcomer takes the place
// of the oldest held head.
TEST(RemoteAPI, ThePairedPhonesHostIsServedWhileStrangersHoldTheirShare)
{
    if (const std::string missing
        = unbindableLoopbackAddresses({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.9"});
        !missing.empty())
        GTEST_SKIP() << missing;
    RemoteAPIHarness h;
    // Two held connections now fill the strangers' share, so the third stranger below is the one
    // that forces a place to be given up. The limit has to be set before start().
    h.serverLimits.maxStrangerConnections = 2;
    ASSERT_TRUE(h.start());
    const auto armFrom = [&h](const char* source) {
        SocketClient phone(h.port, source);
        phone.send(requestBytes("POST", "/api/arm", {}, {{"Authorization", h.bearer()}}));
        return parseReply(phone.readUntilClosed());
    };
    EXPECT_EQ(armFrom("127.0.0.9").status, 200);

    std::vector<std::unique_ptr<SocketClient>> strangers;
    for (const char* source : {"127.0.0.2", "127.0.0.3"}) {
        strangers.push_back(std::make_unique<SocketClient>(h.port, source));
        // The request line ends but the blank line closing the head never comes, so the server has
        // nothing to answer and the connection keeps its slot.
        strangers.back()->send("GET /api/health HTTP/1.1\r\n");
    }
    // Nothing on the client's side tells when the server has taken a connection, so the test gives
    // it a moment to take both strangers before the phone comes back.
    QTest::qWait(100);
    EXPECT_EQ(armFrom("127.0.0.9").status, 200);
    // A wait of zero only asks whether the connection has been closed by now. Both strangers must
    // still be there, so the phone did not take its place from them.
    for (const auto& held : strangers)
        EXPECT_FALSE(held->waitForClose(0ms));

    SocketClient stranger(h.port, "127.0.0.4");
    stranger.send(requestBytes("GET", "/api/health"));
    EXPECT_EQ(parseReply(stranger.readUntilClosed()).status, 200);
    EXPECT_TRUE(strangers.front()->waitForClose(5s));
    // The displaced connection is closed without a single byte of reply.
    EXPECT_TRUE(strangers.front()->readUntilClosed(0ms).isEmpty());
    EXPECT_FALSE(strangers.back()->waitForClose(0ms));
}

// The window has disarmed the bridge before the request arrives, so finding it armed afterwards
// shows that a remote disarm puts arming back. Without that step the test would pass even if the
// route did nothing to the flag.
TEST(RemoteAPI, ArmingAndDisarmingLeaveTheBridgeArmed)
{
    runCases({
        {.name = "disarm after the window disarmed",
            .method = "POST",
            .path = "/api/disarm",
            .after = [](RemoteAPIHarness& h) { h.state().setIsArmed(false); },
            .expected = withStatuses(R"j("ok":true,"armed":true,"message":"Doruri stays armed.")j"),
            .check =
                [](RemoteAPIHarness& h) {
                    EXPECT_TRUE(h.state().isArmed());
                    EXPECT_EQ(h.state().lastCommand(), "Remote Disarm Ignored");
                    EXPECT_EQ(h.newLogLines().last(),
                        "INFO Remote disarm request ignored; bridge remains armed for app reconnects.");
                }},
    });
}

// The reply is written before the refresh it starts has finished: Pro Tools still reads
// "Disconnected" although a refreshStatus call follows. MIDI, by contrast, is already "Active" in
// the same reply. The query string in the first row plays no part in finding the route, and in the
// second an earlier error is still reported, since health clears nothing.
TEST(RemoteAPI, HealthAnswersWithoutATokenAndStartsTheEnabledOutputs)
{
    runCases({
        {.name = "Pro Tools and MIDI on: the statuses from before the refresh",
            .method = "GET",
            .path = "/api/health?from=phone",
            .token = false,
            .expected
            = R"j({"ok":true,"rurireName":"Tavi Rera Doruri","version":"1.0","armed":true,"dawMode":"proTools",)j"
              R"j("localIPAddress":"10.0.0.2","httpPort":0,"proToolsStatus":"Disconnected","midiStatus":"Active",)j"
              R"j("currentSession":"No session loaded","currentSessionPath":"Unavailable from SDK",)j"
              R"j("playbackStatus":"Unavailable from SDK","lastCommand":"Health","requiresPairing":true,)j"
              R"j("pairingEnabled":false})j",
            .check =
                [](RemoteAPIHarness& h) {
                    // The refresh runs on the worker thread and may come after the reply, so the
                    // check waits for the call before it reads the list of operations.
                    EXPECT_TRUE(h.client->waitForCalls(1));
                    EXPECT_EQ(h.client->operations(), std::vector<Op>{Op::refreshStatus});
                    EXPECT_TRUE(h.midiManager->isRunning());
                }},
        {.name = "both outputs off: only the last command changes",
            .method = "GET",
            .path = "/api/health",
            .token = false,
            .before = [](RemoteAPIHarness& h) { outputs(h, false, false); },
            .after = [](RemoteAPIHarness& h) { h.state().setLastError(QStringLiteral("Earlier trouble")); },
            .expected
            = R"j({"ok":true,"rurireName":"Tavi Rera Doruri","version":"1.0","armed":true,"dawMode":"proTools",)j"
              R"j("localIPAddress":"10.0.0.2","httpPort":0,"proToolsStatus":"Disconnected","midiStatus":"Inactive",)j"
              R"j("currentSession":"No session loaded","currentSessionPath":"Unavailable from SDK",)j"
              R"j("playbackStatus":"Unavailable from SDK","lastCommand":"Health","lastError":"Earlier trouble",)j"
              R"j("requiresPairing":true,"pairingEnabled":false})j",
            .check =
                [](RemoteAPIHarness& h) {
                    // With both switches off, polling health neither calls Pro Tools nor starts
                    // MIDI, so it does not bring up an output the user has turned off.
                    EXPECT_TRUE(h.client->calls().empty());
                    EXPECT_FALSE(h.midiManager->isRunning());
                }},
    });
}

// Anyone may ask for health as often as they like: the route starts a Pro Tools refresh at most once a
// second by the coordinator's clock, and in between answers from the last status.
TEST(RemoteAPI, HealthStartsAProToolsRefreshAtMostOnceASecond)
{
    RemoteAPIHarness h;
    // Jobs now stay in the harness's executor until runAll(), so a row can count what its request
    // queued before anything runs.
    h.useWorkerThread = false;
    ASSERT_TRUE(h.start());
    const struct
    {
        const char* name;
        // Moves the clock on from the previous row, not from the start. The rows 0, 0, 999 and 1
        // add up to 1,000 ms after the first refresh, which is the first moment another is due.
        qint64 advanceMs;
        bool refreshes;
        // What this row's reply reports, which is the outcome of earlier refreshes. The first row
        // says "Disconnected" although it starts a refresh; that refresh's result appears from the
        // second row on.
        const char* proToolsStatus;
    } cases[] = {
        {.name = "the first", .advanceMs = 0, .refreshes = true, .proToolsStatus = "Disconnected"},
        {.name = "at once again", .advanceMs = 0, .refreshes = false, .proToolsStatus = "Session Detected"},
        {.name = "999 ms after the first",
            .advanceMs = 999,
            .refreshes = false,
            .proToolsStatus = "Session Detected"},
        {.name = "a second after the first",
            .advanceMs = 1,
            .refreshes = true,
            .proToolsStatus = "Session Detected"},
        {.name = "the clock set back an hour",
            .advanceMs = -3600000,
            .refreshes = true,
            .proToolsStatus = "Session Detected"},
        {.name = "just after that",
            .advanceMs = 10,
            .refreshes = false,
            .proToolsStatus = "Session Detected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the clock back an hour must also start a refresh. If the elapsed time were
        // merely compared with one second, it would be negative and the status would stay frozen
        // until the clock had caught up.
        h.now = h.now.addMSecs(c.advanceMs);
        const HTTPReply reply = h.send("GET", "/api/health");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json().value("proToolsStatus").toString(), c.proToolsStatus);
        EXPECT_EQ(h.executor->pending(), c.refreshes ? 1u : 0u);
        // Completes the queued refresh so that its status is there for the next row and pending()
        // starts again from zero.
        h.executor->runAll();
    }
    // Three of the six requests refreshed: the first, the one a full second later and the one
    // after the clock went back.
    EXPECT_EQ(h.client->operations(), std::vector<Op>(3, Op::refreshStatus));
}

// A MIDI source that cannot start keeps its error while the phone polls health: each poll tries the start
// again and fails alike, and the Pro Tools status refreshes in between succeed without clearing it.
TEST(RemoteAPI, AMidiSourceThatCannotStartKeepsItsErrorWhileThePhonePolls)
{
    RemoteAPIHarness h;
    // With jobs queued by hand, each successful Pro Tools refresh falls at a known point between
    // two polls, which is where it could wrongly clear the MIDI error.
    h.useWorkerThread = false;
    h.midiBackend->sourceFailure = QStringLiteral("no sequencer");
    ASSERT_TRUE(h.start());
    const QString failed = QStringLiteral("Could not start Tavi Doruri MIDI.");
    QStringList toldErrors; // lastError whenever the views, when told, find it changed
    // Starts from the error as it stands, so only changes made after the views are connected are
    // recorded.
    std::optional<QString> seenError = h.state().lastError();
    QObject::connect(&h.state(), &RurireState::changed, [&] {
        // Records changes of the error, not notifications. An error that a refresh cleared and the
        // next poll set again would add entries here, even though every reply looked right.
        if (h.state().lastError() != seenError)
            toldErrors << rurire::lastErrorText(h.state().lastError());
        seenError = h.state().lastError();
    });
    for (int poll = 1; poll <= 4; ++poll) {
        SCOPED_TRACE(poll);
        const HTTPReply reply = h.send("GET", "/api/health");
        // The start is tried before the reply is written, so even the first poll reports the
        // failure.
        EXPECT_EQ(reply.json().value("midiStatus").toString(), "Failed");
        EXPECT_EQ(reply.json().value("lastError").toString(), failed);
        ASSERT_EQ(h.executor->pending(), 1u) << "each poll, a second after the last, starts a refresh";
        h.executor->runAll();
        // The window's timer refreshes by another path than the health route, and its success must
        // leave the MIDI error alone too.
        h.state().proTools().refreshStatusFromTimer(); // and the window's timer its own
        h.executor->runAll();
        // Views are told of changes in a later pass of the event loop. Letting those passes run
        // here makes sure a short-lived change of the error would reach the recorder above.
        rurire::finishEventLoopPasses();
        EXPECT_EQ(h.state().proToolsStatus().title, "Session Detected");
        EXPECT_EQ(h.state().lastError(), failed);
        // Health refreshes Pro Tools at most once a second, so without this step the next poll
        // would queue nothing and the pending() check would fail.
        h.now = h.now.addSecs(1);
    }
    // Four polls, each with a failed start and two successful refreshes, amount to a single
    // change: the error appeared and stayed.
    EXPECT_EQ(toldErrors, QStringList{failed});

    // Once the source starts, the next success clears the error.
    h.midiBackend->sourceFailure.reset();
    // The failure has been lifted from the fake backend, so this start succeeds, and a success of
    // MIDI itself does clear the MIDI error.
    h.state().startMidiRurire();
    EXPECT_EQ(h.state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(h.state().lastError(), std::nullopt);
}

// The views are told of each request's changes a moment after its reply, one notification per request.
TEST(RemoteAPI, TheViewsAreToldOfEachRequestsChangesOnce)
{
    RemoteAPIHarness h;
    ASSERT_TRUE(h.start());
    // Starting the bridge leaves notifications waiting. They are delivered before the recorder is
    // connected, so they are not counted as belonging to a request.
    rurire::finishEventLoopPasses();
    QStringList told; // the last trigger's MIDI result whenever the views are told
    QObject::connect(&h.state(), &RurireState::changed,
        [&] { told << h.state().lastTriggerStatus().midiResult.value_or(QString()); });
    const char* const notes[] = {"38", "40"};
    for (const char* note : notes) {
        SCOPED_TRACE(note);
        // The count is taken before sending, because the notification may arrive while send() is
        // still waiting for the reply.
        const qsizetype toldBefore = told.size();
        const HTTPReply reply = h.send("POST", "/api/midi-note-trigger",
            QByteArray(R"j({"channel":10,"velocity":90,"durationMs":50,"note":)j") + note + "}", h.bearer());
        EXPECT_EQ(reply.status, 200);
        // The first request's notification is awaited before the second is sent. Otherwise the two
        // could be merged into one and the list would miss the first note.
        EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() > toldBefore; }, 5000));
    }
    // Leaves time for a surplus notification to turn up; without the wait the comparison could
    // pass before it came.
    QTest::qWait(50);
    // The note names count 60 as C3. For 38, dividing by 12 gives 3 and a remainder of 2, which is
    // D, and two octaves come off the quotient, giving D1; 40 has a remainder of 4 and is E1.
    EXPECT_EQ(told,
        (QStringList{QStringLiteral("MIDI note sent: D1 / 38 on channel 10."),
            QStringLiteral("MIDI note sent: E1 / 40 on channel 10.")}));
}

TEST(RemoteAPI, PairingRefusesABadBodyAndAWrongCode)
{
    const char* const invalidBody = R"j({"ok":false,"error":"BAD_REQUEST","message":"Invalid JSON body."})j";
    // start() closed the harness's session, so these rows open one. The wrong code is then refused
    // for being wrong, and not because pairing is closed.
    const auto open = [](RemoteAPIHarness& h) { h.state().pairing().enablePairing(); };
    // An empty body, an array and a numeric code all fail to decode and get 400 without the
    // bridge's statuses. A well-formed body with the wrong code gets 401 with them, and its error
    // reaches the window too.
    runCases({
        {.name = "empty body",
            .method = "POST",
            .path = "/api/pair",
            .token = false,
            .after = open,
            .status = 400,
            .expected = invalidBody},
        {.name = "not an object",
            .method = "POST",
            .path = "/api/pair",
            .body = "[]",
            .token = false,
            .after = open,
            .status = 400,
            .expected = invalidBody},
        {.name = "a code of the wrong type",
            .method = "POST",
            .path = "/api/pair",
            .body = R"j({"pairingCode":42})j",
            .token = false,
            .after = open,
            .status = 400,
            .expected = invalidBody},
        {.name = "wrong code",
            .method = "POST",
            .path = "/api/pair",
            .body = R"j({"pairingCode":"wrong"})j",
            .token = false,
            .after = open,
            .status = 401,
            .expected = withStatuses(
                R"j("ok":false,"error":"INVALID_PAIRING_CODE","message":"Invalid or expired pairing code.")j"),
            .check =
                [](RemoteAPIHarness& h) {
                    EXPECT_EQ(h.state().lastError(), "Invalid or expired pairing code.");
                }},
    });
}

QByteArray pairBody(const QString& code)
{
    // The code is inserted without escaping, so a caller can pass a JSON escape sequence as part
    // of it. A code holding a quote would break the body.
    return R"j({"pairingCode":")j" + code.toUtf8() + R"j(","clientDeviceId":"ipad-7","deviceName":"iPad"})j";
}

TEST(RemoteAPI, APhonePairsOverTheSocketAndItsTokenIsThenAccepted)
{
    RemoteAPIHarness h;
    ASSERT_TRUE(h.start());
    h.state().pairing().enablePairing();
    // A wrong code does not close the session: the same session accepts the right one in the next
    // request.
    EXPECT_EQ(h.send("POST", "/api/pair", pairBody("000000-wrong")).status, 401);

    // The doubled backslash sends the two characters \n, which JSON decodes to a line break. The
    // code arrives with a blank before it and a line break after it and is accepted, so
    // surrounding white space does not count.
    const HTTPReply paired
        = h.send("POST", "/api/pair", pairBody(" " + h.state().pairing().pairingCode() + "\\n"));
    ASSERT_EQ(paired.status, 200) << paired.body.toStdString();
    const QJsonObject body = paired.json();
    const QString token = body.value("token").toString();
    EXPECT_EQ(token.size(), 43);
    // The token differs on every run, so it is taken from the reply itself and only the rest of
    // the object is compared with fixed text; the length check above covers the token.
    EXPECT_EQ(body,
        jsonObject(R"j({"ok":true,"token":")j" + token.toUtf8()
            + R"j(","rurireName":"Tavi Rera Doruri","rurireUrl":"http://10.0.0.2:0"})j"));
    // start() had already paired "phone-1", so finding "ipad-7" at the front shows that the device
    // just paired is listed first.
    EXPECT_EQ(h.state().pairedDevices().front().deviceId, "ipad-7");

    const HTTPReply armed = h.send("POST", "/api/arm", {}, "Bearer " + token.toUtf8());
    EXPECT_EQ(armed.status, 200);
    EXPECT_EQ(h.state().lastCommand(), "Arm");
}

TEST(RemoteAPI, AnExpiredSessionRefusesTheRightCode)
{
    RemoteAPIHarness h;
    ASSERT_TRUE(h.start());
    h.state().pairing().enablePairing();
    // Read before the clock moves, so the test sends the code that was right for the session and
    // fails on its age alone.
    const QString code = h.state().pairing().pairingCode();
    h.newLogLines();
    // The session is over at exactly 300 seconds, not just after them.
    h.now = h.now.addSecs(300);
    const HTTPReply reply = h.send("POST", "/api/pair", pairBody(code));
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.json().value("error").toString(), "INVALID_PAIRING_CODE");
    // mid(1) drops the request's own line. The expiry is logged after that line and before the
    // refusal, so it is noticed while the late attempt is being handled.
    EXPECT_EQ(
        h.newLogLines().mid(1), (QStringList{"WARN Pairing expired.", "WARN Invalid pairing attempt."}));
}

// The pair body with padding that makes it exactly `size` bytes.
QByteArray paddedPairBody(const QString& code, qsizetype size)
{
    QByteArray body = pairBody(code);
    body.chop(1);
    body += R"j(,"padding":")j";
    return body + QByteArray(size - body.size() - 2, 'x') + R"j("})j";
}

// The bodies are valid JSON and carry the right code, so size is all that separates success from
// refusal: 16 × 1,024 = 16,384 bytes still pair a phone, one more does not. A body beyond the
// bound gets the same answer as one that is not JSON.
TEST(RemoteAPI, APairingBodyBeyondSixteenKilobytesIsRefusedUndecoded)
{
    const struct
    {
        const char* name;
        qsizetype size;
        int status;
    } cases[] = {
        {.name = "at the bound", .size = 16384, .status = 200},
        {.name = "a byte over", .size = 16385, .status = 400},
        {.name = "far over", .size = 200000, .status = 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteAPIHarness h;
        ASSERT_TRUE(h.start());
        h.state().pairing().enablePairing();
        const QByteArray body = paddedPairBody(h.state().pairing().pairingCode(), c.size);
        ASSERT_EQ(body.size(), c.size);
        // Drains the line logged for opening the session, so the count below sees what the request
        // alone logged.
        h.newLogLines();
        const HTTPReply reply = h.send("POST", "/api/pair", body);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        if (c.status == 400) {
            EXPECT_EQ(reply.json(),
                jsonObject(R"j({"ok":false,"error":"BAD_REQUEST","message":"Invalid JSON body."})j"));
            EXPECT_EQ(h.state().pairedDevices().size(), 1u); // only the harness's own phone
            EXPECT_EQ(h.newLogLines().size(), 1); // the request's own line: the right code was never read
        }
        h.state().serverHost().stopHTTPServer();
    }
}

// Over real sockets, each peer from a loopback address of its own. Within one session a host may be refused
// ten times; then its attempts are refused unread and uncounted, the right code too. Fifty refusals in all
// close the session.
TEST(RemoteAPI, RefusedPairingAttemptsAreBudgetedPerHostAndInAll)
{
    // `times` attempts from `source` with the session's code or a wrong one, each answered `status`; no
    // source opens a new session.
    struct Attempts
    {
        // A null source stands for no attempt at all: the loop opens a new pairing session at that
        // point and moves on.
        const char* source;
        int times;
        bool rightCode;
        // Refusals look alike to the peer: a wrong code, a right code from a host past its budget
        // and a right code after the session has closed are all answered 401.
        int status;
    };
    const struct
    {
        const char* name;
        std::vector<Attempts> attempts;
        // Tells a session closed by refusals from one that is still open to other hosts. Pairing a
        // phone does not close it either, as the rows ending in a 200 show.
        bool openAfter;
    } cases[] = {
        {"nine refusals leave a host its right code",
            {{.source = "127.0.0.2", .times = 9, .rightCode = false, .status = 401},
                {.source = "127.0.0.2", .times = 1, .rightCode = true, .status = 200}},
            true},
        {"after ten the host's right code is refused, and another host still pairs",
            {{.source = "127.0.0.2", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.2", .times = 1, .rightCode = true, .status = 401},
                {.source = "127.0.0.3", .times = 1, .rightCode = true, .status = 200}},
            true},
        {"attempts past a host's budget are not counted",
            {{.source = "127.0.0.2", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.2", .times = 40, .rightCode = false, .status = 401},
                {.source = "127.0.0.3", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.4", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.5", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.6", .times = 9, .rightCode = false, .status = 401},
                {.source = "127.0.0.7", .times = 1, .rightCode = true, .status = 200}},
            true},
        {"fifty refusals close the session",
            {{.source = "127.0.0.2", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.3", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.4", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.5", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.6", .times = 10, .rightCode = false, .status = 401},
                {.source = "127.0.0.7", .times = 1, .rightCode = true, .status = 401}},
            false},
        {"a new session gives every host its budget again",
            {{.source = "127.0.0.2", .times = 10, .rightCode = false, .status = 401},
                {.source = nullptr, .times = 0, .rightCode = false, .status = 0},
                {.source = "127.0.0.2", .times = 1, .rightCode = true, .status = 200}},
            true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteAPIHarness h;
        ASSERT_TRUE(h.start());
        h.state().pairing().enablePairing();
        for (const Attempts& attempts : c.attempts) {
            if (!attempts.source) {
                // Opening pairing again starts a new session with empty budgets, so the host
                // refused ten times just before can pair at once.
                h.state().pairing().enablePairing();
                continue;
            }
            SCOPED_TRACE(attempts.source);
            // Read anew for each entry, so an entry after a new session uses that session's code
            // and not the earlier one's.
            const QString code
                = attempts.rightCode ? h.state().pairing().pairingCode() : QStringLiteral("wrong");
            for (int attempt = 1; attempt <= attempts.times; ++attempt) {
                // Every attempt uses a connection and a source port of its own. The refusals still
                // add up, because the budget belongs to the address.
                SocketClient peer(h.port, attempts.source);
                ASSERT_TRUE(peer.send(requestBytes("POST", "/api/pair", pairBody(code))));
                ASSERT_EQ(parseReply(peer.readUntilClosed()).status, attempts.status) << attempt;
            }
        }
        EXPECT_EQ(h.state().pairing().isPairingEnabled(), c.openAfter);
        h.state().serverHost().stopHTTPServer();
    }
}

// The route counts a peer under the host the server counts its connections under: an IPv6 peer by its
// address's first 64 bits, so one device's many addresses share one budget.
TEST(RemoteAPI, RefusedPairingAttemptsCountUnderThePeersHost)
{
    const struct
    {
        const char* name;
        // The addresses come from the ranges reserved for documentation, so no socket could send
        // from them. That is why this test calls the route with an endpoint written as text and
        // needs no server.
        const char* refusedEndpoint; // refused ten times
        const char* endpoint; // then sends the right code
        int status;
    } cases[] = {
        {.name = "the same IPv4 address from another port",
            .refusedEndpoint = "192.0.2.7:50000",
            .endpoint = "192.0.2.7:50001",
            .status = 401},
        {.name = "another IPv4 address",
            .refusedEndpoint = "192.0.2.7:50000",
            .endpoint = "192.0.2.8:50000",
            .status = 200},
        {.name = "another address in the same IPv6 /64",
            .refusedEndpoint = "[2001:db8:1:2::1]:50000",
            .endpoint = "[2001:db8:1:2:aaaa::ffff]:50001",
            .status = 401},
        {.name = "an address in another IPv6 /64",
            .refusedEndpoint = "[2001:db8:1:2::1]:50000",
            .endpoint = "[2001:db8:1:3::1]:50000",
            .status = 200},
    };
    // The two IPv6 addresses that share a budget agree in their first four groups, 2001:db8:1:2,
    // and 4 × 16 bits make up the 64 that count; the one ending that prefix in 3 is another host.
    // For IPv4 the whole address counts and the port is ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.build();
        h.state().pairing().enablePairing();
        const auto pairFrom = [&h](const char* endpoint, const QString& code) {
            HTTPRequest request;
            request.method = QStringLiteral("POST");
            request.path = QStringLiteral("/api/pair");
            request.body = pairBody(code);
            // Stays 0 if the route returns without replying. The value is read as soon as route()
            // is back, so this works for a route that answers before returning, as pairing does
            // here.
            int status = 0;
            RurireRoutes::route(
                h.state(), request, QString::fromLatin1(endpoint),
                [&status](const HTTPResponse& response) { status = parseReply(response.data).status; },
                [] {});
            return status;
        };
        // Ten refusals use up the host's budget but stay far below the fifty that close a session.
        // The answer to the right code below is therefore decided by the host alone.
        for (int attempt = 1; attempt <= 10; ++attempt)
            ASSERT_EQ(pairFrom(c.refusedEndpoint, QStringLiteral("wrong")), 401);
        EXPECT_EQ(pairFrom(c.endpoint, h.state().pairing().pairingCode()), c.status);
    }
}

// With the output switched off the bridge refuses by itself and reports its own statuses. Once the
// client has been asked, the reply takes its statuses from the client's result, and what the
// result does not set is left out: the "not running" row has no playback status.
TEST(RemoteAPI, MemoryLocationsNeedTheProToolsOutput)
{
    runCases({
        {.name = "Pro Tools output off: the coordinator is not asked",
            .method = "GET",
            .path = "/api/memory-locations",
            .before = [](RemoteAPIHarness& h) { outputs(h, false, true); },
            .status = 500,
            .expected
            = withStatuses(R"j("ok":false,"error":"COMMAND_FAILED",)j"
                           R"j("message":"Memory locations require Pro Tools output to be enabled.")j"),
            .check = [](RemoteAPIHarness& h) { EXPECT_TRUE(h.client->calls().empty()); }},
        {.name = "listed",
            .method = "GET",
            .path = "/api/memory-locations",
            .before =
                [](RemoteAPIHarness& h) {
                    h.client->setResult(Op::listMemoryLocations, listing({{1, "Intro"}, {2, "Verse"}}));
                },
            .expected
            = R"j({"ok":true,"message":"Found locations.","memoryLocations":[{"number":1,"name":"Intro"},)j"
              R"j({"number":2,"name":"Verse"}],"proToolsStatus":"Ready","playbackStatus":"Stopped"})j"},
        {.name = "none in the session",
            .method = "GET",
            .path = "/api/memory-locations",
            .before = [](RemoteAPIHarness& h) { h.client->setResult(Op::listMemoryLocations, listing({})); },
            .expected
            = R"j({"ok":true,"message":"Found locations.","memoryLocations":[],"proToolsStatus":"Ready",)j"
              R"j("playbackStatus":"Stopped"})j"},
        {.name = "Pro Tools not running",
            .method = "GET",
            .path = "/api/memory-locations",
            .before =
                [](RemoteAPIHarness& h) {
                    h.client->setResult(Op::listMemoryLocations,
                        CoordinatorHarness::failure("Not Running", "Pro Tools is not running.",
                            ProToolsClientErrorCode::proToolsNotRunning));
                },
            .status = 500,
            .expected
            = R"j({"ok":false,"error":"PRO_TOOLS_NOT_RUNNING","message":"Pro Tools is not running.",)j"
              R"j("proToolsStatus":"Not Running"})j"},
    });
}

// The first row has both outputs switched off and the client still receives the stop, so the
// switches do not hold it back. In the second, a failure that names no code is answered with
// COMMAND_FAILED.
TEST(RemoteAPI, StopAlwaysReachesProTools)
{
    runCases({
        {.name = "stopped",
            .method = "POST",
            .path = "/api/stop",
            .before = [](RemoteAPIHarness& h) { outputs(h, false, false); },
            .expected = R"j({"ok":true,"message":"Stop request sent.","proToolsStatus":"Stopped (stub)",)j"
                        R"j("playbackStatus":"Stopped"})j",
            .check
            = [](RemoteAPIHarness& h) { EXPECT_EQ(h.client->operations(), std::vector<Op>{Op::stop}); }},
        {.name = "a failure without a code",
            .method = "POST",
            .path = "/api/stop",
            .before =
                [](RemoteAPIHarness& h) {
                    h.client->setResult(
                        Op::stop, CoordinatorHarness::failure("Error", "It broke.", std::nullopt));
                },
            .status = 500,
            .expected
            = R"j({"ok":false,"error":"COMMAND_FAILED","message":"It broke.","proToolsStatus":"Error"})j"},
    });
}

TEST(RemoteAPI, CuesInProToolsModeNeedAMemoryLocation)
{
    const char* const invalidBody = R"j({"ok":false,"error":"BAD_REQUEST","message":"Invalid JSON body."})j";
    // A request refused for its body must not have reached Pro Tools on the way.
    const auto notCalled = [](RemoteAPIHarness& h) { EXPECT_TRUE(h.client->calls().empty()); };
    ProToolsClientResult missing = CoordinatorHarness::failure("Memory Location Not Found",
        "Memory location 9 was not found.", ProToolsClientErrorCode::memoryLocationNotFound);
    // The reply repeats the location from the client's result. The song title sent with that
    // request does not appear in the failure, although a successful cue returns it.
    missing.memoryLocation = 9;
    // The location has to be a JSON number: the text "3" makes the whole body invalid, while
    // leaving the member out is reported as a missing location. As with stop, a cue goes through
    // even when the Pro Tools output is switched off.
    runCases({
        {.name = "not JSON",
            .method = "POST",
            .path = "/api/cue",
            .body = "{",
            .status = 400,
            .expected = invalidBody,
            .check = notCalled},
        {.name = "a location of the wrong type",
            .method = "POST",
            .path = "/api/cue-and-play",
            .body = R"j({"memoryLocation":"3"})j",
            .status = 400,
            .expected = invalidBody,
            .check = notCalled},
        {.name = "no location",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"songTitle":"Intro"})j",
            .status = 400,
            .expected = R"j({"ok":false,"error":"BAD_REQUEST","message":"Missing memoryLocation."})j",
            .check = notCalled},
        {.name = "cued",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"memoryLocation":3,"songTitle":"Intro"})j",
            .expected
            = R"j({"ok":true,"message":"Cue request sent.","memoryLocation":3,"songTitle":"Intro",)j"
              R"j("proToolsStatus":"Cued (stub)","playbackStatus":"Stopped"})j",
            .check
            = [](RemoteAPIHarness& h) { EXPECT_EQ(h.client->operations(), std::vector<Op>{Op::cue}); }},
        {.name = "cued while the Pro Tools output is off",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"memoryLocation":3})j",
            .before = [](RemoteAPIHarness& h) { outputs(h, false, false); },
            .expected
            = R"j({"ok":true,"message":"Cue request sent.","memoryLocation":3,"proToolsStatus":"Cued (stub)",)j"
              R"j("playbackStatus":"Stopped"})j"},
        {.name = "cued and played",
            .method = "POST",
            .path = "/api/cue-and-play",
            .body = R"j({"memoryLocation":4})j",
            .expected = R"j({"ok":true,"message":"Cue and play request sent.","memoryLocation":4,)j"
                        R"j("proToolsStatus":"Playing (stub)","playbackStatus":"Playing"})j",
            .check =
                [](RemoteAPIHarness& h) {
                    // Playback is stopped before the location is selected and started again
                    // afterwards, three calls for one request. A failure of the first is therefore
                    // a failure of the whole, which the later failure table uses by letting the
                    // stop fail.
                    EXPECT_EQ(h.client->operations(), (std::vector<Op>{Op::stop, Op::cue, Op::play}));
                }},
        {.name = "a location the session lacks",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"memoryLocation":9,"songTitle":"Intro"})j",
            .before = [missing](RemoteAPIHarness& h) { h.client->setResult(Op::cue, missing); },
            .status = 404,
            .expected
            = R"j({"ok":false,"error":"MEMORY_LOCATION_NOT_FOUND","message":"Memory location 9 was not found.",)j"
              R"j("memoryLocation":9,"proToolsStatus":"Memory Location Not Found"})j"},
    });
}

TEST(RemoteAPI, AMessageIsRoutedByItsExactType)
{
    const char* const missingType
        = R"j({"ok":false,"error":"BAD_REQUEST","message":"Missing message type."})j";
    const char* const unknownType
        = R"j({"ok":false,"error":"UNKNOWN_MESSAGE_TYPE","message":"Unknown message type."})j";
    // An absent type and one that is not text are a bad request. An empty text is a type nobody
    // knows, hence 404, and so is one in another letter case. "song_selected" then behaves like
    // /api/cue, down to the error for a missing location.
    runCases({
        {.name = "empty body",
            .method = "POST",
            .path = "/api/message",
            .status = 400,
            .expected = missingType},
        {.name = "no type",
            .method = "POST",
            .path = "/api/message",
            .body = "{}",
            .status = 400,
            .expected = missingType},
        {.name = "a type that is not text",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":5})j",
            .status = 400,
            .expected = missingType},
        {.name = "another letter case",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"Song_Selected"})j",
            .status = 404,
            .expected = unknownType},
        {.name = "an empty type",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":""})j",
            .status = 404,
            .expected = unknownType},
        {.name = "song selected is a cue",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"song_selected","memoryLocation":2,"songTitle":"Verse"})j",
            .expected
            = R"j({"ok":true,"message":"Cue request sent.","memoryLocation":2,"songTitle":"Verse",)j"
              R"j("proToolsStatus":"Cued (stub)","playbackStatus":"Stopped"})j"},
        {.name = "song selected without a location",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"song_selected"})j",
            .status = 400,
            .expected = R"j({"ok":false,"error":"BAD_REQUEST","message":"Missing memoryLocation."})j"},
    });
}

const char* const invalidJSON = R"j({"ok":false,"error":"BAD_REQUEST","message":"Invalid JSON body."})j";

// A cached song "Intro" (id s1) at memory location 3 with note 60 on channel 1.
void cacheIntro(RemoteAPIHarness& h)
{
    // Goes through the same decoding as a request's body, so the cached song has the shape a real
    // sync would give it. It needs the running coordinator and so belongs in a row's `after`.
    const auto request = rurire::json::decodeBytes<RurireSongLibrarySyncRequest>(
        R"j({"songs":[{"songId":"s1","title":"Intro","memoryLocation":3,)j"
        R"j("midi":{"enabled":true,"note":60,"channel":1,"velocity":100}}]})j");
    // In a helper, a failed ASSERT leaves this function but not the test. The row would go on with
    // an empty cache and fail on its reply, with this failure printed first.
    ASSERT_TRUE(request);
    ASSERT_TRUE(rurire::syncLibraryAndWait(h.state(), *request).ok);
}

// The song-library cache cannot be saved where a file stands in for its folder.
void blockLibraryFile(RemoteAPIHarness& h)
{
    // The coordinator takes the file name when it is built, so this belongs in `before`. A plain
    // file called "blocked" then stands where the folder would have to be created, and saving
    // fails on any platform without changing permissions.
    h.songLibraryFileName = QStringLiteral("blocked/song-library.json");
    QFile blocker(h.dataPath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

void disarm(RemoteAPIHarness& h)
{
    // A bridge comes up armed, so a test of the disarmed state has to switch it off after the
    // start.
    h.state().setIsArmed(false);
}

void midiMode(RemoteAPIHarness& h)
{
    // Written to the settings and not to the coordinator, so it takes effect only when done before
    // start().
    h.settings->setValue(QStringLiteral("selectedDAWMode"), QStringLiteral("midi"));
}

void expectBlocked(RemoteAPIHarness& h)
{
    // A blocked cue is still recorded as the last command, so the window can show that a phone
    // tried. Neither output may have been touched, which the two checks below establish.
    EXPECT_EQ(h.state().lastCommand(), "Cue Blocked");
    EXPECT_TRUE(h.client->calls().empty());
    EXPECT_TRUE(h.midiBackend->calls().isEmpty());
}

TEST(RemoteAPI, SyncsFillTheCacheAndAnswerTheirOwnRefusals)
{
    const auto loggedInvalid = [](const char* line) {
        // The returned check keeps the pointer, not a copy. That holds because the rows pass
        // string literals, which live as long as the program.
        return [line](RemoteAPIHarness& h) { EXPECT_EQ(h.newLogLines().last(), line); };
    };
    // A body that cannot be decoded is answered without the bridge's statuses; one that is
    // understood but refused carries them, with a code of its own for missing items and for a
    // failed save. The messages name the band when the library has one and fall back to "Tavi"
    // when it does not.
    runCases({
        {.name = "set list, not JSON",
            .method = "POST",
            .path = "/api/setlist-sync",
            .body = "[]",
            .status = 400,
            .expected
            = R"j({"ok":false,"error":"BAD_REQUEST","message":"Could not sync setlist from Tavi."})j",
            .check = loggedInvalid("ERROR Could not sync setlist from Tavi: invalid JSON.")},
        {.name = "set list without songs",
            .method = "POST",
            .path = "/api/setlist-sync",
            .body = "{}",
            .status = 400,
            .expected = withStatuses(
                R"j("ok":false,"error":"MISSING_SONGS","message":"Could not sync setlist from Tavi.")j")},
        {.name = "set list",
            .method = "POST",
            .path = "/api/setlist-sync",
            .body = R"j({"songs":[{"songId":"s1","title":"Intro","position":1}]})j",
            .expected = withStatuses(R"j("ok":true,"message":"Synced 1 songs from setlist.")j"),
            .check = [](RemoteAPIHarness& h) { EXPECT_EQ(h.state().cachedSongLibrary()->songs.size(), 1u); }},
        {.name = "set list that cannot be saved",
            .method = "POST",
            .path = "/api/setlist-sync",
            .body = R"j({"songs":[{"songId":"s1","title":"Intro"}]})j",
            .before = blockLibraryFile,
            .status = 400,
            .expected = withStatuses(
                R"j("ok":false,"error":"SETLIST_SYNC_FAILED","message":"Could not sync setlist from Tavi.")j")},
        {.name = "library, a member of the wrong type",
            .method = "POST",
            .path = "/api/song-library-sync",
            .body = R"j({"songs":{}})j",
            .status = 400,
            .expected = R"j({"ok":false,"error":"BAD_REQUEST","message":"Could not sync songs from Tavi."})j",
            .check = loggedInvalid("ERROR Could not sync songs from Tavi: invalid JSON.")},
        {.name = "library without songs or cues",
            .method = "POST",
            .path = "/api/song-library-sync",
            .body = R"j({"songs":[]})j",
            .status = 400,
            .expected = withStatuses(
                R"j("ok":false,"error":"MISSING_LIBRARY_ITEMS","message":"Could not sync songs from Tavi.")j")},
        {.name = "library that cannot be saved",
            .method = "POST",
            .path = "/api/song-library-sync",
            .body = R"j({"songs":[{"songId":"s1","title":"Intro"}]})j",
            .before = blockLibraryFile,
            .status = 400,
            .expected = withStatuses(
                R"j("ok":false,"error":"SONG_LIBRARY_SYNC_FAILED","message":"Could not sync songs from Tavi.")j")},
        {.name = "library",
            .method = "POST",
            .path = "/api/song-library-sync",
            .body
            = R"j({"bandName":"The Band","songs":[{"songId":"s1","title":"Intro"},{"songId":"s2","title":"Outro"}]})j",
            .expected = withStatuses(R"j("ok":true,"message":"Synced 2 songs from The Band.")j")},
        {.name = "library as a message",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"song_library_sync","songs":[{"songId":"s1","title":"Intro"}]})j",
            .expected = withStatuses(R"j("ok":true,"message":"Synced 1 songs from Tavi.")j")},
        {.name = "set list as a message with a bad body",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"setlist_sync","songs":5})j",
            .status = 400,
            .expected
            = R"j({"ok":false,"error":"BAD_REQUEST","message":"Could not sync setlist from Tavi."})j"},
    });
}

TEST(RemoteAPI, ASongTriggerNeedsAnArmedBridgeAndMapsItsOutcome)
{
    // Shows the location and title from the request, because a disarmed bridge refuses before it
    // looks into the cache. On an armed bridge with the song cached the same body is answered with
    // the cached location 3 and title "Intro", not with 7 and "Other".
    const char* const notArmed
        = R"j({"ok":false,"error":"RURIRE_NOT_ARMED",)j"
          R"j("message":"Doruri must be armed before cueing playback.",)j"
          R"j("memoryLocation":7,"songTitle":"Other",)j"
          R"j("proToolsStatus":"Disconnected","playbackStatus":"Unavailable from SDK"})j";
    const char* const uncached = R"j({"songId":"nope","songTitle":"Lost"})j";
    // The body is decoded before arming is checked, so broken JSON gives 400 even while disarmed.
    // With both outputs on, the message joins what each one said, but the error code is that of
    // Pro Tools: an uncached song is NO_MEMORY_LOCATION with 409, and with MIDI alone
    // SONG_NOT_FOUND with 404.
    runCases({
        {.name = "not JSON",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = "{",
            .status = 400,
            .expected = invalidJSON},
        {.name = "not JSON while disarmed",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = "{",
            .after = disarm,
            .status = 400,
            .expected = invalidJSON},
        {.name = "disarmed",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = R"j({"songId":"s1","memoryLocation":7,"songTitle":"Other"})j",
            .after = disarm,
            .status = 409,
            .expected = notArmed,
            .check = expectBlocked},
        {.name = "disarmed, as a message",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"song_trigger","songId":"s1","memoryLocation":7,"songTitle":"Other"})j",
            .after = disarm,
            .status = 409,
            .expected = notArmed,
            .check = expectBlocked},
        {.name = "a cached song on both outputs",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = R"j({"songId":"s1","memoryLocation":7,"songTitle":"Other"})j",
            .after = cacheIntro,
            .expected
            = R"j({"ok":true,"message":"Pro Tools: Stub cue request sent for memory location 3. )j"
              R"j(MIDI: Song MIDI sent: Intro, C3 / 60 on channel 1.","memoryLocation":3,"songTitle":"Intro",)j"
              R"j("proToolsStatus":"Cued (stub)","playbackStatus":"Stopped"})j",
            .check =
                [](RemoteAPIHarness& h) {
                    // One cue and no play: a song trigger moves Pro Tools to the song's location
                    // without starting playback.
                    EXPECT_EQ(h.client->operations(), std::vector<Op>{Op::cue});
                    EXPECT_EQ(h.midiBackend->sent().size(), 1);
                }},
        {.name = "uncached, MIDI only",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = uncached,
            .before = [](RemoteAPIHarness& h) { outputs(h, false, true); },
            .status = 404,
            .expected
            = R"j({"ok":false,"error":"SONG_NOT_FOUND",)j"
              R"j("message":"MIDI: Song not found in bridge cache. Send songs from Tavi again.","songTitle":"Lost",)j"
              R"j("proToolsStatus":"Disconnected","playbackStatus":"Unavailable from SDK"})j"},
        {.name = "uncached, both outputs",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = uncached,
            .status = 409,
            .expected
            = R"j({"ok":false,"error":"NO_MEMORY_LOCATION",)j"
              R"j("message":"Pro Tools: Song not found in bridge cache. Send songs from Tavi again. )j"
              R"j(MIDI: Song not found in bridge cache. Send songs from Tavi again.","songTitle":"Lost",)j"
              R"j("proToolsStatus":"Disconnected","playbackStatus":"Unavailable from SDK"})j"},
        {.name = "a Pro Tools failure without a code, Pro Tools only",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = R"j({"songId":"s1"})j",
            .before =
                [](RemoteAPIHarness& h) {
                    outputs(h, true, false);
                    h.client->setResult(
                        Op::cue, CoordinatorHarness::failure("Error", "It broke.", std::nullopt));
                },
            .after = cacheIntro,
            .status = 409,
            .expected
            = R"j({"ok":false,"error":"SONG_TRIGGER_FAILED","message":"Pro Tools: It broke.","memoryLocation":3,)j"
              R"j("songTitle":"Intro","proToolsStatus":"Error","playbackStatus":"Unavailable from SDK"})j"},
        {.name = "no outputs",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = uncached,
            .before = [](RemoteAPIHarness& h) { outputs(h, false, false); },
            .status = 409,
            .expected
            = R"j({"ok":false,"error":"NO_OUTPUTS_ENABLED","message":"No outputs enabled.","songTitle":"Lost",)j"
              R"j("proToolsStatus":"Disconnected","playbackStatus":"Unavailable from SDK"})j"},
    });
}

// Transport commands do not ask whether the bridge is armed, so a panic gets through while cues
// are blocked. An unknown action is a conflict, 409, and not a bad request, because the body
// itself could be read.
TEST(RemoteAPI, ATransportTriggerActsWhileDisarmed)
{
    runCases({
        {.name = "not JSON",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = "[1]",
            .status = 400,
            .expected = invalidJSON},
        {.name = "an unknown action",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"rewind"})j",
            .status = 409,
            .expected = withStatuses(
                R"j("ok":false,"error":"UNKNOWN_TRANSPORT_ACTION","message":"Unknown transport action.")j")},
        {.name = "panic on MIDI while disarmed, as a message",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"transport_trigger","action":"panic"})j",
            .before = [](RemoteAPIHarness& h) { outputs(h, false, true); },
            .after = disarm,
            .expected = withStatuses(R"j("ok":true,"message":"MIDI: Sent Panic: F8 / 125 on channel 1.")j"),
            .check = [](RemoteAPIHarness& h) { EXPECT_EQ(h.midiBackend->sent().size(), 1); }},
    });
}

TEST(RemoteAPI, AMIDINoteTriggerSendsTheNoteItCarries)
{
    // The label is trimmed where the note is sent, "  Hit  " becoming "Hit", but returned as it
    // came when the MIDI output is off, as the last row shows. Without a label the reply has no
    // song title and the message begins with the note. A missing duration is refused; no default
    // takes its place.
    runCases({
        {.name = "not JSON",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = "",
            .status = 400,
            .expected = invalidJSON},
        {.name = "sent while disarmed",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = R"j({"note":38,"channel":10,"velocity":90,"durationMs":50,"label":"  Hit  "})j",
            .after = disarm,
            .expected = withStatuses(
                R"j("ok":true,"message":"MIDI note sent: Hit, D1 / 38 on channel 10.","songTitle":"Hit")j"),
            .check =
                [](RemoteAPIHarness& h) {
                    // The ASSERT guards front(), which must not be called on an empty list.
                    ASSERT_EQ(h.midiBackend->sent().size(), 1);
                    // A note-on message in hexadecimal: 90 plus the channel counted from zero, 10
                    // − 1 = 9, gives 99; note 38 is 26 and velocity 90 is 5A.
                    EXPECT_EQ(h.midiBackend->sent().front(), "99 26 5A");
                }},
        {.name = "as a message without a label",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"midi_note_trigger","note":38,"channel":10,"velocity":90,"durationMs":50})j",
            .expected = withStatuses(R"j("ok":true,"message":"MIDI note sent: D1 / 38 on channel 10.")j")},
        {.name = "no duration",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = R"j({"note":38,"channel":10,"velocity":90,"label":"Hit"})j",
            .status = 409,
            .expected = withStatuses(
                R"j("ok":false,"error":"INVALID_MIDI_DURATION","message":"Invalid MIDI duration.",)j"
                R"j("songTitle":"Hit")j")},
        {.name = "MIDI output off",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = R"j({"note":38,"channel":10,"velocity":90,"durationMs":50,"label":" Hit "})j",
            .before = [](RemoteAPIHarness& h) { outputs(h, true, false); },
            .status = 409,
            .expected = withStatuses(
                R"j("ok":false,"error":"MIDI_OUTPUT_DISABLED","message":"MIDI output is disabled.",)j"
                R"j("songTitle":" Hit ")j")},
    });
}

TEST(RemoteAPI, CuesNeedAnArmedBridgeAndInMIDIModeSendTheRequestsNote)
{
    const char* const note = R"j("midi":{"enabled":true,"note":60,"channel":1,"velocity":100})j";
    // In MIDI mode a cue must not reach Pro Tools, and "cue and play" sends the single note just
    // as a plain cue does, without a second message for the play.
    const auto proToolsUntouched = [](RemoteAPIHarness& h) {
        EXPECT_TRUE(h.client->calls().empty());
        EXPECT_EQ(h.midiBackend->sent().size(), 1);
    };
    const QByteArray sent
        = withStatuses(R"j("ok":true,"message":"Song MIDI sent: Verse, C3 / 60 on channel 1.",)j"
                       R"j("songTitle":"Verse")j");
    // In MIDI mode a request needs no memory location, but one that is given comes back in the
    // reply. The statuses differ by cause: a missing note is 409, while a switched-off MIDI output
    // is 400 here and 409 on the note route.
    runCases({
        {.name = "disarmed",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"memoryLocation":7,"songTitle":"Other"})j",
            .after = disarm,
            .status = 409,
            .expected
            = R"j({"ok":false,"error":"RURIRE_NOT_ARMED","message":"Doruri must be armed before cueing playback.",)j"
              R"j("memoryLocation":7,"songTitle":"Other","proToolsStatus":"Disconnected",)j"
              R"j("playbackStatus":"Unavailable from SDK"})j",
            .check = expectBlocked},
        {.name = "disarmed in MIDI mode, as a message",
            .method = "POST",
            .path = "/api/message",
            .body = QByteArray(R"j({"type":"song_selected","songTitle":"Verse",)j") + note + "}",
            .before = midiMode,
            .after = disarm,
            .status = 409,
            .expected
            = R"j({"ok":false,"error":"RURIRE_NOT_ARMED","message":"Doruri must be armed before cueing playback.",)j"
              R"j("songTitle":"Verse","proToolsStatus":"Disconnected","playbackStatus":"Unavailable from SDK"})j",
            .check = expectBlocked},
        {.name = "MIDI mode cue",
            .method = "POST",
            .path = "/api/cue",
            .body = QByteArray(R"j({"songTitle":"Verse",)j") + note + "}",
            .before = midiMode,
            .expected = sent,
            .check = proToolsUntouched},
        {.name = "MIDI mode cue and play",
            .method = "POST",
            .path = "/api/cue-and-play",
            .body = QByteArray(R"j({"songTitle":"Verse",)j") + note + "}",
            .before = midiMode,
            .expected = sent,
            .check = proToolsUntouched},
        {.name = "MIDI mode keeps the request's location",
            .method = "POST",
            .path = "/api/cue",
            .body = QByteArray(R"j({"memoryLocation":5,"songTitle":"Verse",)j") + note + "}",
            .before = midiMode,
            .expected
            = withStatuses(R"j("ok":true,"message":"Song MIDI sent: Verse, C3 / 60 on channel 1.",)j"
                           R"j("memoryLocation":5,"songTitle":"Verse")j")},
        {.name = "MIDI mode without a note",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"songTitle":"Verse"})j",
            .before = midiMode,
            .status = 409,
            .expected = withStatuses(
                R"j("ok":false,"error":"NO_MIDI_NOTE","message":"No MIDI trigger assigned for \"Verse.\"",)j"
                R"j("songTitle":"Verse")j")},
        {.name = "MIDI mode with the MIDI output off",
            .method = "POST",
            .path = "/api/cue-and-play",
            .body = QByteArray(R"j({"songTitle":"Verse",)j") + note + "}",
            .before =
                [](RemoteAPIHarness& h) {
                    midiMode(h);
                    outputs(h, true, false);
                },
            .status = 400,
            .expected = withStatuses(
                R"j("ok":false,"error":"MIDI_OUTPUT_DISABLED","message":"MIDI output is disabled.",)j"
                R"j("songTitle":"Verse")j"),
            .check = [](RemoteAPIHarness& h) { EXPECT_TRUE(h.client->calls().empty()); }},
    });
}

// Works on the function that turns a result into a response, so all codes can be tried without a
// bridge. A location not found is the one failure answered with 404; the others are 500.
TEST(RemoteAPI, AProToolsFailureAnswersWithTheResultsOwnStatuses)
{
    const struct
    {
        std::optional<ProToolsClientErrorCode> code;
        int status;
        const char* error;
    } cases[] = {
        {ProToolsClientErrorCode::proToolsNotRunning, 500, "PRO_TOOLS_NOT_RUNNING"},
        {ProToolsClientErrorCode::sdkConnectionFailed, 500, "SDK_CONNECTION_FAILED"},
        {ProToolsClientErrorCode::sdkRegistrationFailed, 500, "SDK_REGISTRATION_FAILED"},
        {ProToolsClientErrorCode::memoryLocationNotFound, 404, "MEMORY_LOCATION_NOT_FOUND"},
        {ProToolsClientErrorCode::commandFailed, 500, "COMMAND_FAILED"},
        {ProToolsClientErrorCode::invalidSDKResponse, 500, "INVALID_SDK_RESPONSE"},
        {std::nullopt, 500, "COMMAND_FAILED"},
    };
    for (const auto& c : cases) {
        // Two rows expect COMMAND_FAILED and so share this trace: a failure with that code and one
        // with none. The status and the reply are the same for both.
        SCOPED_TRACE(c.error);
        ProToolsClientResult result = CoordinatorHarness::failure("Title", "What happened.", c.code);
        // Set on every result, whatever its code, to show that the location is repeated in the
        // reply for each kind of failure and not just when it was not found.
        result.memoryLocation = 4;
        result.playbackStatus = QStringLiteral("Stopped");
        const HTTPReply reply = parseReply(RurireRoutes::proToolsFailureResponse(result).data);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json(),
            jsonObject(QByteArray(R"j({"ok":false,"error":")j") + c.error
                + R"j(","message":"What happened.","memoryLocation":4,"proToolsStatus":"Title",)j"
                  R"j("playbackStatus":"Stopped"})j"));
    }
}

// One failure a route answers: how the bridge is set up for it, and the status and code of its answer.
struct FailureCase
{
    const char* name;
    const char* method;
    const char* path;
    QByteArray body = {};
    bool token = true;
    std::function<void(RemoteAPIHarness&)> before = {};
    std::function<void(RemoteAPIHarness&)> after = {};
    // Unlike RouteCase there is no default here or for the error. A row that forgot them would
    // expect status 0 and fail instead of passing as a success.
    int status;
    const char* error;
};

std::function<void(RemoteAPIHarness&)> only(bool proTools, bool midi)
{
    // Captures by value, because the returned function is stored in the table and runs long after
    // the parameters are gone. It belongs in `before`, like outputs() itself.
    return [=](RemoteAPIHarness& h) { outputs(h, proTools, midi); };
}

// The Pro Tools output alone, with the client's `op` failing with `code`.
std::function<void(RemoteAPIHarness&)> proToolsFails(Op op, std::optional<ProToolsClientErrorCode> code)
{
    // Just this one operation fails; the client's other calls keep their usual results. For "cue
    // and play" a row has to name the stop, since that is the first call made.
    return [=](RemoteAPIHarness& h) {
        outputs(h, true, false);
        h.client->setResult(op, CoordinatorHarness::failure("Title", "It failed.", code));
    };
}

std::function<void(RemoteAPIHarness&)> midiOnlyWith(std::function<void(RemoteAPIHarness&)> setUp)
{
    // The switches are stored first and then `setUp` runs, still ahead of start(). A helper passed
    // here may write files and set up the fakes, but must not use state().
    return [=](RemoteAPIHarness& h) {
        outputs(h, false, true);
        setUp(h);
    };
}

void midiSendFails(RemoteAPIHarness& h)
{
    // The source still starts and the failure comes with the message itself. The fake backend
    // exists before the coordinator does, so the rows use this both in `before` and in `after`.
    h.midiBackend->sendFailure = QStringLiteral("boom");
}

// The commands file holds only this action's default command, changed by `edit`.
void storeCommand(
    RemoteAPIHarness& h, GlobalCommandAction action, const std::function<void(GlobalMidiCommand&)>& edit)
{
    // The action's number is its place in the list of default commands, so the two have to keep
    // the same order.
    GlobalMidiCommand command = GlobalMidiCommandStore::defaultCommands()[std::size_t(action)];
    edit(command);
    // The file holds a list, so even a single command is saved as a vector. It has to be there
    // before the coordinator is built.
    rurire::StoreFile(h.dataPath("global-midi-commands.json"))
        .saveJson(std::vector<GlobalMidiCommand>{command});
}

// A cached song "Intro" (id s1) whose stored note, 200, only a hand-edited file can hold.
void cacheUnsendableIntro(RemoteAPIHarness& h)
{
    CachedSongLibrary library;
    // A MIDI note goes up to 127. The library is written straight to the store file, past the
    // sync, so the route meets a stored value it cannot send.
    library.songs = {cachedSong("s1", "Intro", 3, noteTrigger(200))};
    library.syncedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // Must name the same file as the coordinator will open, hence the harness's own file name. The
    // song is on disk before the start, so no sync is needed afterwards.
    SongLibraryCacheStore(h.dataPath(h.songLibraryFileName), h.dataPath("latest-setlist.json"))
        .saveLibrary(library);
}

TEST(RemoteAPI, EveryFailureIsAnsweredWithItsRoutesStatus)
{
    const QByteArray intro = R"j({"songId":"s1"})j";
    const QByteArray uncached = R"j({"songId":"nope"})j";
    const QByteArray noteBody = R"j({"note":38,"channel":10,"velocity":90,"durationMs":50})j";
    // For the MIDI mode rows: the note travels in the request itself, so nothing has to be cached
    // first.
    const QByteArray cueNote
        = R"j({"songTitle":"Verse","midi":{"enabled":true,"note":60,"channel":1,"velocity":100}})j";
    // The same cause gets a different status on different routes. A location the session lacks is
    // 404 for a cue but 409 for a song trigger, and a note out of range or a failed send is 409 on
    // the trigger routes but 400 for a cue in MIDI mode. For a song that is not cached, the
    // trigger uses the note in the request, which is how its range and its "enabled" switch are
    // tested.
    const std::vector<FailureCase> cases = {
        {.name = "unknown route",
            .method = "GET",
            .path = "/api/nothing",
            .status = 404,
            .error = "NOT_FOUND"},
        {.name = "no token",
            .method = "POST",
            .path = "/api/arm",
            .token = false,
            .status = 401,
            .error = "UNAUTHORIZED"},
        {.name = "pair, not JSON",
            .method = "POST",
            .path = "/api/pair",
            .body = "{",
            .token = false,
            .status = 400,
            .error = "BAD_REQUEST"},
        {.name = "pair, wrong code",
            .method = "POST",
            .path = "/api/pair",
            .body = R"j({"pairingCode":"wrong"})j",
            .token = false,
            .status = 401,
            .error = "INVALID_PAIRING_CODE"},
        {.name = "message without a type",
            .method = "POST",
            .path = "/api/message",
            .body = "{}",
            .status = 400,
            .error = "BAD_REQUEST"},
        {.name = "message of an unknown type",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"nothing"})j",
            .status = 404,
            .error = "UNKNOWN_MESSAGE_TYPE"},

        {.name = "set list, not JSON",
            .method = "POST",
            .path = "/api/setlist-sync",
            .body = "[]",
            .status = 400,
            .error = "BAD_REQUEST"},
        {.name = "set list without songs",
            .method = "POST",
            .path = "/api/setlist-sync",
            .body = "{}",
            .status = 400,
            .error = "MISSING_SONGS"},
        {.name = "set list not saved",
            .method = "POST",
            .path = "/api/setlist-sync",
            .body = R"j({"songs":[{"songId":"s1","title":"Intro"}]})j",
            .before = blockLibraryFile,
            .status = 400,
            .error = "SETLIST_SYNC_FAILED"},
        {.name = "library without songs",
            .method = "POST",
            .path = "/api/song-library-sync",
            .body = R"j({"songs":[]})j",
            .status = 400,
            .error = "MISSING_LIBRARY_ITEMS"},
        {.name = "library not saved",
            .method = "POST",
            .path = "/api/song-library-sync",
            .body = R"j({"songs":[{"songId":"s1","title":"Intro"}]})j",
            .before = blockLibraryFile,
            .status = 400,
            .error = "SONG_LIBRARY_SYNC_FAILED"},

        {.name = "song trigger, not JSON",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = "{",
            .status = 400,
            .error = "BAD_REQUEST"},
        {.name = "song trigger, disarmed",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = intro,
            .after = disarm,
            .status = 409,
            .error = "RURIRE_NOT_ARMED"},
        {.name = "song trigger without a song id",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = R"j({"songTitle":"Intro"})j",
            .status = 409,
            .error = "MISSING_SONG_ID"},
        {.name = "song trigger, no outputs",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = intro,
            .before = only(false, false),
            .status = 409,
            .error = "NO_OUTPUTS_ENABLED"},
        {.name = "song trigger, uncached on both outputs",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = uncached,
            .status = 409,
            .error = "NO_MEMORY_LOCATION"},
        {.name = "song trigger, uncached on MIDI",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = uncached,
            .before = only(false, true),
            .status = 404,
            .error = "SONG_NOT_FOUND"},
        {.name = "song trigger, a location the session lacks",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = intro,
            .before = proToolsFails(Op::cue, ProToolsClientErrorCode::memoryLocationNotFound),
            .after = cacheIntro,
            .status = 409,
            .error = "MEMORY_LOCATION_NOT_FOUND"},
        {.name = "song trigger, Pro Tools not running",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = intro,
            .before = proToolsFails(Op::cue, ProToolsClientErrorCode::proToolsNotRunning),
            .after = cacheIntro,
            .status = 409,
            .error = "PRO_TOOLS_NOT_RUNNING"},
        {.name = "song trigger, Pro Tools fails without a code",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = intro,
            .before = proToolsFails(Op::cue, std::nullopt),
            .after = cacheIntro,
            .status = 409,
            .error = "SONG_TRIGGER_FAILED"},
        {.name = "song trigger, the request's note out of range",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = R"j({"songId":"nope","midi":{"enabled":true,"note":200,"channel":1,"velocity":100}})j",
            .before = only(false, true),
            .status = 409,
            .error = "INVALID_MIDI_NOTE"},
        {.name = "song trigger, the request's note switched off",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = R"j({"songId":"nope","midi":{"enabled":false,"note":60,"channel":1,"velocity":100}})j",
            .before = only(false, true),
            .status = 409,
            .error = "NO_MIDI_NOTE"},
        {.name = "song trigger, a stored note MIDI cannot carry",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = intro,
            .before = midiOnlyWith(cacheUnsendableIntro),
            .status = 409,
            .error = "INVALID_MIDI_TRIGGER"},
        {.name = "song trigger, the MIDI send fails",
            .method = "POST",
            .path = "/api/song-trigger",
            .body = intro,
            .before = midiOnlyWith(midiSendFails),
            .after = cacheIntro,
            .status = 409,
            .error = "MIDI_SEND_FAILED"},

        {.name = "transport, not JSON",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = "[1]",
            .status = 400,
            .error = "BAD_REQUEST"},
        {.name = "transport, an unknown action",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"rewind"})j",
            .status = 409,
            .error = "UNKNOWN_TRANSPORT_ACTION"},
        {.name = "transport, no outputs",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"stop"})j",
            .before = only(false, false),
            .status = 409,
            .error = "NO_OUTPUTS_ENABLED"},
        {.name = "transport, an action Pro Tools lacks",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"next"})j",
            .before = only(true, false),
            .status = 409,
            .error = "UNSUPPORTED_PROTOOLS_TRANSPORT_ACTION"},
        {.name = "transport, Pro Tools not running",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"stop"})j",
            .before = proToolsFails(Op::stop, ProToolsClientErrorCode::proToolsNotRunning),
            .status = 409,
            .error = "PRO_TOOLS_NOT_RUNNING"},
        {.name = "transport, Pro Tools answers a location not found",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"stop"})j",
            .before = proToolsFails(Op::stop, ProToolsClientErrorCode::memoryLocationNotFound),
            .status = 409,
            .error = "MEMORY_LOCATION_NOT_FOUND"},
        {.name = "transport, Pro Tools fails without a code",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"play"})j",
            .before = proToolsFails(Op::play, std::nullopt),
            .status = 409,
            .error = "TRANSPORT_TRIGGER_FAILED"},
        {.name = "transport, a disabled command",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"play"})j",
            .before = midiOnlyWith([](RemoteAPIHarness& h) {
                // The stored command is valid apart from being switched off, so the refusal cannot
                // come from its note or channel.
                storeCommand(h, GlobalCommandAction::play, [](GlobalMidiCommand& c) { c.enabled = false; });
            }),
            .status = 409,
            .error = "GLOBAL_COMMAND_DISABLED"},
        {.name = "transport, an impossible command",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"stop"})j",
            .before = midiOnlyWith([](RemoteAPIHarness& h) {
                // 200 lies beyond MIDI's highest note, 127. The command stays enabled, so it gets
                // as far as the check of its values.
                storeCommand(h, GlobalCommandAction::stop, [](GlobalMidiCommand& c) { c.note = 200; });
            }),
            .status = 409,
            .error = "INVALID_GLOBAL_MIDI_COMMAND"},
        {.name = "transport, the MIDI send fails",
            .method = "POST",
            .path = "/api/transport-trigger",
            .body = R"j({"action":"next"})j",
            .before = midiOnlyWith(midiSendFails),
            .status = 409,
            .error = "GLOBAL_MIDI_SEND_FAILED"},

        {.name = "MIDI note, not JSON",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = "",
            .status = 400,
            .error = "BAD_REQUEST"},
        {.name = "MIDI note, MIDI output off",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = noteBody,
            .before = only(true, false),
            .status = 409,
            .error = "MIDI_OUTPUT_DISABLED"},
        {.name = "MIDI note, note out of range",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = R"j({"note":128,"channel":10,"velocity":90,"durationMs":50})j",
            .status = 409,
            .error = "INVALID_MIDI_NOTE"},
        {.name = "MIDI note, channel out of range",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = R"j({"note":38,"channel":0,"velocity":90,"durationMs":50})j",
            .status = 409,
            .error = "INVALID_MIDI_CHANNEL"},
        {.name = "MIDI note, velocity out of range",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = R"j({"note":38,"channel":10,"velocity":128,"durationMs":50})j",
            .status = 409,
            .error = "INVALID_MIDI_VELOCITY"},
        {.name = "MIDI note, no duration",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = R"j({"note":38,"channel":10,"velocity":90})j",
            .status = 409,
            .error = "INVALID_MIDI_DURATION"},
        {.name = "MIDI note, the send fails",
            .method = "POST",
            .path = "/api/midi-note-trigger",
            .body = noteBody,
            .after = midiSendFails,
            .status = 409,
            .error = "MIDI_SEND_FAILED"},

        {.name = "memory locations, Pro Tools output off",
            .method = "GET",
            .path = "/api/memory-locations",
            .before = only(false, true),
            .status = 500,
            .error = "COMMAND_FAILED"},
        {.name = "memory locations, Pro Tools not running",
            .method = "GET",
            .path = "/api/memory-locations",
            .before = proToolsFails(Op::listMemoryLocations, ProToolsClientErrorCode::proToolsNotRunning),
            .status = 500,
            .error = "PRO_TOOLS_NOT_RUNNING"},
        {.name = "cue, not JSON",
            .method = "POST",
            .path = "/api/cue",
            .body = "{",
            .status = 400,
            .error = "BAD_REQUEST"},
        {.name = "cue, disarmed",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"memoryLocation":3})j",
            .after = disarm,
            .status = 409,
            .error = "RURIRE_NOT_ARMED"},
        {.name = "cue without a location",
            .method = "POST",
            .path = "/api/cue",
            .body = "{}",
            .status = 400,
            .error = "BAD_REQUEST"},
        {.name = "cue, a location the session lacks",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"memoryLocation":9})j",
            .before = proToolsFails(Op::cue, ProToolsClientErrorCode::memoryLocationNotFound),
            .status = 404,
            .error = "MEMORY_LOCATION_NOT_FOUND"},
        {.name = "cue, the connection fails",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"memoryLocation":9})j",
            .before = proToolsFails(Op::cue, ProToolsClientErrorCode::sdkConnectionFailed),
            .status = 500,
            .error = "SDK_CONNECTION_FAILED"},
        {.name = "cue and play, registration fails",
            .method = "POST",
            .path = "/api/cue-and-play",
            .body = R"j({"memoryLocation":9})j",
            .before = proToolsFails(Op::stop, ProToolsClientErrorCode::sdkRegistrationFailed),
            .status = 500,
            .error = "SDK_REGISTRATION_FAILED"},
        {.name = "song selected, an unreadable reply",
            .method = "POST",
            .path = "/api/message",
            .body = R"j({"type":"song_selected","memoryLocation":9})j",
            .before = proToolsFails(Op::cue, ProToolsClientErrorCode::invalidSDKResponse),
            .status = 500,
            .error = "INVALID_SDK_RESPONSE"},
        {.name = "stop, the command fails",
            .method = "POST",
            .path = "/api/stop",
            .before = proToolsFails(Op::stop, ProToolsClientErrorCode::commandFailed),
            .status = 500,
            .error = "COMMAND_FAILED"},
        {.name = "stop fails without a code",
            .method = "POST",
            .path = "/api/stop",
            .before = proToolsFails(Op::stop, std::nullopt),
            .status = 500,
            .error = "COMMAND_FAILED"},

        {.name = "MIDI mode cue, disarmed",
            .method = "POST",
            .path = "/api/cue",
            .body = cueNote,
            .before = midiMode,
            .after = disarm,
            .status = 409,
            .error = "RURIRE_NOT_ARMED"},
        {.name = "MIDI mode cue, MIDI output off",
            .method = "POST",
            .path = "/api/cue",
            .body = cueNote,
            .before =
                [](RemoteAPIHarness& h) {
                    // Both are stored settings and independent of each other: the mode chooses
                    // where cues go, the switch says whether that output may send.
                    midiMode(h);
                    outputs(h, true, false);
                },
            .status = 400,
            .error = "MIDI_OUTPUT_DISABLED"},
        {.name = "MIDI mode cue without a note",
            .method = "POST",
            .path = "/api/cue",
            .body = R"j({"songTitle":"Verse"})j",
            .before = midiMode,
            .status = 409,
            .error = "NO_MIDI_NOTE"},
        {.name = "MIDI mode cue, note out of range",
            .method = "POST",
            .path = "/api/cue-and-play",
            .body = R"j({"midi":{"enabled":true,"note":200,"channel":1,"velocity":100}})j",
            .before = midiMode,
            .status = 400,
            .error = "INVALID_MIDI_NOTE"},
        {.name = "MIDI mode cue, the send fails",
            .method = "POST",
            .path = "/api/cue",
            .body = cueNote,
            .before = midiMode,
            .after = midiSendFails,
            .status = 400,
            .error = "MIDI_SEND_FAILED"},
    };
    // The same steps as runCases, but comparing just the status and the error code. The wording of
    // the replies is left to the tests of the single routes, so a changed message does not have to
    // be corrected here as well.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteAPIHarness h;
        if (c.before)
            c.before(h);
        ASSERT_TRUE(h.start());
        if (c.after)
            c.after(h);
        // `token` decides between the phone's own token and no header at all; this table has no
        // rows with a malformed one.
        const HTTPReply reply
            = h.send(c.method, c.path, c.body, c.token ? std::optional(h.bearer()) : std::nullopt);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json().value(QStringLiteral("error")).toString(), c.error)
            << reply.body.toStdString();
        h.state().serverHost().stopHTTPServer();
    }
}

} // namespace

namespace {

// A request waiting its turn may lose its phone in the meantime, and Pro Tools should not jump or
// play for someone who is no longer there. The request is marked as abandoned before it is routed,
// and the client must then receive no call at all.
TEST(RemoteAPI, NoRouteStartsAProToolsJobForAPhoneThatHasGone)
{
    struct GoneCase
    {
        const char* name;
        const char* method;
        const char* path;
        QByteArray body;
        int status;
    };
    // The song trigger names a song that is not cached and brings its own location. That location
    // is used, so the request gets as far as the Pro Tools job instead of failing with
    // NO_MEMORY_LOCATION. The trigger routes answer 409 and the others 500, as with other Pro
    // Tools failures.
    const std::vector<GoneCase> cases = {
        {"cue", "POST", "/api/cue", R"j({"memoryLocation":3})j", 500},
        {"cue and play", "POST", "/api/cue-and-play", R"j({"memoryLocation":3})j", 500},
        {"stop", "POST", "/api/stop", {}, 500},
        {"memory locations", "GET", "/api/memory-locations", {}, 500},
        {"song selected", "POST", "/api/message", R"j({"type":"song_selected","memoryLocation":3})j", 500},
        {"song trigger", "POST", "/api/song-trigger", R"j({"songId":"s1","memoryLocation":3})j", 409},
        {"transport trigger", "POST", "/api/transport-trigger", R"j({"action":"play"})j", 409},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain harness without a server: the jobs wait in its executor, and the state of the
        // peer can be set by hand where a real socket would have to be closed at the right moment.
        CoordinatorHarness h;
        // With MIDI off, a trigger's outcome is that of Pro Tools alone. Otherwise a note sent
        // successfully could hide it.
        h.storeSwitches(true, false);
        h.build();
        // On a disarmed bridge the cues would be refused with RURIRE_NOT_ARMED, and the check for
        // a departed phone would not be reached.
        h.state().setIsArmed(true);
        h.state().pairing().enablePairing();
        const QString token
            = h.state()
                  .pairing()
                  .pairDevice(QStringLiteral("127.0.0.1"), h.state().pairing().pairingCode(), std::nullopt,
                      QStringLiteral("phone-1"), std::nullopt, QStringLiteral("Phone"))
                  .value()
                  .token;
        HTTPRequest request;
        request.method = QString::fromLatin1(c.method);
        request.path = QString::fromLatin1(c.path);
        // The request is built by hand, without the server's parsing, so the header name is
        // entered in lower case, the form in which the routes find it.
        request.headers[QStringLiteral("authorization")] = QStringLiteral("Bearer ") + token;
        request.body = c.body;
        // Has to come before route(), so that the phone counts as gone from the moment the job
        // could first be queued.
        request.watch.markPeerGone();
        // An empty optional tells a missing reply from a wrong one. Even a phone that has gone
        // must get its answer, so that the request is brought to an end.
        std::optional<HTTPReply> reply;
        RurireRoutes::route(
            h.state(), request, QStringLiteral("127.0.0.1:50000"),
            [&reply](const HTTPResponse& response) { reply = parseReply(response.data); }, [] {});
        // Runs whatever the route queued. Without it an empty list of calls would prove nothing,
        // as a job might simply not have had its turn yet.
        h.executor->runAll();
        EXPECT_TRUE(h.client->calls().empty());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->json().value("error").toString(), "SDK_CONNECTION_FAILED")
            << reply->body.toStdString();
    }
}

} // namespace
