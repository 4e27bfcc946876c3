#include "Model/Json.h"
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"

#include <QJsonObject>

#include <functional>

namespace {

// The health body as the phone reads it.
QJsonObject sentJSON(const RurireHealthResponse& response)
{
    // Goes out to bytes and back, so the assertions see what survives serialisation and not the
    // encoder's own value.
    return rurire::json::parse(rurire::json::compact(rurire::json::encode(response))).toObject();
}

class RurireStateHealth : public CoordinatorFixture
{
protected:
    // Builds a new response on each call, so it shows the state at that moment. The call can also
    // change state: it closes a lapsed pairing session and refreshes the countdown text.
    QJsonObject healthJSON() { return sentJSON(state().healthResponse()); }
};

TEST_F(RurireStateHealth, ReportsEveryFieldWithTheAlwaysPresentKeys)
{
    build();
    const QByteArray body = rurire::json::compact(rurire::json::encode(state().healthResponse()));
    // The whole body is compared, so a key that is added, dropped or renamed fails here. Nothing
    // has been cued and nothing has failed, so lastMemoryLocation and lastError are absent.
    EXPECT_EQ(body,
        R"({"armed":true,"currentSession":"No session loaded","currentSessionPath":"Unavailable from SDK",)"
        R"("dawMode":"proTools","httpPort":5055,"lastCommand":"None","localIPAddress":"10.0.0.2",)"
        R"("midiStatus":"Inactive","ok":true,"pairingEnabled":false,"playbackStatus":"Unavailable from SDK",)"
        R"("proToolsStatus":"Disconnected","requiresPairing":true,"rurireName":"Tavi Rera Doruri","version":"1.0"})");
}

TEST_F(RurireStateHealth, TheLastMemoryLocationIsANumberAndTheLastErrorOnlyWhenThereIsOne)
{
    build();
    state().proTools().cue(12, std::nullopt, [](const ProToolsClientResult&) {});
    // Runs the work the cue queued, so that location 12 is recorded before health is read.
    executor->runAll();
    state().setLastError(QStringLiteral("Something broke"));
    const QJsonObject health = healthJSON();
    EXPECT_EQ(health.value("lastMemoryLocation").toInteger(), 12);
    // QJsonValue has one type for numbers, Double, so this holds for the integer 12 and would fail
    // for the string "12".
    EXPECT_TRUE(health.value("lastMemoryLocation").isDouble());
    EXPECT_EQ(health.value("lastError").toString(), "Something broke");
}

TEST_F(RurireStateHealth, TheMidiRunStateReadsAsItsWord)
{
    storeSwitches(false, true);
    build();
    // The cases share one coordinator and depend on their order: "stopped" needs the source that
    // "started" made, and the failing start needs that source gone.
    const struct
    {
        const char* name;
        std::function<void()> reach;
        MidiRunState runState;
        const char* word;
    } cases[] = {
        {"never started", [] {}, MidiRunState::inactive, "Inactive"},
        {"started", [&] { state().startMidiRurire(); }, MidiRunState::active, "Active"},
        {"stopped", [&] { state().stopMidiRurire(); }, MidiRunState::inactive, "Inactive"},
        {"failed to start",
            [&] {
                midiBackend->sourceFailure = QStringLiteral("no sequencer");
                state().startMidiRurire();
            },
            MidiRunState::failed, "Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        EXPECT_EQ(state().midiStatus(), c.runState);
        EXPECT_EQ(healthJSON().value("midiStatus").toString(), c.word);
        EXPECT_EQ(state().currentOutputStatus(), QStringLiteral("MIDI: ") + QLatin1String(c.word));
    }
}

TEST_F(RurireStateHealth, AStoredModeOtherThanExactlyMidiReportsProTools)
{
    const struct
    {
        const char* stored;
        const char* reported;
    } cases[] = {{"midi", "midi"}, {"MIDI", "proTools"}, {"proTools", "proTools"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The mode is stored before build(), so each case needs a harness of its own.
        CoordinatorHarness harness;
        harness.settings->setValue(QStringLiteral("selectedDAWMode"), QString::fromLatin1(c.stored));
        harness.build();
        EXPECT_EQ(sentJSON(harness.state().healthResponse()).value("dawMode").toString(), c.reported);
    }
}

TEST_F(RurireStateHealth, ALapsedPairingSessionIsClosedByTheReport)
{
    build();
    state().pairing().enablePairing();
    EXPECT_TRUE(healthJSON().value("pairingEnabled").toBool());
    // Drops the lines logged so far, so that the last check sees only what the expiry logs.
    newLogLines();
    // One second past the 300 s that a pairing session lasts.
    now = now.addSecs(301);
    EXPECT_FALSE(healthJSON().value("pairingEnabled").toBool());
    EXPECT_EQ(state().pairingExpiresAtText(), "Not enabled");
    EXPECT_EQ(newLogLines(), QStringList{"WARN Pairing expired."});
}

TEST_F(RurireStateHealth, RefreshesTheCountdownWhileTheSessionLasts)
{
    build();
    state().pairing().enablePairing();
    now = now.addSecs(61);
    // Called only for its effect: making the report rewrites the countdown text.
    healthJSON();
    // 300 s less the 61 s gone leaves 239 s, which is 3:59.
    EXPECT_EQ(state().pairingExpiresAtText(), "3:59");
}

// The phone polls health every few seconds, and each poll starts the MIDI source: a start that succeeds
// clears only its own failure, so an error that reports something else stays in lastError and in health.
TEST_F(RurireStateHealth, AnErrorThatIsNotAMidiStartFailureOutlivesTheNextPoll)
{
    const struct
    {
        const char* name;
        std::function<void()> fail;
    } cases[] = {
        {"a Pro Tools cue that failed",
            [&] {
                client->setResult(ScriptableProToolsClient::Operation::cue,
                    failure(QStringLiteral("Connected"), QStringLiteral("Memory location 3 does not exist."),
                        ProToolsClientErrorCode::commandFailed));
                state().proTools().cue(3, std::nullopt, [](const ProToolsClientResult&) {});
                executor->runAll();
            }},
        {"a MIDI note refused by its check",
            [&] { state().midiSends().sendTestMIDINote(200, 1, std::nullopt); }},
    };
    storeSwitches(true, true);
    build();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fail();
        // Copied before the poll, so that the text health reports afterwards can be compared with
        // it.
        const std::optional<QString> error = state().lastError();
        ASSERT_NE(error, std::nullopt);
        state().healthFromAPI();
        // Shows that the poll's start succeeded, which is the case where the error could have been
        // cleared.
        EXPECT_EQ(state().midiStatus(), MidiRunState::active);
        EXPECT_EQ(healthJSON().value("lastError").toString(), *error);
    }
}

TEST_F(RurireStateHealth, APollClearsAMidiStartFailureOnceTheSourceStarts)
{
    storeSwitches(false, true);
    // Set before the first poll, so that the first start fails.
    midiBackend->sourceFailure = QStringLiteral("no sequencer");
    build();
    state().healthFromAPI();
    EXPECT_EQ(healthJSON().value("lastError").toString(), "Could not start Tavi Doruri MIDI.");

    midiBackend->sourceFailure.reset();
    state().healthFromAPI();
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    // With no error the key is left out, not sent empty.
    EXPECT_FALSE(healthJSON().contains("lastError"));
}

// The MIDI server went away while the source ran and no note was sent since: the next poll notices, says
// why, and the poll after makes a fresh source.
TEST_F(RurireStateHealth, APollNoticesALostMidiServerAndTheNextMakesAFreshSource)
{
    storeSwitches(false, true);
    build();
    state().healthFromAPI();
    newLogLines();
    midiBackend->serverLoss = QStringLiteral("The JACK server has gone away.");
    state().healthFromAPI();
    EXPECT_EQ(healthJSON().value("midiStatus").toString(), "Failed");
    EXPECT_EQ(
        newLogLines(), QStringList{"ERROR Could not start Tavi Doruri MIDI: The JACK server has gone away."});

    midiBackend->serverLoss.reset();
    state().healthFromAPI();
    EXPECT_EQ(healthJSON().value("midiStatus").toString(), "Active");
    // A count of one shows that the dead source was closed and not left open beside the fresh one.
    EXPECT_EQ(midiBackend->openSources(), 1);
    EXPECT_EQ(newLogLines(), QStringList{"INFO Tavi Doruri MIDI is active."});
}

} // namespace
