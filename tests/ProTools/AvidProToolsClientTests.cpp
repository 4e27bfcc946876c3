// The seven operations of the scripting client against the fake service.

#include "ProTools/AvidProToolsClientError.h"
#include "ProTools/PtslNames.h"
#include "ScriptingFixture.h"
#include "support/LoopbackPorts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Fixture for the client tests: the fake service and the log come from ScriptingTest, the client
// under test is built on demand. A test that wants another configuration puts its own client into
// m_client before the first call of client(); one that wants an unregistered client resets
// m_client.
class AvidProToolsClientTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        // These four values are the ones that success() and, through it, failure() write into an
        // expected result: session Show, its path, playback Stopped. Changing one here means
        // changing it there too, and the listing tests that rely on the three locations.
        fake.setSessionName("Show");
        fake.setSessionPath("/S/Show.ptx");
        fake.setTransportState(PTSLTransportState::stopped);
        fake.setMemoryLocations({{1, "Intro"}, {2, "Verse"}, {3, "Outro"}});
    }

    // Builds the client at first use, so it takes the port that the fake has at that moment. After
    // m_client.reset() the next call returns a new client, which has to register again and
    // remembers no session.
    AvidProToolsClient& client()
    {
        if (!m_client)
            m_client = std::make_unique<AvidProToolsClient>(testConfiguration(fake.port()), log.sink());
        return *m_client;
    }

    // Registers and forgets what that logged and sent.
    void registered()
    {
        // A refresh is used because it registers when needed and reads name, path and transport.
        // The client therefore already remembers Show and Stopped when a test starts its own
        // operation. ASSERT_TRUE needs a void function and on failure returns from this helper
        // alone, not from the calling test.
        ASSERT_TRUE(client().refreshStatus().ok);
        log.clear();
        fake.clearReceived();
    }

    // Expected result of an operation that worked on the session of SetUp. The error code, the
    // cued location and the location list keep their default values; a test that expects others
    // sets them afterwards. Results are compared as a whole, so a field that is forgotten here
    // shows up as a failure.
    static ProToolsClientResult success(const char* status, ProToolsStatusKind kind, const QString& message,
        std::optional<QString> lastCommand)
    {
        ProToolsClientResult result;
        result.ok = true;
        result.status = status;
        result.statusKind = kind;
        result.message = message;
        result.sessionName = "Show";
        result.sessionPath = "/S/Show.ptx";
        result.playbackStatus = "Stopped";
        result.lastCommand = std::move(lastCommand);
        return result;
    }

    // Starts from success() because a failed operation still reports the session name, path and
    // playback that were last read. Tests in which nothing was read, or something else was,
    // overwrite those three fields.
    static ProToolsClientResult failure(const char* status, ProToolsStatusKind kind, const QString& message,
        const char* lastCommand, ProToolsClientErrorCode code)
    {
        ProToolsClientResult result = success(status, kind, message, lastCommand);
        result.ok = false;
        result.errorCode = code;
        return result;
    }

    // The log of one registration, in order. The reply's body is expected as <withheld>, since it
    // is the reply that carries the session id; the request's body is logged in full.
    std::vector<QString> registrationLines() const
    {
        std::vector<QString> lines
            = {"Creating insecure local gRPC channel.", "Command sent: CId_RegisterConnection.",
                R"(Request body: {"company_name":"Tavi","application_name":"Tavi Rera Doruri"})"};
        append(lines, summaryLines("CId_RegisterConnection", "<withheld>"));
        lines.push_back("Registration/auth success.");
        return lines;
    }

    // The log of one read whose request has an empty body: the command, "{}", the reply with
    // `body`, then `last`, the line in which the client says what it understood.
    static std::vector<QString> readLines(const char* command, const QString& body, const QString& last)
    {
        std::vector<QString> lines
            = {QStringLiteral("Command sent: %1.").arg(QLatin1String(command)), "Request body: {}"};
        append(lines, summaryLines(command, body));
        lines.push_back(last);
        return lines;
    }

    static void append(std::vector<QString>& lines, const std::vector<QString>& more)
    {
        lines.insert(lines.end(), more.begin(), more.end());
    }

    // Null until client() is first called or a test assigns its own client.
    std::unique_ptr<AvidProToolsClient> m_client;
};

// A first connect on a fresh client, with its result, its complete log and the commands sent. The
// other tests lean on this order: register, name, path, transport.
TEST_F(AvidProToolsClientTest, ConnectRegistersAndReadsTheSession)
{
    EXPECT_EQ(client().connect(),
        success("Pro Tools Connected", ProToolsStatusKind::connected,
            "Pro Tools SDK connected and registered. Current session: Show.", "Connect"));

    // The expected log is put together in the order of the exchange and compared as a whole below,
    // so an extra, missing or swapped line fails the test.
    std::vector<QString> expected
        = {QStringLiteral("Connecting to Pro Tools SDK at 127.0.0.1:%1.").arg(fake.port())};
    append(expected, registrationLines());
    append(expected, readLines("CId_GetSessionName", R"({"session_name":"Show"})", "Current session: Show."));
    append(expected,
        readLines("CId_GetSessionPath", R"({"session_path":{"path":"/S/Show.ptx"}})",
            "Current session path: /S/Show.ptx."));
    append(expected,
        readLines("CId_GetTransportState", R"({"current_setting":2})",
            "Response summary: transport state TState_TransportStopped."));
    EXPECT_EQ(log.lines(), expected);

    // The numbers follow the log above: 70 registers, 42 reads the session name, 43 the path, 59
    // the transport state.
    EXPECT_EQ(fake.commands(), (std::vector<qint32>{70, 42, 43, 59}));
    for (const FakeRequest& request : fake.received()) {
        // Registration is the exception because its body names the company and the application;
        // the three reads send an empty object.
        if (request.command != PTSLCommandID::registerConnection) {
            EXPECT_EQ(request.body, "{}");
        }
    }
}

TEST_F(AvidProToolsClientTest, HealthAndRefreshReadTheSameWithTheirOwnTexts)
{
    // Playing differs from the Stopped that success() fills in, so the playback must come from the
    // read and both expected results have to be adjusted.
    fake.setTransportState(PTSLTransportState::playing);
    ProToolsClientResult health = success("Session Detected", ProToolsStatusKind::connected,
        QStringLiteral("Health check passed. SDK endpoint 127.0.0.1:%1, session Show.").arg(fake.port()),
        "Health");
    health.playbackStatus = "Playing";
    EXPECT_EQ(client().getHealth(), health);
    // Only the first line is compared: this client is new, so the lines of a registration follow
    // it.
    EXPECT_EQ(log.lines().at(0), "Health check: verifying Pro Tools SDK connection.");

    log.clear();
    // A refresh reports no last command, unlike connect and health, hence std::nullopt.
    ProToolsClientResult refreshed = success("Session Detected", ProToolsStatusKind::connected,
        "Pro Tools session status refreshed.", std::nullopt);
    refreshed.playbackStatus = "Playing";
    EXPECT_EQ(client().refreshStatus(), refreshed);
    EXPECT_EQ(log.lines(), std::vector<QString>{}); // quiet once registered

    // A fault injected without a count hits one matching call. A refresh that is silent on success
    // still logs a failure, in two lines: the service's error as received, then the client's own
    // ERROR line.
    fake.inject(PTSLCommandID::getSessionName,
        FakeFault::errorJson(R"({"errors":[{"command_error_message":"Busy"}]})"));
    const ProToolsClientResult failed = client().refreshStatus();
    EXPECT_EQ(failed.errorCode, ProToolsClientErrorCode::commandFailed);
    EXPECT_EQ(log.lines(),
        (std::vector<QString>{R"(Response error JSON: {"errors":[{"command_error_message":"Busy"}]})",
            "ERROR COMMAND_FAILED: Busy"}));
}

// Pro Tools without a session: the service may give an empty name, or refuse the name with its error for
// no open session, and the path and the transport as well, as the real service does. Any of them reads as
// no session; a listing, a cue and the transport commands then fail as the service says.
TEST_F(AvidProToolsClientTest, NoOpenSessionWhetherTheNameIsEmptyOrRefused)
{
    // The error type in this reply is what marks it as "no open session"; the message beside it is
    // free text. It is injected by the third way below.
    const QString noSession = QStringLiteral(
        R"({"errors":[{"command_error_type":"PT_NoOpenedSession","command_error_message":"None open"}]})");
    // One way of having no session, with the fields in which the results differ. A path of
    // std::nullopt means that the read was refused, which is not the same as an empty path.
    struct Way
    {
        const char* how;
        std::function<void()> closeSession;
        std::optional<QString> path;
        QString playback;
        QString sessionLine; // what connect and health log for the name read
    };
    // The third way shows that a late refusal undoes earlier reads: the name was read and logged
    // as Show, then the transport is refused, and the result has no name and no path. With the
    // empty name, by contrast, the path read still succeeds and is kept. The count of -1 keeps
    // that fault in force until clearFaults().
    const Way ways[] = {
        {.how = "an empty name",
            .closeSession = [&] { fake.setSessionName(""); },
            .path = "/S/Show.ptx",
            .playback = "Stopped",
            .sessionLine = "Current session: ."},
        {.how = "the name and path refused",
            .closeSession = [&] { fake.setSessionOpen(false); },
            .path = std::nullopt,
            .playback = "Stopped",
            .sessionLine = "Current session: ."},
        {.how = "the session closed after the name was read",
            .closeSession
            = [&] { fake.inject(PTSLCommandID::getTransportState, FakeFault::errorJson(noSession), -1); },
            .path = std::nullopt,
            .playback = "Unavailable from SDK",
            .sessionLine = "Current session: Show."},
        {.how = "every command refused",
            .closeSession
            = [&] { fake.setSessionOpen(false, FakeScriptingServer::WithoutSession::everyCommandRefused); },
            .path = std::nullopt,
            .playback = "Unavailable from SDK",
            .sessionLine = "Current session: ."},
    };
    const QString health
        = QStringLiteral("Health check passed. SDK endpoint 127.0.0.1:%1, session .").arg(fake.port());
    // `run` is a function so that the operation starts inside the loop, after the session has been
    // closed.
    struct Operation
    {
        std::function<ProToolsClientResult()> run;
        QString message;
        std::optional<QString> lastCommand;
    };
    const Operation operations[] = {
        {.run = [&] { return client().connect(); },
            .message = "Pro Tools SDK connected and registered. Current session: .",
            .lastCommand = "Connect"},
        {.run = [&] { return client().getHealth(); }, .message = health, .lastCommand = "Health"},
        {.run = [&] { return client().refreshStatus(); },
            .message = "Pro Tools session status refreshed.",
            .lastCommand = std::nullopt},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.how);
        // Each way starts from an open session called Show and a new client. Without these four
        // lines the emptied name, the closed session or the lasting fault of one way would leak
        // into the next, and the client would remember earlier reads.
        m_client.reset();
        fake.clearFaults();
        fake.setSessionName("Show");
        fake.setSessionOpen(true);
        way.closeSession();
        for (const Operation& operation : operations) {
            log.clear();
            // The operation itself succeeds: `ok` stays true while the status kind is `failed`,
            // because the connection works and just the session is absent.
            ProToolsClientResult expected = success(
                "No Session Open", ProToolsStatusKind::failed, operation.message, operation.lastCommand);
            expected.sessionName = "Unavailable from SDK";
            expected.sessionPath = way.path;
            expected.playbackStatus = way.playback;
            EXPECT_EQ(operation.run(), expected);
            // The refresh is left out: it runs third, on a client that is already registered, and
            // then logs nothing.
            if (operation.lastCommand) {
                EXPECT_TRUE(log.contains(way.sessionLine));
            }
        }
    }

    // Still without a session, as the real service answers: the listing, the cue and the transport fail
    // with the service's error.
    for (const auto& operation : std::vector<std::function<ProToolsClientResult()>>{
             [&] { return client().listMemoryLocations(); }, [&] { return client().cue(1); },
             [&] { return client().play(); }, [&] { return client().stop(); }}) {
        // The last way of the table is still in force here, the one that refuses every command,
        // and the client is the one registered during it.
        const ProToolsClientResult result = operation();
        EXPECT_EQ(result.errorCode, ProToolsClientErrorCode::commandFailed);
        EXPECT_EQ(result.status, "Command Failed");
        EXPECT_EQ(result.message, FakeScriptingServer::noOpenedSessionMessage());
        EXPECT_EQ(result.sessionName, "Unavailable from SDK");
    }
    // Nothing in this test clears the received requests, so these counts cover all of it. The cue
    // stops at the refused listing and play and stop at the refused transport read, before a
    // select or a toggle could go out.
    EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 0);
    EXPECT_EQ(fake.count(PTSLCommandID::togglePlayState), 0);
}

TEST_F(AvidProToolsClientTest, SessionReadsWithoutAPath)
{
    // A reply without a path is an empty path; a failed read is none, and fails nothing.
    fake.setSessionPath(std::nullopt);
    // The result tells the two cases apart, "" for a reply without a path and std::nullopt for a
    // failed read, although the log line calls the first one unavailable as well.
    ProToolsClientResult result = client().connect();
    EXPECT_EQ(result.sessionPath, "");
    EXPECT_TRUE(log.contains("Current session path: unavailable from SDK."));

    // Task status 4 is the one that reads as TStatus_Failed in a message. On the name's read it
    // would fail the whole connect; on the path it is tolerated.
    fake.inject(PTSLCommandID::getSessionPath, FakeFault::taskStatus(4));
    log.clear();
    result = client().connect();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.sessionPath, std::nullopt);
    // A tolerated failure must not look like an error in the log either, so no line may start with
    // ERROR.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.startsWith("ERROR")) << line.toStdString();

    // The same tolerance holds when the gRPC call itself fails instead of the task.
    fake.inject(PTSLCommandID::getSessionPath, FakeFault::grpcStatus(13, "gone"));
    EXPECT_TRUE(client().refreshStatus().ok);
}

TEST_F(AvidProToolsClientTest, AFailureCarriesWhatWasLastReadAndLogsOneErrorLine)
{
    // Playing is read by the first connect. The second one fails at the name, before it reaches
    // the transport, so the Playing in its result can come from nowhere but the earlier read.
    fake.setTransportState(PTSLTransportState::playing);
    ASSERT_TRUE(client().connect().ok);
    log.clear();
    fake.inject(PTSLCommandID::getSessionName, FakeFault::taskStatus(4));

    // The last command is "Pro Tools Command", not "Connect": a command that the service answers
    // with a failure is reported under this general name, whichever operation sent it.
    ProToolsClientResult expected = failure("Command Failed", ProToolsStatusKind::failed,
        "CId_GetSessionName failed with status TStatus_Failed.", "Pro Tools Command",
        ProToolsClientErrorCode::commandFailed);
    expected.playbackStatus = "Playing";
    EXPECT_EQ(client().connect(), expected);
    EXPECT_EQ(
        log.lines().back(), "ERROR COMMAND_FAILED: CId_GetSessionName failed with status TStatus_Failed.");

    // `true` is neither a state's number nor its name, so the reply is valid JSON that cannot be
    // understood. That is reported as an invalid response, not as an unknown transport state.
    fake.inject(PTSLCommandID::getTransportState, FakeFault::body(R"({"current_setting":true})"));
    const ProToolsClientResult unreadable = client().connect();
    EXPECT_EQ(unreadable.status, "Invalid SDK Response");
    EXPECT_EQ(unreadable.lastCommand, "Pro Tools Command");
    // Only the start is compared, as the rest is the detail of what could not be parsed.
    EXPECT_TRUE(unreadable.message.startsWith("Could not parse CId_GetTransportState response body: "));
}

TEST_F(AvidProToolsClientTest, EachKindOfFailureHasItsTitleAndLastCommand)
{
    // The message, or its start where the wording is the platform's. Only the hanging service runs with a
    // short time limit: the others answer, however slowly an instrumented build on a busy machine runs.
    struct Case
    {
        FakeFault fault; // on the session name's read
        ProToolsClientErrorCode code;
        const char* status;
        const char* lastCommand;
        QString message;
    };
    // The table falls into two groups. Where the call did not get through (hang, gRPC status 13 or
    // 14), the last command is "Connect"; where the service answered, with a failed task or an
    // unreadable body, it is "Pro Tools Command". The message for status 14 stops before the port,
    // which is not fixed.
    const Case cases[] = {
        {.fault = FakeFault::hang(),
            .code = ProToolsClientErrorCode::sdkConnectionFailed,
            .status = "SDK Connection Failed",
            .lastCommand = "Connect",
            .message = PtslErrors::timeoutMessage()},
        {.fault = FakeFault::grpcStatus(13, "boom"),
            .code = ProToolsClientErrorCode::sdkConnectionFailed,
            .status = "SDK Connection Failed",
            .lastCommand = "Connect",
            .message = "gRPC internal error (13): boom."},
        {.fault = FakeFault::grpcStatus(14),
            .code = ProToolsClientErrorCode::proToolsNotRunning,
            .status = "Pro Tools Not Running",
            .lastCommand = "Connect",
            .message = "Pro Tools SDK is not accepting connections at 127.0.0.1:"},
        {.fault = FakeFault::taskStatus(4),
            .code = ProToolsClientErrorCode::commandFailed,
            .status = "Command Failed",
            .lastCommand = "Pro Tools Command",
            .message = "CId_GetSessionName failed with status TStatus_Failed."},
        {.fault = FakeFault::taskStatus(5),
            .code = ProToolsClientErrorCode::commandFailed,
            .status = "Command Failed",
            .lastCommand = "Pro Tools Command",
            .message = "CId_GetSessionName failed with status TStatus_WaitingForUserInput."},
        {.fault = FakeFault::taskStatus(6),
            .code = ProToolsClientErrorCode::commandFailed,
            .status = "Command Failed",
            .lastCommand = "Pro Tools Command",
            .message = "CId_GetSessionName failed with status TStatus_CompletedWithBadResponse."},
        {.fault = FakeFault::taskStatus(7),
            .code = ProToolsClientErrorCode::commandFailed,
            .status = "Command Failed",
            .lastCommand = "Pro Tools Command",
            .message = "CId_GetSessionName failed with status TStatus_FailedWithBadErrorResponse."},
        {.fault = FakeFault::forgetSessions(),
            .code = ProToolsClientErrorCode::commandFailed,
            .status = "Command Failed",
            .lastCommand = "Pro Tools Command",
            .message = FakeScriptingServer::unknownSessionMessage()},
        {.fault = FakeFault::body("{"),
            .code = ProToolsClientErrorCode::invalidSDKResponse,
            .status = "Invalid SDK Response",
            .lastCommand = "Pro Tools Command",
            .message = "Could not parse CId_GetSessionName response body: "},
    };
    for (const Case& c : cases) {
        AvidProToolsClient::Configuration configuration = testConfiguration(fake.port());
        // The hanging case is recognised by its expected message. The limit applies to the whole
        // client, so the registration below has to be answered within 300 ms as well.
        if (c.message == PtslErrors::timeoutMessage())
            configuration.commandTimeout = 300ms;
        // The client is assigned before registered() runs, because client() would otherwise build
        // one with the normal time limit.
        m_client = std::make_unique<AvidProToolsClient>(configuration, log.sink());
        registered();
        // The fault comes after the registration: registered() reads the session name too and
        // would use it up.
        fake.inject(PTSLCommandID::getSessionName, c.fault);
        const ProToolsClientResult result = client().getHealth();
        EXPECT_FALSE(result.ok) << c.status;
        EXPECT_EQ(result.errorCode, c.code) << c.status;
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.message.startsWith(c.message)) << result.message.toStdString();
        EXPECT_EQ(result.lastCommand, c.lastCommand) << c.status;
        // The log line is derived from the result, such as "ERROR COMMAND_FAILED:
        // CId_GetSessionName failed with status TStatus_Failed.", so log and result cannot drift
        // apart.
        EXPECT_EQ(log.lines().back(), "ERROR " + rurire::rawValueOf(c.code) + ": " + result.message);
        EXPECT_TRUE(result.memoryLocations.empty());
        EXPECT_EQ(result.memoryLocation, std::nullopt);
    }
}

// The service has more states than playing and stopped; each keeps its name, and the playback is unavailable.
TEST_F(AvidProToolsClientTest, TransportStatesOutsideTheTableKeepTheirNamesAndAreUnavailable)
{
    // The setters are functions so that each state is set right before its own connect. A number
    // without a name is printed as UNKNOWN(7), while a name that is not known falls back to
    // TState_Unknown. That last case replaces a single reply and leaves the fake's own state
    // alone.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { fake.setOtherTransportState("TState_TransportRecording"); }, "TState_TransportRecording"},
        {[&] { fake.setOtherTransportState("TState_TransportIsCued"); }, "TState_TransportIsCued"},
        {[&] { fake.setOtherTransportState("TState_TransportIsStopping"); }, "TState_TransportIsStopping"},
        {[&] { fake.setOtherTransportState("TState_TransportFastForward"); }, "TState_TransportFastForward"},
        {[&] { fake.setOtherTransportState("TState_TransportRewind"); }, "TState_TransportRewind"},
        {[&] { fake.setTransportState(7); }, "UNKNOWN(7)"},
        {[&] {
             fake.inject(
                 PTSLCommandID::getTransportState, FakeFault::body(R"({"current_setting":"whatever"})"));
         },
            "TState_Unknown"},
    };
    for (const auto& [setState, name] : cases) {
        setState();
        log.clear();
        const ProToolsClientResult result = client().connect();
        // An unusual transport state is no failure: connect still succeeds and just the playback
        // is unavailable.
        EXPECT_TRUE(result.ok) << name.toStdString();
        EXPECT_EQ(result.playbackStatus, "Unavailable from SDK");
        // Connect reads the transport last, so its summary is the last line of the log.
        EXPECT_EQ(log.lines().back(), "Response summary: transport state " + name + ".");
    }
    // The service may send the state as its name instead of its number; both must lead to the same
    // playback text.
    fake.setTransportStateAsName(true);
    fake.setTransportState(PTSLTransportState::playing);
    EXPECT_EQ(client().connect().playbackStatus, "Playing");
}

TEST_F(AvidProToolsClientTest, ListingIsSortedByNumberWithNamesFilledIn)
{
    // Two locations share the number 3, with "b" sent before "a". They keep that order after
    // sorting, so the sort must be stable. The empty and the missing name are both replaced by
    // "Memory Location" and the number.
    fake.setMemoryLocations({{3, "b"}, {1, ""}, {3, "a"}, {2, std::nullopt}});
    registered();
    // The message counts entries, not distinct numbers: 1, 2, 3 and 3 make 4.
    ProToolsClientResult expected = success("Session Detected", ProToolsStatusKind::connected,
        "Loaded 4 Pro Tools memory locations.", "List Memory Locations");
    expected.memoryLocations = {{1, "Memory Location 1"}, {2, "Memory Location 2"}, {3, "b"}, {3, "a"}};
    EXPECT_EQ(client().listMemoryLocations(), expected);

    // A listing does not read the transport. The Stopped in the expected result is what
    // registered() read before.
    EXPECT_EQ(fake.commands(), (std::vector<qint32>{42, 43, 69}));
    // The body is parsed before comparing, so the order of its members does not matter here; the
    // log line further down does fix the text.
    EXPECT_EQ(QJsonDocument::fromJson(fake.received().back().body.toUtf8()).object(),
        (QJsonObject{{"pagination_request", QJsonObject{{"limit", 0}, {"offset", 0}}}}));
    const std::vector<QString> lines = log.lines();
    // Five lines make up the listing's part of the log: command, request body, two lines for the
    // reply and the count. The lines of the name and path reads come before them and are skipped.
    const std::vector<QString> tail(lines.end() - 5, lines.end());
    std::vector<QString> expectedTail = {"Command sent: CId_GetMemoryLocations.",
        R"(Request body: {"pagination_request":{"limit":0,"offset":0}})"};
    // The log shows the reply as it was sent, unsorted and with the name still absent, not the
    // list made from it.
    append(expectedTail,
        summaryLines("CId_GetMemoryLocations",
            R"({"memory_locations":[{"name":"b","number":3},{"name":"","number":1},)"
            R"({"name":"a","number":3},{"number":2}]})"));
    expectedTail.push_back("Response summary: 4 memory locations.");
    EXPECT_EQ(tail, expectedTail);
}

// The service leaves out every member that holds its default value; each reads as that default.
TEST_F(AvidProToolsClientTest, RepliesThatLeaveOutDefaultsReadAsTheDefaults)
{
    // With replies of this kind an empty name, an unknown state and an empty list all arrive as
    // "{}". Parsing must therefore not take an absent member for a broken reply.
    fake.setProto3Replies(true);
    fake.setSessionName("");
    fake.setTransportState(PTSLTransportState::unknown);
    fake.setMemoryLocations({});

    // The absent state gives an unavailable playback, and the absent name the same "No Session
    // Open" as a name sent as "".
    ProToolsClientResult connected = success("No Session Open", ProToolsStatusKind::failed,
        "Pro Tools SDK connected and registered. Current session: .", "Connect");
    connected.sessionName = "Unavailable from SDK";
    connected.playbackStatus = "Unavailable from SDK";
    EXPECT_EQ(client().connect(), connected);
    EXPECT_TRUE(log.contains("Response body JSON: {}"));
    EXPECT_EQ(client().refreshStatus().status, "No Session Open");

    // A listing does not care about the empty session name: it succeeds with no entries.
    const ProToolsClientResult listing = client().listMemoryLocations();
    EXPECT_TRUE(listing.ok) << listing.message.toStdString();
    EXPECT_EQ(listing.message, "Loaded 0 Pro Tools memory locations.");
    EXPECT_TRUE(listing.memoryLocations.empty());

    // From the unknown state (no "current_setting" at all) play toggles; the names then read back.
    const ProToolsClientResult played = client().play();
    EXPECT_EQ(played.message, "Pro Tools playback started.") << played.message.toStdString();
    // One toggle is enough, although the state before it was unknown.
    EXPECT_EQ(fake.count(PTSLCommandID::togglePlayState), 1);
    EXPECT_EQ(client().stop().message, "Pro Tools playback stopped.");

    // A location numbered 0 arrives without its number.
    fake.setMemoryLocations({{2, "Two"}, {0, "Zero"}});
    // The absent number reads as 0 and sorts before 2. The location must not be dropped or taken
    // for a malformed one.
    EXPECT_EQ(client().listMemoryLocations().memoryLocations,
        (std::vector<MemoryLocation>{{0, "Zero"}, {2, "Two"}}));
}

// A service that answers in pages is asked for the next page until none remains.
TEST_F(AvidProToolsClientTest, ListingFollowsThePagesToTheEnd)
{
    // The locations are sent in falling order, so the expected rising order shows that sorting
    // happens over all pages together and not within one page.
    fake.setMemoryLocations({{5, "E"}, {4, "D"}, {3, "C"}, {2, "B"}, {1, "A"}});
    fake.setMemoryLocationPageSize(2);
    for (const bool proto3 : {false, true}) {
        SCOPED_TRACE(proto3 ? "proto3 replies" : "full replies");
        fake.setProto3Replies(proto3);
        // The client was reset at the end of the previous round, so this registers a new one, now
        // with the kind of replies set above.
        registered();
        ProToolsClientResult expected = success("Session Detected", ProToolsStatusKind::connected,
            "Loaded 5 Pro Tools memory locations.", "List Memory Locations");
        expected.memoryLocations = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}};
        EXPECT_EQ(client().listMemoryLocations(), expected);

        std::vector<qint64> offsets;
        for (const FakeRequest& request : fake.received()) {
            // The default of -1 makes a request without an offset visible; a default of 0 would
            // let it pass as a first page.
            if (request.command == PTSLCommandID::getMemoryLocations)
                offsets.push_back(QJsonDocument::fromJson(request.body.toUtf8())
                                      .object()
                                      .value("pagination_request")
                                      .toObject()
                                      .value("offset")
                                      .toInteger(-1));
        }
        // With five locations in pages of two, the pages hold 2, 2 and 1. The next offset is the
        // number of locations received so far: 0, 2, 4. No fourth request follows the short last
        // page.
        EXPECT_EQ(offsets, (std::vector<qint64>{0, 2, 4}));
        EXPECT_TRUE(log.contains(R"(Request body: {"pagination_request":{"limit":0,"offset":4}})"));
        // The summary counts the whole listing once, not each page.
        EXPECT_TRUE(log.contains("Response summary: 5 memory locations."));

        // The last page's location is found.
        fake.clearReceived();
        // Location 1 is the last one sent and so stands on the third page. A cue that looked at
        // the first page alone would report it as not found.
        EXPECT_EQ(client().cue(1).status, "Cued");
        EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 1);
        m_client.reset();
    }
}

TEST_F(AvidProToolsClientTest, ListingGoesOnWithoutTheSessionName)
{
    // The connect makes the client remember Show. The name is then emptied in the fake, so the
    // Show in the listing's result cannot have been read again.
    ASSERT_TRUE(client().connect().ok);
    fake.setSessionName("");
    fake.inject(PTSLCommandID::getSessionName, FakeFault::taskStatus(4));
    fake.clearReceived();
    const ProToolsClientResult result = client().listMemoryLocations();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.status, "Session Detected");
    EXPECT_EQ(result.sessionName, "Show"); // the name read before
    // After the failed name the path read (43) is left out as well, and the listing (69) is still
    // sent.
    EXPECT_EQ(fake.commands(), (std::vector<qint32>{42, 69}));

    // An empty name is still a detected session for a listing.
    EXPECT_EQ(client().listMemoryLocations().status, "Session Detected");
}

TEST_F(AvidProToolsClientTest, CueChecksTheLocationThenSelectsIt)
{
    // Registering first keeps the registration out of the log and the command list that are
    // compared below.
    registered();
    ProToolsClientResult expected
        = success("Cued", ProToolsStatusKind::connected, "Cued Pro Tools memory location 2.", "Cue");
    expected.memoryLocation = 2;
    EXPECT_EQ(client().cue(2), expected);
    // The cue reads name and path, then the whole listing (69), and sends its select (84) last.
    // Nothing is selected before the location has been found in a listing fetched for this very
    // cue.
    EXPECT_EQ(fake.commands(), (std::vector<qint32>{42, 43, 69, 84}));
    EXPECT_EQ(fake.received().back().body, R"({"number":2})");
    // Selecting a location moves the position but must not start playback.
    EXPECT_EQ(fake.transportState(), PTSLTransportState::stopped);

    const std::vector<QString> lines = log.lines();
    EXPECT_EQ(lines.front(), "Cue requested for memory location 2.");
    // These six lines are the cue's own part: validation, command, request body, two lines for the
    // reply and the success line. "<empty>" stands for a reply without a body.
    const std::vector<QString> tail(lines.end() - 6, lines.end());
    std::vector<QString> expectedTail = {"Memory location validated: 2.",
        "Pro Tools cue command sent: CId_SelectMemoryLocation.", R"(Request body: {"number":2})"};
    append(expectedTail, summaryLines("CId_SelectMemoryLocation", "<empty>"));
    expectedTail.push_back("Cue succeeded for memory location 2.");
    EXPECT_EQ(tail, expectedTail);
}

TEST_F(AvidProToolsClientTest, CueOfALocationThatIsNotListed)
{
    registered();
    // The status kind is `other`, not `failed`: the connection and the session are fine, the
    // requested number just does not exist.
    ProToolsClientResult expected = failure("Memory Location Not Found", ProToolsStatusKind::other,
        "Memory location 9 was not found in the current Pro Tools session.", "Cue",
        ProToolsClientErrorCode::memoryLocationNotFound);
    // The result names the requested location even though it was not found, so that the caller can
    // tell which cue failed.
    expected.memoryLocation = 9;
    EXPECT_EQ(client().cue(9), expected);
    EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 0);
    EXPECT_EQ(log.lines().back(), "ERROR MEMORY_LOCATION_NOT_FOUND: " + expected.message);
}

TEST_F(AvidProToolsClientTest, CueWhoseListingFailsIsACommandFailure)
{
    AvidProToolsClient::Configuration quick = testConfiguration(fake.port());
    // Short for the hanging listing, long enough for a sanitizer build on a busy machine to answer the rest.
    quick.commandTimeout = 1s;
    // One client serves all three cases; registered() at the top of each round brings it back to a
    // registered state if the previous fault cost it the connection.
    m_client = std::make_unique<AvidProToolsClient>(quick, log.sink());
    const std::pair<FakeFault, QString> cases[] = {
        {FakeFault::taskStatus(4), "CId_GetMemoryLocations failed with status TStatus_Failed."},
        {FakeFault::hang(), PtslErrors::timeoutMessage()},
        {FakeFault::grpcStatus(14),
            QStringLiteral("Pro Tools SDK is not accepting connections at 127.0.0.1:%1.").arg(fake.port())},
    };
    for (const auto& [fault, message] : cases) {
        registered();
        fake.inject(PTSLCommandID::getMemoryLocations, fault);
        const ProToolsClientResult result = client().cue(1);
        // On the session name, the hang gave sdkConnectionFailed and status 14 gave
        // proToolsNotRunning. Inside a cue's listing, both become commandFailed, while the message
        // of the cause is kept.
        EXPECT_EQ(result.errorCode, ProToolsClientErrorCode::commandFailed);
        EXPECT_EQ(result.status, "Command Failed");
        EXPECT_EQ(result.lastCommand, "Pro Tools Command");
        EXPECT_EQ(result.message, message);
        std::vector<QString> errors;
        for (const QString& line : log.lines()) {
            if (line.startsWith("ERROR "))
                errors.push_back(line);
        }
        // Two error lines are expected, and the last is the cue's own, always as COMMAND_FAILED. A
        // caller that scans the log for errors must not count them as two failed operations.
        EXPECT_EQ(errors.size(), 2u) << message.toStdString();
        EXPECT_EQ(errors.back(), "ERROR COMMAND_FAILED: " + message);
        EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 0);
    }
    // The unreachable listing makes the next operation register again.
    fake.clearReceived();
    EXPECT_TRUE(client().refreshStatus().ok);
    // An ASSERT and not an EXPECT, because front() on an empty vector would be undefined
    // behaviour.
    ASSERT_FALSE(fake.commands().empty());
    EXPECT_EQ(fake.commands().front(), PTSLCommandID::registerConnection);
}

TEST_F(AvidProToolsClientTest, PlayTogglesAndWaitsForTheTransport)
{
    // The delay is longer than the time between two polls, so one look at the transport right
    // after the toggle would not be enough. The client has to keep asking until the state changes.
    fake.setToggle(FakeScriptingServer::Toggle::flip, 500ms); // starts a few polls after the toggle
    ProToolsClientResult expected
        = success("Playing", ProToolsStatusKind::connected, "Pro Tools playback started.", "Play");
    // The client is new here and play registers by itself, but that registration reads neither
    // name nor path.
    expected.sessionName = "Unavailable from SDK"; // play reads no session
    expected.sessionPath = std::nullopt;
    expected.playbackStatus = "Playing";
    EXPECT_EQ(client().play(), expected);

    const std::vector<qint32> commands = fake.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), PTSLCommandID::togglePlayState), 1);
    // At least three reads: one before the toggle to learn the state, and two or more polls after
    // it while the transport is still stopped. An upper limit would depend on the machine's speed.
    EXPECT_GE(std::count(commands.begin(), commands.end(), PTSLCommandID::getTransportState), 3);
    EXPECT_EQ(fake.received().back().body, "{}");
    EXPECT_TRUE(log.contains("Play command sent: CId_TogglePlayState."));
    EXPECT_EQ(log.lines().back(), "Playback started.");

    // Played a second time, the first read already shows Playing. The single 59 proves that no
    // toggle follows, which would have stopped the playback.
    fake.clearReceived();
    expected.message = "Pro Tools playback is already running.";
    EXPECT_EQ(client().play(), expected);
    EXPECT_EQ(fake.commands(), (std::vector<qint32>{59}));
}

TEST_F(AvidProToolsClientTest, StopTogglesFromAnUnknownState)
{
    // The third argument is the state in which the toggle ends here, since neither an unknown nor
    // a recording transport has an obvious opposite.
    fake.setToggle(FakeScriptingServer::Toggle::flip, {}, PTSLTransportState::stopped);
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { fake.setTransportState(PTSLTransportState::unknown); }, "TState_Unknown"},
        {[&] { fake.setOtherTransportState("TState_TransportRecording"); }, "TState_TransportRecording"},
    };
    for (const auto& [setState, name] : cases) {
        setState();
        log.clear();
        const ProToolsClientResult result = client().stop();
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.status, "Stopped");
        EXPECT_EQ(result.message, "Pro Tools playback stopped.");
        EXPECT_EQ(result.lastCommand, "Stop");
        EXPECT_EQ(result.playbackStatus, "Stopped");
        // The log holds two transport summaries, the state found before the toggle and the one
        // after it. This looks for the first; the last line is compared below.
        EXPECT_TRUE(log.contains("Response summary: transport state " + name + "."));
        EXPECT_TRUE(log.contains("Command sent: CId_TogglePlayState."));
        // Stop ends with the transport's summary; it has no closing line of its own as play has
        // with "Playback started."
        EXPECT_EQ(log.lines().back(), "Response summary: transport state TState_TransportStopped.");
    }

    fake.clearReceived();
    // The transport is stopped by now, so stop reads it once and leaves it alone. A toggle at this
    // point would start playback.
    EXPECT_EQ(client().stop().message, "Pro Tools playback is already stopped.");
    EXPECT_EQ(fake.commands(), (std::vector<qint32>{59}));
}

TEST_F(AvidProToolsClientTest, PlayAndStopFailWhenTheTransportNeverMoves)
{
    // The fake accepts the toggle and then does not change its state, so the client has to give up
    // by itself.
    fake.setToggle(FakeScriptingServer::Toggle::stuck);
    struct Case
    {
        std::function<void()> setState;
        std::function<ProToolsClientResult()> operation;
        const char* message;
    };
    // The message names the state that was read last. Play toggles from recording as well, not
    // just from stopped.
    const Case cases[] = {
        {.setState = [&] { fake.setTransportState(PTSLTransportState::stopped); },
            .operation = [&] { return client().play(); },
            .message = "Playback did not start; transport is TState_TransportStopped."},
        {.setState = [&] { fake.setTransportState(PTSLTransportState::unknown); },
            .operation = [&] { return client().stop(); },
            .message = "Playback did not stop; transport is TState_Unknown."},
        {.setState = [&] { fake.setOtherTransportState("TState_TransportRecording"); },
            .operation = [&] { return client().play(); },
            .message = "Playback did not start; transport is TState_TransportRecording."},
    };
    for (const Case& c : cases) {
        // The state is set before registered(), whose refresh accepts any of these states; its
        // transport read is cleared and does not count below.
        c.setState();
        registered();
        const auto started = std::chrono::steady_clock::now();
        const ProToolsClientResult result = c.operation();
        const auto took = std::chrono::steady_clock::now() - started;
        // The client waits two seconds before it gives up. The upper limit leaves 1.5 s for a slow
        // machine but still catches a wait that has grown to twice its length.
        EXPECT_GE(took, 2s);
        EXPECT_LT(took, 3500ms);
        EXPECT_EQ(result.errorCode, ProToolsClientErrorCode::commandFailed);
        EXPECT_EQ(result.status, "Command Failed");
        EXPECT_EQ(result.lastCommand, "Pro Tools Command");
        EXPECT_EQ(result.message, c.message);
        const std::vector<qint32> commands = fake.commands();
        // However long it polls, the client toggles once. A second toggle would undo a first one
        // that merely took effect late.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), PTSLCommandID::togglePlayState), 1);
        // One read is taken off for the one before the toggle. Nine to twelve polls within two
        // seconds mean about 200 ms between them; a change of the client's wait or of its interval
        // has to be matched here.
        const auto polls = std::count(commands.begin(), commands.end(), PTSLCommandID::getTransportState) - 1;
        EXPECT_GE(polls, 9) << c.message;
        EXPECT_LE(polls, 12) << c.message;
    }
}

TEST_F(AvidProToolsClientTest, EveryOperationReportsAServiceThatIsNotRunning)
{
    // Keeps the port refusing connections for the length of the test, so it has to outlive the
    // operations below.
    RefusingPort closed;
    m_client = std::make_unique<AvidProToolsClient>(testConfiguration(closed.port()), log.sink());
    const std::function<ProToolsClientResult()> operations[] = {
        [&] { return client().connect(); },
        [&] { return client().getHealth(); },
        [&] { return client().refreshStatus(); },
        [&] { return client().listMemoryLocations(); },
        [&] { return client().cue(1); },
        [&] { return client().play(); },
        [&] { return client().stop(); },
    };
    const QString message
        = QStringLiteral("Pro Tools SDK is not accepting connections at 127.0.0.1:%1.").arg(closed.port());
    // All seven run on the same client. None of them gets as far as registering, so each tries
    // anew and a failure does not block the next.
    for (const auto& operation : operations) {
        // Registration fails before the operation proper begins. That is why even cue and play
        // report "Connect" as the last command, and why the cue's result carries no location and
        // the code proToolsNotRunning instead of commandFailed.
        ProToolsClientResult expected = failure("Pro Tools Not Running", ProToolsStatusKind::failed, message,
            "Connect", ProToolsClientErrorCode::proToolsNotRunning);
        expected.sessionName = "Unavailable from SDK"; // nothing was ever read
        expected.sessionPath.reset();
        expected.playbackStatus.reset();
        EXPECT_EQ(operation(), expected);
        EXPECT_EQ(log.lines().back(), "ERROR PRO_TOOLS_NOT_RUNNING: " + message);
    }
}

TEST_F(AvidProToolsClientTest, ARegistrationWithoutASessionIdFailsTheOperation)
{
    struct Case
    {
        const char* body; // the registration's reply
        const char* status;
        const char* lastCommand;
    };
    // An absent and an empty id are the same to the client: the reply was understood but there is
    // no registration. The number 7 has the wrong type, so there the reply itself counts as
    // unreadable.
    const Case cases[] = {
        {.body = R"({})",
            .status = "SDK Registration Failed",
            .lastCommand = "Connect"}, // an empty id left out, as the service writes it
        {.body = R"({"session_id":""})", .status = "SDK Registration Failed", .lastCommand = "Connect"},
        {.body = R"({"session_id":7})", .status = "Invalid SDK Response", .lastCommand = "Pro Tools Command"},
    };
    for (const Case& c : cases) {
        fake.inject(PTSLCommandID::registerConnection, FakeFault::body(c.body));
        const ProToolsClientResult result = client().connect();
        EXPECT_EQ(result.status, c.status) << c.body;
        EXPECT_EQ(result.lastCommand, c.lastCommand) << c.body;
        fake.clearReceived();
        // The second connect uses the same client and must register again, so nothing of the
        // failed registration may have been kept as valid.
        EXPECT_TRUE(client().connect().ok);
        EXPECT_EQ(fake.commands().front(), PTSLCommandID::registerConnection);
        // The next case needs an unregistered client. A registered one would not send the command
        // on which the fault waits.
        m_client.reset();
    }
}

TEST_F(AvidProToolsClientTest, AProToolsRestartIsPickedUpByTheNextOperation)
{
    registered();
    // The port is noted before the fake stops, as the restarted service has to listen where the
    // client expects it.
    const int port = fake.port();
    fake.stop();
    // This failure makes the client give up its registration; the connect below then starts with a
    // new channel.
    EXPECT_EQ(client().refreshStatus().errorCode, ProToolsClientErrorCode::proToolsNotRunning);
    ASSERT_TRUE(fake.start(port));
    fake.clearReceived();
    log.clear();
    EXPECT_TRUE(client().connect().ok);
    // The line at 0 is the announcement "Connecting to Pro Tools SDK at ...", so the new channel
    // comes second.
    EXPECT_EQ(log.lines().at(1), "Creating insecure local gRPC channel.");
    EXPECT_EQ(fake.commands(), (std::vector<qint32>{70, 42, 43, 59}));
    // The restarted service has issued a new id, and the last request must carry that one, not the
    // id from before the stop.
    EXPECT_EQ(fake.received().back().sessionId, fake.issuedSessionIds().back());

    // Unreachable in the middle of a listing: the listing finishes on the same channel.
    fake.inject(PTSLCommandID::getSessionName, FakeFault::grpcStatus(14));
    fake.clearReceived();
    log.clear();
    EXPECT_TRUE(client().listMemoryLocations().ok);
    // No 70 appears between the two commands: the broken connection is noted at the name but acted
    // on later, by the refresh below. Dropping the channel at once would leave the listing without
    // one.
    EXPECT_EQ(fake.commands(), (std::vector<qint32>{42, 69}));
    EXPECT_FALSE(log.contains("ERROR SDK_CONNECTION_FAILED: PTSL client is not initialized."));
    fake.clearReceived();
    EXPECT_TRUE(client().refreshStatus().ok);
    EXPECT_EQ(fake.commands().front(), PTSLCommandID::registerConnection);
}

// The service restarted behind a channel that stayed up and no longer knows our session id: the operation
// fails as the service says, its failed command went once, and the next operation registers again.
TEST_F(AvidProToolsClientTest, AForgottenSessionIdFailsOnceAndTheNextOperationRegistersAgain)
{
    struct Case
    {
        const char* what;
        std::function<ProToolsClientResult()> operation;
        // The command at which the service forgets its ids, by number: 42 name, 43 path, 59
        // transport, 69 listing, 84 select, 64 toggle.
        qint32 forgottenAt;
        std::vector<qint32> sent;
    };
    // `sent` ends with the command that was refused and holds it once, which shows that nothing is
    // repeated. In the case "listing at the name" the refused name is tolerated, but the listing
    // then goes out with the same forgotten id and fails for that reason.
    const Case cases[] = {
        {.what = "connect", .operation = [&] { return client().connect(); }, .forgottenAt = 42, .sent = {42}},
        {.what = "health",
            .operation = [&] { return client().getHealth(); },
            .forgottenAt = 42,
            .sent = {42}},
        {.what = "refresh",
            .operation = [&] { return client().refreshStatus(); },
            .forgottenAt = 42,
            .sent = {42}},
        {.what = "refresh at the transport",
            .operation = [&] { return client().refreshStatus(); },
            .forgottenAt = 59,
            .sent = {42, 43, 59}},
        // The listing goes on past the name, with the id it has, and fails the same way.
        {.what = "listing at the name",
            .operation = [&] { return client().listMemoryLocations(); },
            .forgottenAt = 42,
            .sent = {42, 69}},
        {.what = "listing",
            .operation = [&] { return client().listMemoryLocations(); },
            .forgottenAt = 69,
            .sent = {42, 43, 69}},
        {.what = "cue",
            .operation = [&] { return client().cue(2); },
            .forgottenAt = 84,
            .sent = {42, 43, 69, 84}},
        {.what = "play", .operation = [&] { return client().play(); }, .forgottenAt = 64, .sent = {59, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Play toggles only if the transport is not already playing, so it has to be stopped for
        // command 64 to be reached.
        fake.setTransportState(PTSLTransportState::stopped);
        registered();
        // Injected after registered(), whose own refresh sends 42, 43 and 59 and would use up the
        // fault.
        fake.inject(c.forgottenAt, FakeFault::forgetSessions());
        const ProToolsClientResult result = c.operation();
        EXPECT_EQ(result.errorCode, ProToolsClientErrorCode::commandFailed);
        EXPECT_EQ(result.status, "Command Failed");
        EXPECT_EQ(result.message, FakeScriptingServer::unknownSessionMessage());
        EXPECT_EQ(result.lastCommand, "Pro Tools Command");
        EXPECT_EQ(
            log.lines().back(), "ERROR COMMAND_FAILED: " + FakeScriptingServer::unknownSessionMessage());
        EXPECT_EQ(fake.commands(), c.sent);

        fake.clearReceived();
        log.clear();
        EXPECT_TRUE(client().refreshStatus().ok);
        // The refresh starts with 70: the failed operation has dropped its registration but left
        // it to the next operation to make a new one.
        EXPECT_EQ(fake.commands(), (std::vector<qint32>{70, 42, 43, 59}));
        EXPECT_EQ(log.lines().front(), "Creating insecure local gRPC channel.");
        for (const FakeRequest& request : fake.received()) {
            // The registration is skipped because it is sent before the new id exists. The
            // commands after it must all carry the newest one.
            if (request.command != PTSLCommandID::registerConnection) {
                EXPECT_EQ(request.sessionId, fake.issuedSessionIds().back());
            }
        }
    }
}

// On stage the first operation after Pro Tools is back is a song trigger: it must work, on a new
// registration, whether Pro Tools quit cleanly or died, and nothing it sends may go twice.
TEST_F(AvidProToolsClientTest, TheFirstOperationAfterProToolsComesBackSucceeds)
{
    // After a death the channel tries again and again, waiting longer each time; Pro Tools takes seconds
    // to start, by which time those waits have grown to their longest.
    const std::pair<const char*, std::function<void()>> quits[] = {
        {"quit", [&] { fake.stop(); }},
        {"died",
            [&] {
                fake.crash();
                std::this_thread::sleep_for(3s);
            }},
    };
    for (const auto& [how, quit] : quits) {
        SCOPED_TRACE(how);
        // Each way starts with a new client and a new channel, so the waits that grew in one round
        // do not affect the other.
        m_client.reset();
        registered();
        const int port = fake.port();
        quit();
        // The service comes back on the old port, or the client could not find it.
        ASSERT_TRUE(fake.start(port));
        std::this_thread::sleep_for(300ms); // the service has been back for a moment
        fake.clearReceived();
        log.clear();

        const ProToolsClientResult cued = client().cue(2);
        EXPECT_TRUE(cued.ok) << cued.message.toStdString();
        // The whole cue follows the registration without an extra command: the select (84) appears
        // once, as does everything before it.
        EXPECT_EQ(fake.commands(), (std::vector<qint32>{70, 42, 43, 69, 84}));
        for (const FakeRequest& request : fake.received()) {
            if (request.command != PTSLCommandID::registerConnection) {
                EXPECT_EQ(request.sessionId, fake.issuedSessionIds().back());
            }
        }
        // Success alone is not enough: the log must not show that a first attempt was refused and
        // quietly repeated.
        EXPECT_FALSE(
            log.contains("ERROR PRO_TOOLS_NOT_RUNNING: Pro Tools SDK is not accepting connections at "
                         "127.0.0.1:"
                + QString::number(port) + "."));
    }

    // A toggle whose exchange broke off may have been carried out: it is reported, never sent again.
    m_client.reset();
    registered();
    // From stopped, play has to send the toggle, on which the fault waits.
    fake.setTransportState(PTSLTransportState::stopped);
    fake.inject(PTSLCommandID::togglePlayState, FakeFault::grpcStatus(14));
    EXPECT_EQ(client().play().errorCode, ProToolsClientErrorCode::proToolsNotRunning);
    EXPECT_EQ(fake.count(PTSLCommandID::togglePlayState), 1);
}

// The growth of this process's resident memory at its peak while `run` runs, in bytes; none where the system
// cannot tell (it resets the peak through /proc on Linux only).
std::optional<qint64> peakMemoryGrowth(const std::function<void()>& run)
{
    // A sanitizer's own memory (the address sanitizer's quarantine of freed blocks, the thread sanitizer's
    // shadow) grows the resident size by more than the code holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    run();
    // The function still runs `run`, whose results the caller goes on to check; just the
    // measurement is missing.
    return std::nullopt;
#else
    // Reads one field of the process status in bytes. A line such as "VmRSS:    1234 kB" loses its
    // name, is trimmed, and its first word 1234 times 1024 gives 1,263,616. The name is passed
    // with its colon so that it matches the whole field name.
    const auto statusField = [](const char* name) -> std::optional<qint64> {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name))
                return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').front().toLongLong()
                    * 1024;
        }
        return std::nullopt;
    };
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    // Closing writes out QFile's buffer, so the reset takes effect here, before the starting value
    // is read and `run` begins.
    clearRefs.close();
    const std::optional<qint64> before = statusField("VmRSS:");
    run();
    const std::optional<qint64> peak = statusField("VmHWM:");
    // If the peak was not reset, it may stem from an earlier test and would say nothing about
    // `run`, so there is no result instead of a misleading one.
    if (!peakReset || !before || !peak)
        return std::nullopt;
    return *peak - *before;
#endif
}

// A service whose listing never ends: it ignores the offset and sends the same 500 locations again and again,
// or a new page of new locations every time; either way it claims 2,147,483,647 in all. The listing fails
// with a message of its own, within its bounds, and the next cue that meets a sound listing works.
TEST_F(AvidProToolsClientTest, AListingThatNeverEndsFailsAndTheNextCueWorks)
{
    QJsonArray repeated;
    for (qint64 number = 1; number <= 500; ++number)
        repeated.append(QJsonObject{{"number", number}, {"name", QStringLiteral("Marker %1").arg(number)}});
    // Built once as text, because the same bytes are sent for every request, whatever offset it
    // asks for.
    const QString samePage
        = QString::fromUtf8(QJsonDocument(QJsonObject{{"memory_locations", repeated},
                                              {"pagination_response", QJsonObject{{"total", 2147483647}}}})
                                .toJson(QJsonDocument::Compact));
    const QString endless = "Pro Tools sent a memory-location list that does not end.";
    struct Case
    {
        const char* name;
        std::function<void()> serve;
        int pages; // asked for by one listing
    };
    // The page counts follow from two bounds. A repeated page brings nothing new, so the listing
    // ends at the second. With new locations, 200 pages of 500 make exactly 100,000, which is
    // still allowed, and page 201 goes past it.
    const Case cases[] = {
        {"the same page again",
            [&] { fake.inject(PTSLCommandID::getMemoryLocations, FakeFault::body(samePage), -1); }, 2},
        {"new locations past 100,000", [&] { fake.setEndlessMemoryLocationPages(500); }, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registration comes before the endless listing is served, so that the measurement and the
        // counts cover the two operations alone.
        registered();
        c.serve();
        ProToolsClientResult listed;
        ProToolsClientResult cued;
        // Both operations run inside the measurement and hand their results out by reference, so
        // the peak covers the listing and the cue's own listing.
        const std::optional<qint64> growth = peakMemoryGrowth([&] {
            listed = client().listMemoryLocations();
            cued = client().cue(1);
        });
        EXPECT_FALSE(listed.ok);
        EXPECT_EQ(listed.errorCode, ProToolsClientErrorCode::invalidSDKResponse);
        EXPECT_EQ(listed.message, endless);
        // What was collected before the bound was reached is not handed out as if it were the
        // list.
        EXPECT_TRUE(listed.memoryLocations.empty());
        // The same cause has two codes: the listing reports invalidSDKResponse, the cue
        // commandFailed, as with the other failures of a cue's listing.
        EXPECT_EQ(cued.errorCode, ProToolsClientErrorCode::commandFailed);
        EXPECT_EQ(cued.message, endless);
        // The listing and the cue each fetch for themselves: 2 * 2 = 4 requests in the first case,
        // 2 * 201 = 402 in the second.
        EXPECT_EQ(fake.count(PTSLCommandID::getMemoryLocations), 2 * c.pages);
        EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 0);
        if (growth) {
            // The limit is 20 MiB, that is 20,971,520 bytes. It is checked only where the system
            // could measure it.
            EXPECT_LT(*growth, 20 * 1024 * 1024);
        }
        // Each page's reply is logged by its size once it is too long to read.
        const std::vector<QString> lines = log.lines();
        EXPECT_TRUE(
            std::none_of(lines.begin(), lines.end(), [](const QString& line) { return line.size() > 1000; }));

        // Both sources are switched off, whichever of them this case used; a page size of 0 ends
        // the endless pages.
        fake.clearFaults();
        fake.setEndlessMemoryLocationPages(0);
        EXPECT_EQ(client().cue(2).status, "Cued");
    }
}

// A listing asks after each page whether its job may go on; told no, it asks for no further page and fails
// as a listing that does not end, a cue sends no select, and the next cue works. Without asking, the pages
// of one new location each would go on to 100,000.
TEST_F(AvidProToolsClientTest, AListingEndsOncePastItsJobsTime)
{
    // The same message as for a list that exceeds its bounds: the caller cannot tell from it which
    // limit ended the listing.
    const QString endless = "Pro Tools sent a memory-location list that does not end.";
    struct Case
    {
        const char* name;
        std::function<ProToolsClientResult(const ProToolsJobCheck&)> operation;
        ProToolsClientErrorCode failedAs;
    };
    const Case cases[] = {
        {"listing", [&](const ProToolsJobCheck& check) { return client().listMemoryLocations(check); },
            ProToolsClientErrorCode::invalidSDKResponse},
        {"cue", [&](const ProToolsJobCheck& check) { return client().cue(1, check); },
            ProToolsClientErrorCode::commandFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registered();
        // With one new location per page, neither a repeated page nor the bound of 100,000 can end
        // this listing early, so the check alone does.
        fake.setEndlessMemoryLocationPages(1);
        int asked = 0;
        int sendsAsked = 0;
        // `mayGoOn` agrees three times and refuses at the fourth question. As it is asked after a
        // page has arrived, four pages are fetched: asked is 1, 2 and 3 with a yes, then 4 with a
        // no.
        const ProToolsJobCheck check{
            .mayGoOn = [&] { return ++asked <= 3; },
            .maySend =
                [&] {
                    ++sendsAsked;
                    return true;
                },
        };
        const ProToolsClientResult result = c.operation(check);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errorCode, c.failedAs);
        EXPECT_EQ(result.message, endless);
        EXPECT_EQ(asked, 4);
        EXPECT_EQ(fake.count(PTSLCommandID::getMemoryLocations), 4);
        // The cue fails in its listing, so it does not get to the question whether it may send its
        // select.
        EXPECT_EQ(sendsAsked, 0);
        EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 0);

        fake.setEndlessMemoryLocationPages(0);
        // The same check is passed again although its `mayGoOn` would by now refuse every time: a
        // listing that is complete after its page must not fail because of it.
        EXPECT_EQ(client().cue(2, check).status, "Cued");
        m_client.reset();
    }
}

// Names and error texts from Pro Tools are cut where the client reads them, so neither the results nor the
// log lines that the main thread receives carry what an outsized reply brought.
TEST_F(AvidProToolsClientTest, OutsizedNamesAndErrorTextsAreCut)
{
    // A failure prints sizes, never the texts themselves.
    const auto isCut = [](const std::optional<QString>& text, QChar c) {
        // A cut text is the first 1000 characters plus an ellipsis (U+2026), 1001 in all.
        return text == QString(1000, c) + QChar(0x2026);
    };
    const auto sizeOf = [](const std::optional<QString>& text) { return text ? text->size() : -1; };
    fake.setSessionName(QString(3'500'000, u'n'));
    fake.setSessionPath(QString(3'500'000, u'p'));
    const ProToolsClientResult connected = client().connect();
    EXPECT_TRUE(connected.ok);
    EXPECT_TRUE(isCut(connected.sessionName, u'n')) << sizeOf(connected.sessionName);
    EXPECT_TRUE(isCut(connected.sessionPath, u'p')) << sizeOf(connected.sessionPath);
    // The message is built from the cut name: 57 characters up to "Current session: ", 1001 for
    // the name and 1 for the full stop make 1059.
    EXPECT_EQ(connected.message.size(), 1059);
    EXPECT_TRUE(connected.message.startsWith("Pro Tools SDK connected and registered. Current session: nnn"));

    // A short name again, so that the long text in the following listing can come from the
    // location alone.
    fake.setSessionName("Show");
    fake.setMemoryLocations({{1, QString(3'500'000, u'm')}, {2, "Verse"}});
    const ProToolsClientResult listed = client().listMemoryLocations();
    // An ASSERT, since the next lines index into the list.
    ASSERT_EQ(listed.memoryLocations.size(), 2u);
    EXPECT_TRUE(isCut(listed.memoryLocations[0].name, u'm')) << sizeOf(listed.memoryLocations[0].name);
    // The neighbour of an outsized location stays as it is: names are cut one by one.
    EXPECT_EQ(listed.memoryLocations[1], (MemoryLocation{2, "Verse"}));

    const QString error = QString::fromUtf8(QJsonDocument(
        QJsonObject{{"errors", QJsonArray{QJsonObject{{"command_error_message", QString(1'000'000, u'e')}}}}})
                                                .toJson(QJsonDocument::Compact));
    fake.inject(PTSLCommandID::getSessionName, FakeFault::errorJson(error));
    const ProToolsClientResult refused = client().refreshStatus();
    EXPECT_EQ(refused.errorCode, ProToolsClientErrorCode::commandFailed);
    // The text of the service's error becomes the result's message, so it has to be cut like a
    // name.
    EXPECT_TRUE(isCut(refused.message, u'e')) << refused.message.size();

    // The limit holds for the whole line, not just for the text inside it. "Current session: "
    // with a cut name and its full stop would have 17 + 1001 + 1 = 1019 characters, so such a line
    // has to be cut once more.
    for (const QString& line : log.rawLines())
        EXPECT_LE(line.size(), 1001) << line.left(80).toStdString();
}

// An envelope that gRPC cannot decode is no missing call: the operation says that the reply was unreadable.
TEST_F(AvidProToolsClientTest, AReplyThatCannotBeReadIsReportedSo)
{
    // Registered first, so that the fault meets the refresh's own read of the name.
    registered();
    fake.inject(PTSLCommandID::getSessionName, FakeFault::undecodableEnvelope());
    const ProToolsClientResult result = client().refreshStatus();
    EXPECT_FALSE(result.ok);
    // The call fails inside gRPC, yet it must not be reported as sdkConnectionFailed as status 13
    // was above: the service did answer.
    EXPECT_EQ(result.errorCode, ProToolsClientErrorCode::invalidSDKResponse);
    EXPECT_EQ(result.status, "Invalid SDK Response");
    EXPECT_EQ(result.message, "Pro Tools sent a reply the bridge could not read.");
    // One unreadable reply does not spoil the client; the next refresh works.
    EXPECT_TRUE(client().refreshStatus().ok);
}

} // namespace
