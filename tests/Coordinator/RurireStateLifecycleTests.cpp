/*
 * Checks what the coordinator's state holds after construction, how its MIDI output starts and
 * stops, and what it logs on the way. A test first sets the surroundings, such as stored settings,
 * files, the local address or a failure in the fake MIDI backend, and then calls build(); whatever
 * construction should see must be in place by then. Afterwards it drives state() and compares
 * published fields, backend records and log lines. logLines() includes the lines from
 * construction, while newLogLines() gives those added since build() or since its own last call, so
 * a bare call discards earlier lines.
 */
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"

#include <QFile>

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class RurireStateLifecycle : public CoordinatorFixture
{
};

TEST_F(RurireStateLifecycle, StartsWithThePublishedInitialValues)
{
    build();
    const RurireState& s = state();
    EXPECT_EQ(s.localIPAddress(), "10.0.0.2");
    EXPECT_EQ(s.httpServerStatus(), "Not started");
    EXPECT_EQ(s.selectedDAWMode(), DAWMode::proTools);
    EXPECT_EQ(s.proToolsStatus().title, "Disconnected");
    EXPECT_EQ(s.midiStatus(), MidiRunState::inactive);
    EXPECT_EQ(s.currentSessionName(), "No session loaded");
    EXPECT_EQ(s.currentSessionPath(), "Unavailable from SDK");
    EXPECT_EQ(s.playbackStatus(), "Unavailable from SDK");
    // These fields have no value yet and share one placeholder text. The memory location is stored
    // as a value rather than text, so it goes through memoryLocationText() first.
    for (const QString& text : {s.lastCommand(), rurire::memoryLocationText(s.lastMemoryLocation()),
             s.lastMIDISongTitle(), s.lastMIDINote(), s.lastMIDIChannel(), s.lastMIDIVelocity()})
        EXPECT_EQ(text, "None");
    EXPECT_EQ(s.lastError(), std::nullopt);
    EXPECT_TRUE(s.isArmed());
    EXPECT_EQ(s.memoryLocationInput(), "1");
    EXPECT_EQ(s.pairingExpiresAtText(), "Not enabled");
    EXPECT_EQ(s.pairingPayloadJSON(), "");
    EXPECT_TRUE(s.pairedDevices().empty());
    EXPECT_FALSE(s.cachedSongLibrary().has_value());
    EXPECT_EQ(s.globalMidiCommands().size(), 8u);
    EXPECT_EQ(s.globalMidiCommandStatus(), "Global MIDI commands ready.");
    EXPECT_EQ(s.outputSettings(), (RurireOutputSettings{.proToolsEnabled = true, .midiEnabled = true}));
    EXPECT_EQ(s.lastTriggerStatus(), LastTriggerStatus::empty());
    EXPECT_EQ(s.httpPort(), 5055);
    EXPECT_EQ(s.midiOutputName(), "Tavi Doruri MIDI");
    EXPECT_EQ(s.rurireURL(), "http://10.0.0.2:5055");
    EXPECT_EQ(s.enabledOutputsText(), "Pro Tools + MIDI");
    EXPECT_EQ(s.currentOutputStatus(), "Pro Tools: Disconnected | MIDI: Inactive");
}

TEST_F(RurireStateLifecycle, ConstructionStartsNothing)
{
    build();
    // Construction may read settings and files, but it must not open MIDI, queue work on the
    // executor or call the Pro Tools client. Those wait for an explicit start, connect or command.
    EXPECT_TRUE(midiBackend->calls().isEmpty());
    EXPECT_EQ(executor->pending(), 0u);
    EXPECT_TRUE(client->calls().empty());
}

TEST_F(RurireStateLifecycle, LogsItsStartInOrder)
{
    build();
    // The whole list is compared, so an added, missing or reordered start line fails here. Other
    // tests in this suite rely on this order when they pick lines by position.
    EXPECT_EQ(logLines(),
        (QStringList{"INFO Tavi Rera Doruri initialized.",
            "INFO Output settings loaded: Pro Tools enabled, MIDI enabled.",
            "INFO Local Mac IP address: 10.0.0.2", "INFO Global MIDI command settings loaded."}));
}

TEST_F(RurireStateLifecycle, TheFactoryLineComesFirstWhenNoClientIsGiven)
{
    // The variable is read during construction, so it is set before build(). Upper case is
    // deliberate: the log line below shows the value as "stub", so letter case does not matter.
    qputenv("TAVI_RURIRE_PROTOOLS_CLIENT", "STUB");
    // Without a client from the harness, the coordinator has to get one from the factory, and only
    // then does the factory log its choice.
    passClient = false;
    build();
    // The environment belongs to the whole process, so the variable is removed again before other
    // tests build their coordinators.
    qunsetenv("TAVI_RURIRE_PROTOOLS_CLIENT");
    ASSERT_FALSE(logLines().isEmpty());
    EXPECT_EQ(logLines().first(), "INFO Using stub Pro Tools client from TAVI_RURIRE_PROTOOLS_CLIENT=stub.");
    EXPECT_EQ(logLines().at(1), "INFO Tavi Rera Doruri initialized.");
}

TEST_F(RurireStateLifecycle, MigratesTheLegacyModeAndLogsIt)
{
    // Only the old single-choice setting is stored, with no switches beside it. That makes
    // construction derive the switches from it: "proTools" becomes Pro Tools on and MIDI off,
    // instead of the default of both on.
    settings->setValue(QStringLiteral("selectedDAWMode"), QStringLiteral("proTools"));
    build();
    EXPECT_EQ(
        state().outputSettings(), (RurireOutputSettings{.proToolsEnabled = true, .midiEnabled = false}));
    EXPECT_EQ(logLines().mid(0, 3),
        (QStringList{"INFO Tavi Rera Doruri initialized.",
            "INFO Legacy DAW mode migrated to output settings.",
            "INFO Output settings loaded: Pro Tools enabled, MIDI disabled."}));
    // The migration leaves a lasting mark in the settings, not just a changed state in memory.
    EXPECT_EQ(settings->value(QStringLiteral("rurireOutputSettingsMigratedFromDAWMode")), QVariant(true));
}

TEST_F(RurireStateLifecycle, StoredSwitchesWinButTheLegacyModeStillSetsTheRunsMode)
{
    // Both the new switches and the old mode are stored here, and they disagree. The switches
    // decide which outputs are enabled, while selectedDAWMode() still follows the old text, so the
    // two values can differ within one run.
    settings->setValue(QStringLiteral("rurireOutputSettings"),
        QByteArray(R"({"proToolsEnabled":true,"midiEnabled":false})"));
    settings->setValue(QStringLiteral("selectedDAWMode"), QStringLiteral("midi"));
    build();
    EXPECT_EQ(
        state().outputSettings(), (RurireOutputSettings{.proToolsEnabled = true, .midiEnabled = false}));
    EXPECT_EQ(state().selectedDAWMode(), DAWMode::midi);
    EXPECT_FALSE(logLines().contains("INFO Legacy DAW mode migrated to output settings."));
}

TEST_F(RurireStateLifecycle, UndecodableSwitchesAreReplacedWithoutTheLegacyLine)
{
    // A lone brace is not complete JSON, so the stored switches cannot be decoded. The replacement
    // comes from the old mode, "midi", giving MIDI only rather than both outputs, yet the
    // migration line is not logged because a switches entry did exist.
    settings->setValue(QStringLiteral("rurireOutputSettings"), QByteArray("{"));
    settings->setValue(QStringLiteral("selectedDAWMode"), QStringLiteral("midi"));
    build();
    EXPECT_EQ(
        state().outputSettings(), (RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = true}));
    EXPECT_FALSE(logLines().contains("INFO Legacy DAW mode migrated to output settings."));
}

TEST_F(RurireStateLifecycle, OnlyTheExactLegacyTextSelectsMidiMode)
{
    // The comparison is case-sensitive: "midi" would select MIDI mode, but "MIDI" is not
    // recognised and leaves the Pro Tools default.
    settings->setValue(QStringLiteral("selectedDAWMode"), QStringLiteral("MIDI"));
    build();
    EXPECT_EQ(state().selectedDAWMode(), DAWMode::proTools);
}

TEST_F(RurireStateLifecycle, WithoutAnAddressTheURLSaysUnavailable)
{
    // With no address found, the placeholder text also ends up inside the URL; the URL is not left
    // empty and the port is still appended.
    localAddress = std::nullopt;
    build();
    EXPECT_EQ(state().localIPAddress(), "Unavailable");
    EXPECT_EQ(state().rurireURL(), "http://Unavailable:5055");
}

TEST_F(RurireStateLifecycle, LoadsTheLibraryAndSavesTheDefaultCommands)
{
    QFile library(dataPath("song-library.json"));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.write(
        R"({"songs":[{"songId":"a","title":"A"},{"songId":"b","title":"B"},{"songId":"c","title":"C"}],)"
        R"("syncedAt":"2024-05-01T12:00:00Z"})");
    // Closing flushes the buffered JSON to disk, so build() reads the complete file.
    library.close();
    build();
    ASSERT_TRUE(state().cachedSongLibrary().has_value());
    EXPECT_EQ(state().cachedSongLibrary()->songs.size(), 3u);
    // Skips the three lines about initialisation, output settings and the IP address. The library
    // line must then come before the one for the global commands.
    EXPECT_EQ(logLines().mid(3),
        (QStringList{
            "INFO Loaded cached song library: 3 songs.", "INFO Global MIDI command settings loaded."}));
    // No command file was written by this test, so its presence shows that construction saved the
    // defaults.
    EXPECT_TRUE(QFile::exists(dataPath("global-midi-commands.json")));
}

// A start that succeeds clears its own failure and leaves any other error standing.
TEST_F(RurireStateLifecycle, StartingMidiTwiceLogsOnceAndClearsOnlyItsOwnFailure)
{
    // The failure is injected at the source, the step after the MIDI client has been created.
    midiBackend->sourceFailure = QStringLiteral("boom");
    build();
    state().startMidiRurire();
    ASSERT_EQ(state().lastError(), "Could not start Tavi Doruri MIDI.");
    newLogLines();
    midiBackend->sourceFailure.reset();
    state().startMidiRurire();
    // The second start finds the source already running and must do nothing. The checks below
    // expect one log line and one open source for the two calls.
    state().startMidiRurire();
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_EQ(newLogLines(), QStringList{"INFO Tavi Doruri MIDI is active."});
    EXPECT_EQ(midiBackend->openSources(), 1);

    state().stopMidiRurire();
    // This error did not come from a MIDI start, so the successful start that follows must not
    // wipe it. Clearing lastError on every success would lose it.
    state().setLastError(QStringLiteral("Earlier"));
    state().startMidiRurire();
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(state().lastError(), "Earlier");
}

TEST_F(RurireStateLifecycle, AFailedMidiStartIsReported)
{
    midiBackend->sourceFailure = QStringLiteral("boom");
    build();
    state().startMidiRurire();
    EXPECT_EQ(state().midiStatus(), MidiRunState::failed);
    EXPECT_EQ(state().lastError(), "Could not start Tavi Doruri MIDI.");
    // The backend's own detail, "boom", goes only to the log; lastError keeps the short text for
    // the user.
    EXPECT_EQ(newLogLines(), QStringList{"ERROR Could not start Tavi Doruri MIDI: MIDI backend error: boom"});
    // The client had already been created when the source failed, so the failed start has to
    // dispose it again.
    EXPECT_EQ(midiBackend->openClients(), 0);
}

// While the MIDI service looks missing after a failed start, only the start that comes with every health
// request may fail at once without an attempt; every start the user asks for makes a real one.
TEST(RurireStateMidiStart, OnlyTheHealthRoutesStartMayWaitForItsTurn)
{
    const QString attempt = QStringLiteral("client 1 Tavi Doruri MIDI Client");
    const HTTPRequest health{QStringLiteral("GET"), QStringLiteral("/api/health"), {}, {}, {}};
    // Sends the request through the real routing code. Both callbacks do nothing, since only the
    // effect on the MIDI state matters here.
    const auto healthRoute = [&](RurireState& s) {
        RurireRoutes::route(
            s, health, QStringLiteral("127.0.0.1:50000"), [](HTTPResponse) {}, [] {});
    };
    // serviceMissing describes the backend at the second start; the first start always meets a
    // missing service. An empty attempt means that no backend call is expected.
    struct Case
    {
        const char* how;
        bool midiEnabled;
        bool serviceMissing;
        std::function<void(RurireState&)> start;
        QString attempt;
        MidiRunState status;
    };
    const Case cases[] = {
        {.how = "the MIDI switch turned on",
            .midiEnabled = false,
            .serviceMissing = true,
            .start = [](RurireState& s) { s.setMIDIOutputEnabled(true); },
            .attempt = attempt,
            .status = MidiRunState::active},
        {.how = "Connect, as on the window's first showing",
            .midiEnabled = true,
            .serviceMissing = true,
            .start = [](RurireState& s) { s.connect(); },
            .attempt = attempt,
            .status = MidiRunState::active},
        {.how = "Health from the window",
            .midiEnabled = true,
            .serviceMissing = true,
            .start = [](RurireState& s) { s.getHealth(); },
            .attempt = attempt,
            .status = MidiRunState::active},
        {.how = "the health route",
            .midiEnabled = true,
            .serviceMissing = true,
            .start = healthRoute,
            .attempt = {},
            .status = MidiRunState::failed},
        {.how = "the health route, the service there again",
            .midiEnabled = true,
            .serviceMissing = false,
            .start = healthRoute,
            .attempt = attempt,
            .status = MidiRunState::active},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case needs its own harness, because a failed or successful start would carry over
        // into the next one.
        CoordinatorHarness h;
        h.storeSwitches(false, c.midiEnabled);
        h.midiBackend->clientFailure = QStringLiteral("no MIDI service");
        h.midiBackend->serviceMissing = true;
        h.build();
        // Brings every case to the same point: a start that failed while the service looked
        // missing. It works with the MIDI switch off too, as the first case shows.
        h.state().startMidiRurire();
        ASSERT_EQ(h.state().midiStatus(), MidiRunState::failed);
        // From here a real attempt would succeed even while serviceMissing is still true. A status
        // that stays failed therefore proves that no attempt was made.
        h.midiBackend->clientFailure.reset();
        h.midiBackend->serviceMissing = c.serviceMissing;
        const qsizetype before = h.midiBackend->calls().size();
        c.start(h.state());
        // value() returns an empty string when the index is past the end, which matches the empty
        // attempt of the case where no call is made.
        EXPECT_EQ(h.midiBackend->calls().value(before), c.attempt);
        EXPECT_EQ(h.state().midiStatus(), c.status);
    }
}

TEST_F(RurireStateLifecycle, StoppingMidiThatNeverRanLogsNothing)
{
    midiBackend->sourceFailure = QStringLiteral("boom");
    build();
    // Nothing has been started yet, so the first stop meets an inactive output. The second one
    // below follows a failed start: it resets the status from failed to inactive, but logs no
    // "stopped" line as nothing was running.
    state().stopMidiRurire();
    EXPECT_EQ(state().midiStatus(), MidiRunState::inactive);
    state().startMidiRurire();
    newLogLines();
    state().stopMidiRurire();
    EXPECT_EQ(state().midiStatus(), MidiRunState::inactive);
    EXPECT_TRUE(newLogLines().isEmpty());
}

TEST_F(RurireStateLifecycle, StoppingMidiDisposesTheSourceAndLogs)
{
    build();
    state().startMidiRurire();
    newLogLines();
    state().stopMidiRurire();
    EXPECT_EQ(state().midiStatus(), MidiRunState::inactive);
    EXPECT_EQ(newLogLines(), QStringList{"INFO Tavi Doruri MIDI stopped."});
    // Stopping releases the client as well as the source, so a later start creates both again.
    EXPECT_EQ(midiBackend->openSources(), 0);
    EXPECT_EQ(midiBackend->openClients(), 0);
}

TEST_F(RurireStateLifecycle, OutputTextsFollowTheSwitches)
{
    // With both switches off the texts use fixed wording instead of joining an empty list of
    // outputs.
    settings->setValue(QStringLiteral("rurireOutputSettings"),
        QByteArray(R"({"proToolsEnabled":false,"midiEnabled":false})"));
    build();
    EXPECT_EQ(state().enabledOutputsText(), "None");
    EXPECT_EQ(state().currentOutputStatus(), "No outputs enabled");
}

TEST_F(RurireStateLifecycle, LogsEachApiRequest)
{
    build();
    // The peer text is logged as given, including its port.
    state().logAPIRequest(
        QStringLiteral("POST"), QStringLiteral("/api/song-trigger"), QStringLiteral("192.168.1.20:51234"));
    EXPECT_EQ(newLogLines(), QStringList{"INFO API POST /api/song-trigger from 192.168.1.20:51234."});
}

} // namespace
