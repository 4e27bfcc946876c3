// The Pro Tools client's result type, the stub, the factory and the scriptable fake.

#include "Model/RurireLogger.h"
#include "ProTools/AvidProToolsClient.h"
#include "ProTools/ProToolsClientFactory.h"
#include "ProTools/StubProToolsClient.h"
#include "support/Printers.h"
#include "support/ScriptableProToolsClient.h"

#include <gtest/gtest.h>

#include <QSet>

#include <thread>

namespace {

TEST(ProToolsClientErrorCode, RawValuesInDeclarationOrderAndOnlyExactText)
{
    // In the order of the enum, because the loop below casts the index to the code: index 4 has to
    // be commandFailed's "COMMAND_FAILED". A code inserted in the middle has to be inserted here
    // at the same place.
    const char* const texts[] = {"PRO_TOOLS_NOT_RUNNING", "SDK_CONNECTION_FAILED", "SDK_REGISTRATION_FAILED",
        "MEMORY_LOCATION_NOT_FOUND", "COMMAND_FAILED", "INVALID_SDK_RESPONSE"};
    // Looks a code up by its text, the reverse of rawValueOf, so each row is checked in both
    // directions.
    const auto codeFrom = [](const char* text) {
        return rurire::valueOf(rurire::proToolsClientErrorCodeRows, &ProToolsClientErrorCodeRow::rawValue,
            QString::fromLatin1(text));
    };
    const auto cases = rurire::valuesOf(rurire::proToolsClientErrorCodeRows);
    ASSERT_EQ(cases.size(), std::size(texts));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i], ProToolsClientErrorCode(i));
        EXPECT_EQ(rurire::rawValueOf(cases[i]), QLatin1String(texts[i]));
        EXPECT_EQ(codeFrom(texts[i]), cases[i]);
    }
    // Near misses: wrong case, a leading space, nothing at all, and a trailing full stop. The
    // lookup neither trims nor folds case.
    for (const char* text : {"command_failed", " COMMAND_FAILED", "", "COMMAND_FAILED."})
        EXPECT_EQ(codeFrom(text), std::nullopt) << text;
    // A set drops duplicates, so a size of six shows that no code is listed twice and that the
    // hash and equality tell them apart.
    EXPECT_EQ(QSet<ProToolsClientErrorCode>(cases.begin(), cases.end()).size(), 6);
}

TEST(ProToolsClientResult, EqualOnlyWhenEveryFieldIsEqual)
{
    ProToolsClientResult a;
    a.memoryLocations = {{1, "A"}, {2, "B"}};
    ProToolsClientResult b = a;
    EXPECT_EQ(a, b);
    // The same two locations in another order make a different result, since the order of the
    // listing counts.
    b.memoryLocations = {{2, "B"}, {1, "A"}};
    EXPECT_NE(a, b);
    b = a;
    b.errorCode = ProToolsClientErrorCode::commandFailed;
    EXPECT_NE(a, b);
    b = a;
    b.sessionPath = "";
    EXPECT_NE(a, b); // an empty path is not no path
}

// Fills in what the stub's answers have in common. Fields not set here keep their defaults, so the
// comparison also fails if the stub sets one of them, such as an error code.
ProToolsClientResult stubResult(const char* status, const char* message, const char* playback,
    std::optional<QString> lastCommand, ProToolsStatusKind kind = ProToolsStatusKind::other)
{
    ProToolsClientResult result;
    result.ok = true;
    result.status = status;
    result.statusKind = kind;
    result.message = message;
    result.sessionName = "Stub Session";
    result.playbackStatus = playback;
    result.lastCommand = std::move(lastCommand);
    return result;
}

TEST(StubProToolsClient, AnswersEveryOperationWithItsFixedSuccess)
{
    StubProToolsClient stub;
    ProToolsClientResult listing = stubResult("Ready (stub)",
        "Stub memory locations: 1 Stub Song 1, 2 Stub Song 2.", "Stopped", "List Memory Locations");
    listing.memoryLocations = {{1, "Stub Song 1"}, {2, "Stub Song 2"}};
    // Builds the expected answer for any number. The cases use 7, 0 and -3, because the stub
    // accepts a number without checking that it is in its own list.
    auto cue = [](qint64 n) {
        ProToolsClientResult result = stubResult("Cued (stub)", "", "Stopped", "Cue");
        result.message = QStringLiteral("Stub cue request sent for memory location %1.").arg(n);
        result.memoryLocation = n;
        return result;
    };
    // The operations are run later, in this order and on the same stub. Playing twice shows that
    // the second answer does not depend on the first.
    const std::pair<std::function<ProToolsClientResult()>, ProToolsClientResult> cases[] = {
        {[&] { return stub.connect(); },
            stubResult("Stub connected", "Stub Pro Tools client connected.", "Stopped", "Connect")},
        {[&] { return stub.getHealth(); },
            stubResult("Session Detected", "Health check passed using stub Pro Tools client.", "Stopped",
                "Health", ProToolsStatusKind::connected)},
        {[&] { return stub.refreshStatus(); },
            stubResult("Session Detected", "Stub session refresh complete.", "Stopped", std::nullopt,
                ProToolsStatusKind::connected)},
        {[&] { return stub.listMemoryLocations(); }, listing},
        {[&] { return stub.cue(7); }, cue(7)},
        {[&] { return stub.cue(0); }, cue(0)},
        {[&] { return stub.cue(-3); }, cue(-3)},
        {[&] { return stub.play(); },
            stubResult("Playing (stub)", "Stub play request sent.", "Playing", "Play")},
        {[&] { return stub.play(); },
            stubResult("Playing (stub)", "Stub play request sent.", "Playing", "Play")},
        {[&] { return stub.stop(); },
            stubResult("Stopped (stub)", "Stub stop request sent.", "Stopped", "Stop")},
    };
    for (const auto& [operation, expected] : cases)
        EXPECT_EQ(operation(), expected) << expected.status.toStdString();
}

// Sets the factory's environment variable for one test and puts back what was there.
class ClientVariable
{
public:
    // The old value is saved before the body changes it. A null `value` removes the variable,
    // which is a different case from setting it to an empty string.
    explicit ClientVariable(const char* value)
        : m_saved(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    // Runs even when an assertion leaves the test early, so later tests in the process see the
    // environment they started with.
    ~ClientVariable()
    {
        if (m_wasSet)
            qputenv(name, m_saved);
        else
            qunsetenv(name);
    }

private:
    static constexpr const char* name = "TAVI_RURIRE_PROTOOLS_CLIENT";
    QByteArray m_saved;
    // Needed beside the saved bytes, because qgetenv returns an empty array both for a variable
    // that is unset and for one that is set but empty.
    bool m_wasSet;
};

TEST(ProToolsClientFactory, TheVariableChoosesTheStubOnlyForTheWordStub)
{
    // Letter case is ignored but spaces are not trimmed. Everything other than the word itself,
    // including an empty or unset variable, gives the real client.
    const std::pair<const char*, bool> cases[] = {
        {"stub", true},
        {"STUB", true},
        {"sTuB", true},
        {" stub", false},
        {"stub ", false},
        {"stubx", false},
        {"", false},
        {"real", false},
        {nullptr, false},
    };
    for (const auto& [value, stub] : cases) {
        // Has to stand before the factory call, which reads the environment. It is destroyed at
        // the end of each pass, so no value leaks into the next case.
        ClientVariable variable(value);
        RurireLogger log;
        const std::shared_ptr<ProToolsClient> client = ProToolsClientFactory::makeDefaultClient(&log);
        ASSERT_TRUE(client);
        // Both types are tested, so a client that is neither the stub nor the real one fails as
        // well.
        EXPECT_EQ(dynamic_cast<StubProToolsClient*>(client.get()) != nullptr, stub)
            << (value ? value : "unset");
        EXPECT_EQ(dynamic_cast<AvidProToolsClient*>(client.get()) != nullptr, !stub)
            << (value ? value : "unset");
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, LogEntry::Level::info);
        EXPECT_EQ(log.entries()[0].message,
            stub ? "Using stub Pro Tools client from TAVI_RURIRE_PROTOOLS_CLIENT=stub."
                 : "Using real Pro Tools Scripting SDK client.");
    }
}

TEST(ProToolsClientFactory, WithoutALogItWritesNothingAndStillBuildsAClient)
{
    // One value for each branch of the factory, since each has its own log line and must do
    // without a log.
    for (const char* value : {"stub", "other"}) {
        ClientVariable variable(value);
        EXPECT_TRUE(ProToolsClientFactory::makeDefaultClient(nullptr)) << value;
    }
}

TEST(ScriptableProToolsClient, AnswersAsScriptedAndHoldsCallsUntilReleased)
{
    using Operation = ScriptableProToolsClient::Operation;
    ScriptableProToolsClient client;
    // With nothing scripted the fake answers as the stub does.
    EXPECT_EQ(client.cue(4), StubProToolsClient().cue(4));

    ProToolsClientResult failure;
    failure.status = "Command Failed";
    failure.statusKind = ProToolsStatusKind::failed;
    failure.errorCode = ProToolsClientErrorCode::commandFailed;
    ProToolsClientResult standing = StubProToolsClient().stop();
    standing.message = "standing";
    // A pushed result is used once and comes before the standing one, although the standing one
    // was set first. The first stop therefore gets the failure, and the second gets the standing
    // result.
    client.setResult(Operation::stop, standing);
    client.pushResult(Operation::stop, failure);
    EXPECT_EQ(client.stop(), failure);
    EXPECT_EQ(client.stop(), standing);

    // From here a call blocks inside the fake, so it has to run on another thread or the test
    // would block itself.
    client.setHolding(true);
    std::thread worker([&] { client.play(); });
    // Counts all calls since the client was made: one cue, two stops and now the play. Waiting for
    // it makes sure that the call has arrived before it is released.
    ASSERT_TRUE(client.waitForCalls(4));
    EXPECT_NE(client.calls().back().thread, std::this_thread::get_id());
    client.release();
    worker.join();
    EXPECT_EQ(client.operations(),
        (std::vector<Operation>{Operation::cue, Operation::stop, Operation::stop, Operation::play}));
    EXPECT_EQ(client.calls().front().memoryLocation, 4);

    // The fifth call is ended by cancel instead of release. Were it left blocked, join would never
    // return.
    std::thread cancelled([&] { client.connect(); });
    ASSERT_TRUE(client.waitForCalls(5));
    client.cancel();
    cancelled.join();
    EXPECT_EQ(client.cancelCount(), 1);
}

} // namespace
