// Registration, the exchange of one command, and how each failure is reported.

#include "ProTools/PtslConnection.h"
#include "ScriptingFixture.h"
#include "support/LoopbackPorts.h"

#include <QJsonDocument>

#include <limits>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Tests either drive a bare PtslConnection, where they call ensureConnected and send themselves,
// or a whole AvidProToolsClient when they need cancel or complete operations. Both talk to the
// fixture's fake service and write to the same collected log.
class PtslConnectionTest : public ScriptingTest
{
protected:
    PtslConnection connection(AvidProToolsClientConfiguration configuration)
    {
        return PtslConnection(std::move(configuration), PtslLog(log.sink()));
    }

    AvidProToolsClientConfiguration configuration() { return testConfiguration(fake.port()); }

    // Runs the operation on another thread and cancels it once the fake has received `command`; returns how
    // long the operation went on after the cancel.
    std::chrono::steady_clock::duration cancelOnceSent(
        AvidProToolsClient& client, qint32 command, const std::function<void()>& operation)
    {
        std::thread worker(operation);
        // Polls for at most 500 times 10 ms, about five seconds. If the command never arrives the
        // cancel is sent anyway, so the join is not left waiting for an operation that nobody
        // ends.
        for (int i = 0; i < 500 && fake.count(command) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        // Taken right before the cancel, so the time spent waiting for the command to arrive is
        // not counted.
        const auto cancelled = std::chrono::steady_clock::now();
        client.cancel();
        worker.join();
        return std::chrono::steady_clock::now() - cancelled;
    }

    // Returns the kind of the client error and writes its text to `message`. Any other exception
    // type passes through and fails the test by itself. When nothing is thrown, the failure is
    // recorded here, `message` is left as it was, and the returned code only satisfies the
    // signature.
    static ProToolsClientErrorCode failureOf(const std::function<void()>& action, QString* message)
    {
        try {
            action();
        } catch (const AvidProToolsClientError& error) {
            *message = error.message();
            return error.kind();
        }
        ADD_FAILURE() << "no failure";
        return ProToolsClientErrorCode::commandFailed;
    }
};

TEST_F(PtslConnectionTest, RegistersOnceAndCarriesTheIssuedSessionIdWithEachTimeLimit)
{
    AvidProToolsClientConfiguration production;
    production.port = fake.port(); // the production time limits
    PtslConnection session = connection(production);
    session.ensureConnected();
    // The second call finds the registration in place and sends nothing, which is why only two
    // requests are expected below.
    session.ensureConnected();
    session.sendRaw(PTSLCommandID::getSessionName);

    const std::vector<FakeRequest> requests = fake.received();
    ASSERT_EQ(requests.size(), 2u);
    const FakeRequest& registration = requests[0];
    EXPECT_EQ(registration.command, PTSLCommandID::registerConnection);
    // No session id exists before the reply to this request, so the registration has to go out
    // with an empty one.
    EXPECT_EQ(registration.sessionId, "");
    EXPECT_EQ(registration.taskId, "");
    EXPECT_EQ(registration.versionedHeaderJson, "");
    EXPECT_EQ(std::tie(registration.version, registration.versionMinor, registration.versionRevision),
        std::make_tuple(2026, 4, 0));
    EXPECT_EQ(QJsonDocument::fromJson(registration.body.toUtf8()).object(),
        (QJsonObject{{"company_name", "Tavi"}, {"application_name", "Tavi Rera Doruri"}}));
    // The limit for registering is 120 seconds and the one for a command 30 seconds. The lower
    // bounds allow a second for the way to the fake, the upper ones a second and a half for
    // rounding.
    EXPECT_GT(registration.deadlineLeft, 119s);
    // The wire rounds a time limit up, at times to the next whole second.
    EXPECT_LE(registration.deadlineLeft, 121500ms);

    EXPECT_EQ(requests[1].sessionId, fake.issuedSessionIds().at(0));
    // A command sent without a body still carries an empty JSON object, not an empty string.
    EXPECT_EQ(requests[1].body, "{}");
    EXPECT_GT(requests[1].deadlineLeft, 29s);
    EXPECT_LE(requests[1].deadlineLeft, 31500ms);

    std::vector<QString> expected = {
        "Creating insecure local gRPC channel.",
        "Command sent: CId_RegisterConnection.",
        R"(Request body: {"company_name":"Tavi","application_name":"Tavi Rera Doruri"})",
    };
    // The registration's reply holds the session id, so its body appears in the summary only as
    // withheld.
    for (const QString& line : summaryLines("CId_RegisterConnection", "<withheld>"))
        expected.push_back(line);
    expected.push_back("Registration/auth success.");
    EXPECT_EQ(log.lines(), expected); // no summary for the quiet exchange
}

TEST_F(PtslConnectionTest, TheSessionIdNeverReachesTheLog)
{
    AvidProToolsClient client(configuration(), log.sink());
    fake.setMemoryLocations({{1, "Intro"}});
    // Makes the first operation that asks for the session name fail, so the lines logged for a
    // failure are searched as well as those for a success.
    fake.inject(PTSLCommandID::getSessionName, FakeFault::taskStatus(4));
    for (const auto& operation :
        std::vector<std::function<ProToolsClientResult()>>{[&] { return client.connect(); },
            [&] { return client.getHealth(); }, [&] { return client.refreshStatus(); },
            [&] { return client.cue(1); }, [&] { return client.play(); }, [&] { return client.stop(); }})
        operation();
    const QString issued = fake.issuedSessionIds().at(0);
    // Without this check an empty log would let the loop below pass without having looked at
    // anything.
    ASSERT_FALSE(log.lines().empty());
    for (const QString& line : log.rawLines())
        EXPECT_FALSE(line.contains(issued)) << line.toStdString();
}

TEST_F(PtslConnectionTest, ARegistrationWithoutAUsableSessionIdLeavesTheClientUnregistered)
{
    struct Case
    {
        const char* body; // the registration's reply
        ProToolsClientErrorCode kind;
        const char* message; // its start
    };
    // A missing id and an empty one both parse, and are then refused as a failed registration. A
    // null id does not parse, and an empty body is refused before parsing, so these two count as
    // invalid responses.
    const Case cases[] = {
        {.body = R"({})",
            .kind = ProToolsClientErrorCode::sdkRegistrationFailed,
            .message = "RegisterConnection returned an empty session_id."},
        {.body = R"({"session_id":null})",
            .kind = ProToolsClientErrorCode::invalidSDKResponse,
            .message = "Could not parse CId_RegisterConnection response body: "},
        {.body = R"({"session_id":""})",
            .kind = ProToolsClientErrorCode::sdkRegistrationFailed,
            .message = "RegisterConnection returned an empty session_id."},
        {.body = "",
            .kind = ProToolsClientErrorCode::invalidSDKResponse,
            .message = "CId_RegisterConnection returned an empty response body."},
    };
    for (const Case& c : cases) {
        // Keeps the count at the end of the pass to this case's own two registrations.
        fake.clearReceived();
        PtslConnection session = connection(configuration());
        fake.inject(PTSLCommandID::registerConnection, FakeFault::body(QString::fromUtf8(c.body)));
        QString text;
        EXPECT_EQ(failureOf([&] { session.ensureConnected(); }, &text), c.kind) << c.body;
        EXPECT_TRUE(text.startsWith(QLatin1String(c.message))) << c.body << ": " << text.toStdString();

        // The fault was used up by the first attempt, so this one succeeds. It must send a
        // registration again, giving a count of two: had the failed attempt been remembered as
        // registered, the count would stay at one.
        session.ensureConnected();
        EXPECT_EQ(fake.count(PTSLCommandID::registerConnection), 2) << c.body;
    }
}

TEST_F(PtslConnectionTest, AServiceThatIsNotThereIsReportedAsNotRunningAtOnce)
{
    RefusingPort closed;
    AvidProToolsClientConfiguration target = configuration();
    target.port = closed.port();
    PtslConnection session = connection(target);
    const auto started = std::chrono::steady_clock::now();
    QString message;
    EXPECT_EQ(
        failureOf([&] { session.ensureConnected(); }, &message), ProToolsClientErrorCode::proToolsNotRunning);
    EXPECT_EQ(message,
        QStringLiteral("Pro Tools SDK is not accepting connections at 127.0.0.1:%1.").arg(closed.port()));
    // A refused connection has to be reported when it is refused, without retrying until a time
    // limit runs out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(PtslConnectionTest, ACallThatRunsOutOfTimeGivesTheTimeoutMessage)
{
    SilentListener silent;
    AvidProToolsClientConfiguration mute = configuration();
    mute.port = silent.port();
    // Only the registration gets the short limit here, because a listener that never speaks lets
    // the exchange go no further.
    mute.registerTimeout = 300ms;

    AvidProToolsClientConfiguration slow = configuration();
    slow.commandTimeout = 300ms;
    // Two faults wait for the same command and are used in the order they were injected: the
    // second case meets the hang, the third the delayed reply. Reordering the cases would swap
    // them.
    fake.inject(PTSLCommandID::getSessionName, FakeFault::hang());
    // Longer than the 2500 ms allowed below, so a client that waited for the late reply instead of
    // stopping at its 300 ms limit would fail the test.
    fake.inject(PTSLCommandID::getSessionName, FakeFault::delayed(3s));

    struct Case
    {
        const char* what;
        AvidProToolsClientConfiguration configuration;
        std::function<void(PtslConnection&)> action;
    };
    const Case cases[] = {
        {.what = "a listener that never speaks",
            .configuration = mute,
            .action = [](PtslConnection& c) { c.ensureConnected(); }},
        {.what = "a service that never answers",
            .configuration = slow,
            .action =
                [](PtslConnection& c) {
                    c.ensureConnected();
                    c.sendRaw(PTSLCommandID::getSessionName);
                }},
        {.what = "a reply after the deadline",
            .configuration = slow,
            .action =
                [](PtslConnection& c) {
                    c.ensureConnected();
                    c.sendRaw(PTSLCommandID::getSessionName);
                }},
        {.what = "a limit already past",
            .configuration = slow,
            .action =
                [](PtslConnection& c) {
                    c.ensureConnected();
                    // The smallest value the type can hold. Turned into nanoseconds without a
                    // check it would overflow, possibly into a limit far in the future, so it also
                    // tests the conversion.
                    c.sendRaw(PTSLCommandID::getSessionName, std::nullopt, std::chrono::milliseconds::min());
                }},
    };
    for (const Case& c : cases) {
        PtslConnection session = connection(c.configuration);
        const auto started = std::chrono::steady_clock::now();
        QString message;
        EXPECT_EQ(
            failureOf([&] { c.action(session); }, &message), ProToolsClientErrorCode::sdkConnectionFailed)
            << c.what;
        // All four cases have to give the same message, wherever the time ran out.
        EXPECT_EQ(message, PtslErrors::timeoutMessage()) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms) << c.what;
    }

    // The connection stays usable after a time-out, and a limit too large for nanoseconds means no limit.
    PtslConnection session = connection(slow);
    // A fresh connection, but to the same fake, which has to be answering normally again after the
    // hung and delayed calls.
    session.ensureConnected();
    EXPECT_EQ(session.sendRaw(PTSLCommandID::getSessionName, std::nullopt, std::chrono::milliseconds::max()),
        QByteArray(R"({"session_name":"Show"})"));
    // More than a year left shows that the largest value neither wrapped round into the past nor
    // fell back to the 300 ms command limit.
    EXPECT_GT(fake.received().back().deadlineLeft, std::chrono::hours(24 * 365));
}

TEST_F(PtslConnectionTest, ServiceStatusesMapOntoTheClientsFailures)
{
    struct Case
    {
        int code; // the gRPC status
        const char* detail;
        ProToolsClientErrorCode kind;
        QString expected;
    };
    // Unavailable (14) and deadline exceeded (4) have messages of their own, and the service's
    // detail is dropped. The other codes are written as name, number and detail, so 13 with "boom"
    // gives "gRPC internal error (13): boom." An empty detail becomes "no details".
    const Case cases[] = {
        {.code = 14,
            .detail = "x",
            .kind = ProToolsClientErrorCode::proToolsNotRunning,
            .expected
            = QStringLiteral("Pro Tools SDK is not accepting connections at 127.0.0.1:%1.").arg(fake.port())},
        {.code = 4,
            .detail = "late",
            .kind = ProToolsClientErrorCode::sdkConnectionFailed,
            .expected = PtslErrors::timeoutMessage()},
        {.code = 13,
            .detail = "boom",
            .kind = ProToolsClientErrorCode::sdkConnectionFailed,
            .expected = "gRPC internal error (13): boom."},
        {.code = 7,
            .detail = "",
            .kind = ProToolsClientErrorCode::sdkConnectionFailed,
            .expected = "gRPC permission denied (7): no details."},
        {.code = 12,
            .detail = "m",
            .kind = ProToolsClientErrorCode::sdkConnectionFailed,
            .expected = "gRPC unimplemented (12): m."},
    };
    // Registered once for all the cases. The first case reports the service as unavailable, yet
    // the sends that follow must still reach the fake without another ensureConnected, or the
    // later faults would never be met.
    PtslConnection session = connection(configuration());
    session.ensureConnected();
    for (const Case& c : cases) {
        fake.inject(
            PTSLCommandID::getSessionName, FakeFault::grpcStatus(c.code, QString::fromUtf8(c.detail)));
        QString message;
        EXPECT_EQ(failureOf([&] { session.sendRaw(PTSLCommandID::getSessionName); }, &message), c.kind)
            << c.code;
        EXPECT_EQ(message, c.expected);
    }
}

TEST_F(PtslConnectionTest, RepliesAreCheckedForErrorsStatusAndBody)
{
    // Four entries of which three count: "A", one without a message that gets a standard text, and
    // "B". "W" is left out because it is marked as a warning, so the joined message is "A; Unknown
    // SDK command error.; B".
    const QString mixed
        = R"({"errors":[{"command_error_message":"A"},{"is_warning":false},)"
          R"({"command_error_message":"W","is_warning":true},{"command_error_message":"B"}]})";
    const QString warning = R"({"errors":[{"command_error_message":"W","is_warning":true}]})";
    struct Case
    {
        FakeFault fault;
        qint32 command;
        std::optional<ProToolsClientErrorCode> kind; // none: success
        QString message; // the message, or its start for a parse failure
    };
    // The cases follow the order of a reply's parts: error JSON, task status, envelope, body.
    // Error text that is not JSON, or that has no list of errors, becomes the message unchanged.
    // An empty envelope reads as Queued, because a protobuf field that was not sent has the value
    // zero.
    const Case cases[] = {
        {.fault = FakeFault::errorJson(warning),
            .command = PTSLCommandID::getSessionName,
            .kind = std::nullopt,
            .message = {}},
        {.fault = FakeFault::errorJson("oops"),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::commandFailed,
            .message = "oops"},
        {.fault = FakeFault::errorJson(R"({"foo":1})"),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::commandFailed,
            .message = R"({"foo":1})"},
        {.fault = FakeFault::errorJson(mixed),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::commandFailed,
            .message = "A; Unknown SDK command error.; B"},
        {.fault = FakeFault::taskStatus(4),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::commandFailed,
            .message = "CId_GetSessionName failed with status TStatus_Failed."},
        {.fault = FakeFault::taskStatus(5),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::commandFailed,
            .message = "CId_GetSessionName failed with status TStatus_WaitingForUserInput."},
        {.fault = FakeFault::taskStatus(6),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::commandFailed,
            .message = "CId_GetSessionName failed with status TStatus_CompletedWithBadResponse."},
        {.fault = FakeFault::taskStatus(7),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::commandFailed,
            .message = "CId_GetSessionName failed with status TStatus_FailedWithBadErrorResponse."},
        {.fault = FakeFault::taskStatus(9),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::commandFailed,
            .message = "CId_GetSessionName failed with status UNKNOWN(9)."},
        {.fault = FakeFault::emptyEnvelope(),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::commandFailed,
            .message = "CId_GetSessionName failed with status TStatus_Queued."},
        // gRPC would report the envelope it could not decode as an unimplemented call.
        {.fault = FakeFault::undecodableEnvelope(),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::invalidSDKResponse,
            .message = "Pro Tools sent a reply the bridge could not read."},
        {.fault = FakeFault::undecodableEnvelope(),
            .command = PTSLCommandID::togglePlayState,
            .kind = ProToolsClientErrorCode::invalidSDKResponse,
            .message = "Pro Tools sent a reply the bridge could not read."},
        {.fault = FakeFault::body(""),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::invalidSDKResponse,
            .message = "CId_GetSessionName returned an empty response body."},
        {.fault = FakeFault::body("{"),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::invalidSDKResponse,
            .message = "Could not parse CId_GetSessionName response body: "},
        {.fault = FakeFault::body(R"({"session_name":5})"),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::invalidSDKResponse,
            .message = "Could not parse CId_GetSessionName response body: "},
        {.fault = FakeFault::body(R"({"session_name":null})"),
            .command = PTSLCommandID::getSessionName,
            .kind = ProToolsClientErrorCode::invalidSDKResponse,
            .message = "Could not parse CId_GetSessionName response body: "},
        {.fault = FakeFault::body(R"({"session_name":"S","extra":[1]})"),
            .command = PTSLCommandID::getSessionName,
            .kind = std::nullopt,
            .message = {}},
        // Commands whose reply body is not read succeed without one.
        {.fault = FakeFault::body(""),
            .command = PTSLCommandID::togglePlayState,
            .kind = std::nullopt,
            .message = {}},
    };
    PtslConnection session = connection(configuration());
    session.ensureConnected();
    for (const Case& c : cases) {
        // Cleared for each case, so the check for the error JSON cannot be met by a line from an
        // earlier one.
        log.clear();
        fake.inject(c.command, c.fault);
        QString message;
        // Only the session name goes through the typed send, which parses the body. The other
        // command uses sendRaw, and so an empty body is no failure for it.
        const std::function<void()> exchange = [&] {
            if (c.command == PTSLCommandID::getSessionName)
                session.send<PtslJson::SessionNameResponse>(c.command);
            else
                session.sendRaw(c.command);
        };
        if (!c.kind) {
            EXPECT_NO_THROW(exchange()) << c.message.toStdString() << int(c.fault.kind);
            continue;
        }
        EXPECT_EQ(failureOf(exchange, &message), *c.kind) << c.message.toStdString();
        // Compares the start only, because a parse failure continues with the parser's own
        // description. For the other cases the expected text is the whole message.
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        if (c.fault.kind == FakeFault::Kind::errorJson) {
            EXPECT_TRUE(log.contains("Response error JSON: " + c.fault.text)); // also on a quiet exchange
        }
    }
    fake.inject(PTSLCommandID::getSessionName, FakeFault::errorJson(warning));
    log.clear();
    session.sendRaw(PTSLCommandID::getSessionName);
    // A warning does not fail the command but is still logged. It is the only line, since a quiet
    // exchange that succeeds writes no summary.
    EXPECT_EQ(log.lines(), std::vector<QString>{"Response error JSON: " + warning});
}

TEST_F(PtslConnectionTest, BodiesAreSentAsCompactJsonAndInvalidOnesAreNotSent)
{
    PtslConnection session = connection(configuration());
    QString message;
    // Sending does not register by itself: without ensureConnected first, the call fails before
    // anything goes out.
    EXPECT_EQ(failureOf([&] { session.sendRaw(PTSLCommandID::getSessionName); }, &message),
        ProToolsClientErrorCode::sdkConnectionFailed);
    EXPECT_EQ(message, "PTSL client is not initialized.");

    session.ensureConnected();
    // Removes the registration from the record, so that the count of zero below speaks only of the
    // invalid request.
    fake.clearReceived();
    EXPECT_EQ(
        failureOf(
            [&] {
                // JSON has no way to write NaN, and Qt's writer would put null in its place. The
                // body therefore has to be refused before it is written, or the service would
                // receive a null number.
                session.sendRaw(PTSLCommandID::selectMemoryLocation, QJsonObject{{"number", std::nan("")}});
            },
            &message),
        ProToolsClientErrorCode::commandFailed);
    EXPECT_EQ(message, "SDK request body is not valid JSON.");
    EXPECT_EQ(fake.received().size(), 0u);
}

TEST_F(PtslConnectionTest, AnUnreachableServiceMakesTheNextCallRegisterAgain)
{
    PtslConnection session = connection(configuration());
    session.ensureConnected();
    // Read while the fake is running, because it has to come back on this same port for the
    // connection to find it.
    const int port = fake.port();

    // Other failures keep the registration, the service's own errors too.
    fake.inject(PTSLCommandID::getSessionName, FakeFault::grpcStatus(4));
    fake.inject(PTSLCommandID::getSessionName, FakeFault::grpcStatus(13, "boom"));
    fake.inject(PTSLCommandID::getSessionName,
        FakeFault::errorJson(
            R"({"errors":[{"command_error_type":"PT_NoOpenedSession","command_error_message":"None open"}]})"));
    fake.inject(PTSLCommandID::getSessionName,
        FakeFault::errorJson(
            R"({"errors":[{"command_error_type":"PT_UnknownError","command_error_message":"boom"}]})"));
    // One pass for each of the four faults above. After each failure ensureConnected has to find
    // the registration still valid, so the count stays at one. Here a deadline (4), an internal
    // error (13) and errors reported by Pro Tools itself do not mean that the service is gone.
    for (int i = 0; i < 4; ++i) {
        EXPECT_THROW(session.sendRaw(PTSLCommandID::getSessionName), AvidProToolsClientError);
        session.ensureConnected();
    }
    EXPECT_EQ(fake.count(PTSLCommandID::registerConnection), 1);

    // Pro Tools quits and starts again on the same port.
    fake.stop();
    QString message;
    // The call that discovers the loss fails and is not repeated behind the caller's back. It only
    // drops the registration, so that the next ensureConnected starts over.
    EXPECT_EQ(failureOf([&] { session.sendRaw(PTSLCommandID::getSessionName); }, &message),
        ProToolsClientErrorCode::proToolsNotRunning);
    ASSERT_TRUE(fake.start(port));
    log.clear();
    // The commands compared below are then only those sent after the restart.
    fake.clearReceived();
    session.ensureConnected();
    session.sendRaw(PTSLCommandID::getSessionName);
    // The old channel is not reused: a new one is created before registering.
    EXPECT_EQ(log.lines().at(0), "Creating insecure local gRPC channel.");
    EXPECT_EQ(fake.commands(),
        (std::vector<qint32>{PTSLCommandID::registerConnection, PTSLCommandID::getSessionName}));
    // A restarted service does not know the old id, so the command has to carry the one from the
    // second registration. The fake keeps its list of issued ids across the restart, hence two in
    // all.
    EXPECT_EQ(fake.received().back().sessionId, fake.issuedSessionIds().back());
    EXPECT_EQ(fake.issuedSessionIds().size(), 2u);
}

TEST_F(PtslConnectionTest, CancelEndsABlockedRegistrationAndRefusesLaterCalls)
{
    // With the production limit of 120 seconds, an end within five seconds can only come from the
    // cancel and not from the time limit.
    AvidProToolsClientConfiguration production;
    production.port = fake.port();
    AvidProToolsClient client(production, log.sink());
    fake.inject(PTSLCommandID::registerConnection, FakeFault::hang());

    ProToolsClientResult result;
    EXPECT_LT(
        cancelOnceSent(client, PTSLCommandID::registerConnection, [&] { result = client.connect(); }), 5s);
    EXPECT_EQ(result.errorCode, ProToolsClientErrorCode::sdkConnectionFailed);
    // The call that was under way ends with gRPC's own cancelled status, while a call made
    // afterwards gets the client's own message.
    EXPECT_TRUE(result.message.startsWith("gRPC cancelled (1)")) << result.message.toStdString();

    fake.clearReceived();
    // Cancelling is final for this client. A later operation is refused locally, and the empty
    // record below shows that not even a registration was tried.
    const ProToolsClientResult later = client.listMemoryLocations();
    EXPECT_EQ(later.errorCode, ProToolsClientErrorCode::sdkConnectionFailed);
    EXPECT_EQ(later.message, "The Pro Tools call was cancelled.");
    EXPECT_EQ(fake.received().size(), 0u);
}

TEST_F(PtslConnectionTest, CancelEndsTheWaitForTheTransport)
{
    AvidProToolsClient client(configuration(), log.sink());
    // The toggle is accepted but the transport never changes, so play goes on waiting after its
    // command was answered. The cancel therefore has to end this wait, and not just a gRPC call in
    // progress.
    fake.setToggle(FakeScriptingServer::Toggle::stuck);
    ProToolsClientResult result;
    EXPECT_LT(
        cancelOnceSent(client, PTSLCommandID::togglePlayState, [&] { result = client.play(); }), 1500ms);
    EXPECT_FALSE(result.ok);
}

TEST(PtslErrors, DescribeStatusCodesAndOtherFailures)
{
    // Indexed by the status code, so the entries have to stay in numeric order from 0 to 16.
    const char* const descriptions[] = {
        "ok (0)",
        "cancelled (1)",
        "unknown (2)",
        "invalid argument (3)",
        "deadline exceeded (4)",
        "not found (5)",
        "already exists (6)",
        "permission denied (7)",
        "resource exhausted (8)",
        "failed precondition (9)",
        "aborted (10)",
        "out of range (11)",
        "unimplemented (12)",
        "internal error (13)",
        "unavailable (14)",
        "data loss (15)",
        "unauthenticated (16)",
    };
    for (int code = 0; code <= 16; ++code)
        EXPECT_EQ(PtslErrors::describeStatusCode(code), QLatin1String(descriptions[code]));
    // A code outside the table is written as its bare number, without a name or brackets, and a
    // negative one must not be used as an index.
    EXPECT_EQ(PtslErrors::describeStatusCode(17), "17");
    EXPECT_EQ(PtslErrors::describeStatusCode(-1), "-1");

    // Three wordings that are recognised as a time-out and replaced by the common message. Any
    // other description is passed on unchanged, as the last check shows.
    for (const char* description : {"RPCTimedOut", "Operation timed out", "deadline exceeded (x)"}) {
        const AvidProToolsClientError error = PtslErrors::mapConnectionError(QString::fromUtf8(description));
        EXPECT_EQ(error.kind(), ProToolsClientErrorCode::sdkConnectionFailed);
        EXPECT_EQ(error.message(), PtslErrors::timeoutMessage()) << description;
    }
    EXPECT_EQ(PtslErrors::mapConnectionError("socket closed").message(), "socket closed");
}

TEST(PtslSummary, HeaderAndBodyLines)
{
    EXPECT_EQ(PtslSummary::headerLine(42, "", 3, 0, 2026, 4, 0),
        "Response header: command=CId_GetSessionName task_id=<none> status=TStatus_Completed progress=0 "
        "host_api=2026.4.0");
    EXPECT_EQ(PtslSummary::headerLine(0, "t-1", 9, 50, 2025, 1, 2),
        "Response header: command=UNKNOWN(0) task_id=t-1 status=UNKNOWN(9) progress=50 host_api=2025.1.2");

    // Each "e" is followed by a combining acute accent, which gives two code units for what a
    // reader sees as one character. A limit counted in code units would already reject this body.
    const QString combining
        = QString(600, QChar(u'e')).replace(QStringLiteral("e"), QStringLiteral("e\u0301"));
    struct Case
    {
        QString body;
        bool withheld;
        QString line;
    };
    // A body of up to 600 characters is written out, and a longer one is replaced by its length.
    // An empty body is shown as empty even when it is to be withheld, since there is nothing to
    // hide. The CR LF case has 601 code units but counts as 600 characters, so it is still written
    // out.
    const Case cases[] = {
        {.body = "", .withheld = false, .line = "Response body JSON: <empty>"},
        {.body = "", .withheld = true, .line = "Response body JSON: <empty>"},
        {.body = R"({"session_id":"s"})", .withheld = true, .line = "Response body JSON: <withheld>"},
        {.body = QString(600, 'a'), .withheld = false, .line = "Response body JSON: " + QString(600, 'a')},
        {.body = QString(601, 'a'), .withheld = false, .line = "Response body JSON: 601 characters."},
        {.body = QString(600, QChar(0xe9)),
            .withheld = false,
            .line = "Response body JSON: " + QString(600, QChar(0xe9))},
        {.body = combining,
            .withheld = false,
            .line = "Response body JSON: " + combining}, // 1200 code units, 600 characters
        {.body = combining + "a", .withheld = false, .line = "Response body JSON: 601 characters."},
        // A CR LF pair is one character.
        {.body = QString(599, 'a') + "\r\n",
            .withheld = false,
            .line = "Response body JSON: " + QString(599, 'a') + "\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PtslSummary::bodyLine(c.body, c.withheld), c.line) << c.body.size();
}

TEST(PtslTimeLimits, SaturateInsteadOfOverflowing)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    EXPECT_EQ(saturatedNanoseconds(30s), 30'000'000'000);
    EXPECT_EQ(saturatedNanoseconds(120s), 120'000'000'000);
    // The last whole millisecond that fits: the largest 64-bit count is 9,223,372,036,854,775,807
    // nanoseconds. One millisecond more would need 9,223,372,036,855,000,000 and is held at the
    // maximum.
    EXPECT_EQ(saturatedNanoseconds(9'223'372'036'854ms), 9'223'372'036'854'000'000);
    EXPECT_EQ(saturatedNanoseconds(9'223'372'036'855ms), most);
    EXPECT_EQ(saturatedNanoseconds(std::chrono::milliseconds::max()), most);
    // The same on the negative side, held at the minimum instead of wrapping round to a positive
    // limit. A small negative limit such as -300 ms is converted exactly and stays negative, so it
    // still means a time already past.
    EXPECT_EQ(saturatedNanoseconds(-9'223'372'036'855ms), least);
    EXPECT_EQ(saturatedNanoseconds(-300ms), -300'000'000);
}

} // namespace
