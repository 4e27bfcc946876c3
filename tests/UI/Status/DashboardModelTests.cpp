/*
 * Builds dashboard snapshots by hand and checks the texts, tones and actions the model derives
 * from them, with no coordinator or widgets involved. The tests start from one healthy running
 * snapshot, change the fields in question and build a new model, so a different result comes from
 * those fields. The model's lists are read by position: tiles 0 to 3 are Device, Songs, Remote and
 * URL, hero chips 0 and 1 are Last Action and Doruri, and activity items 1 and 2 are the last
 * status and Last Sync.
 */
#include "UI/StatusTestSupport.h"
#include "support/Printers.h"
#include "support/TestModels.h"

#include "UI/Status/DashboardModel.h"

namespace {

// A bridge that is running, armed, with both outputs on and ready, and nothing synced or paired.
DashboardSnapshot runningBridge()
{
    // The URL, the outputs text and the output status are separate fields here, not worked out
    // from the switches, so a test that flips a switch must set the matching text itself if its
    // checks depend on it.
    DashboardSnapshot s;
    s.httpServer = {RurireServerRunState::running, 5055};
    s.rurireURL = QStringLiteral("http://192.0.2.10:5055");
    s.enabledOutputsText = QStringLiteral("Pro Tools + MIDI");
    s.currentOutputStatus = QStringLiteral("Pro Tools: Playing | MIDI: Active");
    s.isArmed = true;
    s.lastCommand = QStringLiteral("None");
    s.lastError = std::nullopt;
    s.outputSettings = {.proToolsEnabled = true, .midiEnabled = true};
    s.proToolsStatusKind = ProToolsStatusKind::connected;
    s.midiStatus = MidiRunState::active;
    s.currentSessionName = QStringLiteral("Show");
    s.midiOutputName = QStringLiteral("Tavi Doruri MIDI");
    s.localIPAddress = QStringLiteral("192.0.2.10");
    // empty() holds the time that stands for no trigger, so a test that wants one on record has to
    // set a later receivedAt.
    s.lastTriggerStatus = LastTriggerStatus::empty();
    return s;
}

// Expected texts such as 9:41 PM for 21:41 UTC hold in one locale and time zone only, which is why
// the tests share a pinned fixture.
class DashboardModelTest : public PinnedLocale
{
};

// An output's switch and status, and what its tile shows.
template <typename Status> struct OutputCase
{
    // When this is false the expected value is Disabled and the tone neutral, whatever the status
    // says.
    bool enabled;
    Status status;
    const char* value;
    StatusPillTone tone;
};

TEST_F(DashboardModelTest, ServerStatusDrivesHeadlineDetailCopyAndTones)
{
    using enum RurireServerRunState;
    struct Case
    {
        RurireServerStatus status;
        const char* headline;
        const char* detail;
        bool copy;
        StatusPillTone tone;
    };
    const Case cases[] = {
        {.status = {running, 5055},
            .headline = "Ready",
            .detail = "http://192.0.2.10:5055",
            .copy = true,
            .tone = StatusPillTone::success},
        {.status = {notStarted},
            .headline = "Not started",
            .detail = "HTTP server not started",
            .copy = false,
            .tone = StatusPillTone::warning},
        {.status = {portInUse},
            .headline = "Port in use",
            .detail = "HTTP server port in use",
            .copy = false,
            .tone = StatusPillTone::warning},
        {.status = {stopped},
            .headline = "Stopped",
            .detail = "HTTP server stopped",
            .copy = false,
            .tone = StatusPillTone::warning},
        {.status = {failed},
            .headline = "Failed",
            .detail = "HTTP server failed",
            .copy = false,
            .tone = StatusPillTone::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rurire::httpServerStatusText(c.status).toStdString());
        // The snapshot keeps its URL in every case, so a hero without a copy value is down to the
        // server status and not to a missing address.
        DashboardSnapshot s = runningBridge();
        s.httpServer = c.status;
        const DashboardModel model(s);
        const DashboardHero hero = model.hero();
        EXPECT_EQ(hero.rurireStatus, c.headline);
        EXPECT_EQ(hero.rurireDetail, c.detail);
        // The copy value exists only where the detail line is the URL; in the other four rows the
        // detail is a status sentence.
        EXPECT_EQ(hero.rurireDetailCopyValue.has_value(), c.copy);
        if (c.copy) {
            EXPECT_EQ(*hero.rurireDetailCopyValue, "http://192.0.2.10:5055");
        }
        EXPECT_EQ(hero.tone, c.tone);
        EXPECT_EQ(hero.chips()[1], (DashboardChip{"Doruri", c.headline, "link", c.tone}));
        const DashboardTile url = model.metricTiles()[3];
        EXPECT_EQ(url.tone, c.tone);
        // The URL tile shows the address and keeps its copy button whatever the server does.
        EXPECT_EQ(url.value, "192.0.2.10");
        EXPECT_EQ(url.detail, "http://192.0.2.10:5055");
        EXPECT_EQ(url.detailCopyValue, std::optional<QString>("http://192.0.2.10:5055"));
    }
}

TEST_F(DashboardModelTest, ProToolsTileFollowsSwitchAndReadyStatuses)
{
    // The first row has a connected session with the switch off and expects Disabled, so the
    // switch outranks the status. With the switch on, connected is the one kind that gives Ready;
    // disconnected, failed and other share one text and stay neutral.
    const OutputCase<ProToolsStatusKind> cases[] = {
        {false, ProToolsStatusKind::connected, "Disabled", StatusPillTone::neutral},
        {true, ProToolsStatusKind::connected, "Ready", StatusPillTone::success},
        {true, ProToolsStatusKind::connected, "Ready", StatusPillTone::success},
        {true, ProToolsStatusKind::connected, "Ready", StatusPillTone::success},
        {true, ProToolsStatusKind::connected, "Ready", StatusPillTone::success},
        {true, ProToolsStatusKind::connected, "Ready", StatusPillTone::success},
        {true, ProToolsStatusKind::connected, "Ready", StatusPillTone::success},
        {true, ProToolsStatusKind::connected, "Ready", StatusPillTone::success},
        {true, ProToolsStatusKind::connected, "Ready", StatusPillTone::success},
        {true, ProToolsStatusKind::other, "No session connected", StatusPillTone::neutral},
        {true, ProToolsStatusKind::other, "No session connected", StatusPillTone::neutral},
        {true, ProToolsStatusKind::disconnected, "No session connected", StatusPillTone::neutral},
        {true, ProToolsStatusKind::other, "No session connected", StatusPillTone::neutral},
        {true, ProToolsStatusKind::failed, "No session connected", StatusPillTone::neutral},
        {true, ProToolsStatusKind::other, "No session connected", StatusPillTone::neutral},
    };
    for (const OutputCase<ProToolsStatusKind>& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " " << int(c.status));
        DashboardSnapshot s = runningBridge();
        s.outputSettings.proToolsEnabled = c.enabled;
        s.proToolsStatusKind = c.status;
        const DashboardTile tile = DashboardModel(s).proToolsTile();
        EXPECT_EQ(tile.value, c.value);
        EXPECT_EQ(tile.tone, c.tone);
        EXPECT_EQ(tile.isEnabled, c.enabled);
        EXPECT_EQ(tile.detail, c.enabled ? "Show" : "Output disabled");
        // The optional has to be spelled out: std::nullopt and a bare string literal have no
        // common type for the conditional.
        EXPECT_EQ(tile.actionTitle, c.enabled ? std::nullopt : std::optional<QString>("Enable"));
        EXPECT_EQ(tile.action, c.enabled ? DashboardAction::none : DashboardAction::enableProTools);
        EXPECT_EQ(tile.systemImage, "waveform");
    }
}

TEST_F(DashboardModelTest, MidiTileShowsTheStatusItselfWhenOn)
{
    // Unlike the Pro Tools tile, a MIDI output that is on but inactive or failed gets a warning
    // tone. The last row is active with the switch off, and the switch still wins.
    const OutputCase<MidiRunState> cases[] = {
        {true, MidiRunState::active, "Active", StatusPillTone::success},
        {true, MidiRunState::inactive, "Inactive", StatusPillTone::warning},
        {true, MidiRunState::failed, "Failed", StatusPillTone::warning},
        {false, MidiRunState::active, "Disabled", StatusPillTone::neutral},
    };
    for (const OutputCase<MidiRunState>& c : cases) {
        SCOPED_TRACE(c.value);
        DashboardSnapshot s = runningBridge();
        s.outputSettings.midiEnabled = c.enabled;
        s.midiStatus = c.status;
        const DashboardTile tile = DashboardModel(s).midiTile();
        EXPECT_EQ(tile.value, c.value);
        EXPECT_EQ(tile.tone, c.tone);
        EXPECT_EQ(tile.detail, c.enabled ? "Tavi Doruri MIDI" : "Output disabled");
        EXPECT_EQ(tile.action, c.enabled ? DashboardAction::none : DashboardAction::enableMidi);
        EXPECT_EQ(tile.systemImage, "music.note");
    }
}

TEST_F(DashboardModelTest, DisarmedOffersArmOnHeroAndRemoteTile)
{
    DashboardSnapshot s = runningBridge();
    s.isArmed = false;
    const DashboardModel disarmed(s);
    // The checks on this model come before the snapshot changes below, so they hold whether or not
    // the model keeps its own copy.
    EXPECT_EQ(disarmed.hero().armAction, DashboardAction::arm);
    EXPECT_EQ(disarmed.hero().armedPill(), (PillModel{"Disarmed", StatusPillTone::neutral}));
    const DashboardTile remote = disarmed.metricTiles()[2];
    // The whole tile is compared, so fields that stay the same count too: the sixth, isEnabled, is
    // false for Remote both disarmed and armed. The arm state shows in the value, detail, symbol,
    // tone and action instead.
    EXPECT_EQ(remote,
        (DashboardTile{"Remote", "Disarmed", "Triggers blocked", "bolt.slash", StatusPillTone::neutral, false,
            QStringLiteral("Arm"), DashboardAction::arm, std::nullopt}));

    s.isArmed = true;
    const DashboardModel armed(s);
    EXPECT_EQ(armed.hero().armAction, DashboardAction::none);
    EXPECT_EQ(armed.hero().armedPill(), (PillModel{"Armed", StatusPillTone::danger}));
    EXPECT_EQ(armed.metricTiles()[2],
        (DashboardTile{"Remote", "Armed", "Triggers enabled", "bolt.fill", StatusPillTone::danger, false,
            std::nullopt, DashboardAction::none, std::nullopt}));
}

TEST_F(DashboardModelTest, HeroOutputsPillWarnsOnlyWithNoOutputs)
{
    DashboardSnapshot s = runningBridge();
    // The text and the switches are set together because the snapshot holds them separately; a
    // mismatch would leave it unclear which of them the pill follows.
    s.enabledOutputsText = QStringLiteral("None");
    s.outputSettings = {.proToolsEnabled = false, .midiEnabled = false};
    EXPECT_EQ(DashboardModel(s).hero().outputsPill(), (PillModel{"Outputs: None", StatusPillTone::warning}));
    s.enabledOutputsText = QStringLiteral("MIDI");
    s.outputSettings = {.proToolsEnabled = false, .midiEnabled = true};
    EXPECT_EQ(DashboardModel(s).hero().outputsPill(), (PillModel{"Outputs: MIDI", StatusPillTone::success}));
    s.lastCommand = QStringLiteral("Arm");
    EXPECT_EQ(DashboardModel(s).hero().chips()[0],
        (DashboardChip{"Last Action", "Arm", "clock.arrow.circlepath", StatusPillTone::neutral}));
}

TEST_F(DashboardModelTest, DeviceTileShowsTheLatestSeenDeviceWithEarlierWinningTies)
{
    DashboardSnapshot s = runningBridge();
    {
        const DashboardTile tile = DashboardModel(s).metricTiles()[0];
        EXPECT_EQ(tile.value, "None");
        EXPECT_EQ(tile.detail, "No paired devices");
        EXPECT_EQ(tile.tone, StatusPillTone::neutral);
        EXPECT_EQ(tile.systemImage, "iphone");
    }
    // First and Second share the latest time, 21:41 on 5 January, and First is expected because it
    // stands earlier in the list. Old comes first and Older last, so taking simply the front or
    // the back of the list would fail.
    const std::pair<const char*, const char*> lastSeen[]
        = {{"Old", "2024-05-01T21:41:00Z"}, {"First", "2025-01-05T21:41:00Z"},
            {"Second", "2025-01-05T21:41:00Z"}, {"Older", "2025-01-04T23:00:00Z"}};
    for (const auto& [name, at] : lastSeen)
        s.pairedDevices.push_back(
            pairedDevice(name, utc(at), utc(at), QStringLiteral("id-") + QLatin1String(name), QString()));
    const DashboardTile tile = DashboardModel(s).metricTiles()[0];
    EXPECT_EQ(tile.value, "First");
    EXPECT_EQ(spaced(tile.detail), "Last seen 9:41 PM");
    EXPECT_EQ(tile.tone, StatusPillTone::success);
}

// A device heard in this run wins over every last-seen time, one seen while the clock was a day ahead
// included; the times decide only while none has been heard, or when the one heard has gone.
TEST_F(DashboardModelTest, DeviceTilePrefersTheDeviceHeardLastInThisRun)
{
    DashboardSnapshot s = runningBridge();
    // By the stored times Ahead was seen 37 hours and 41 minutes after Stage iPad, so on time
    // alone it wins.
    s.pairedDevices = {pairedDevice("Ahead", utc("2025-01-06T21:41:00Z"), utc("2025-01-06T21:41:00Z"), "A",
                           QString(64, u'a')),
        pairedDevice(
            "Stage iPad", utc("2025-01-05T08:00:00Z"), utc("2025-01-05T08:00:00Z"), "B", QString(64, u'b'))};
    EXPECT_EQ(DashboardModel(s).metricTiles()[0].value, "Ahead");
    // The hash is matched against the devices' token hashes: 64 letters b belong to Stage iPad,
    // which wins despite its older time.
    s.tokenHashHeardLast = QString(64, u'b');
    const DashboardTile tile = DashboardModel(s).metricTiles()[0];
    EXPECT_EQ(tile.value, "Stage iPad");
    EXPECT_EQ(spaced(tile.detail), "Last seen 8:00 AM");
    // No device in the list has this hash, as when the heard device has been removed, so the
    // choice falls back to the latest time.
    s.tokenHashHeardLast = QString(64, u'c');
    EXPECT_EQ(DashboardModel(s).metricTiles()[0].value, "Ahead");
}

TEST_F(DashboardModelTest, SongsTileAndLastSyncFollowTheLibrary)
{
    DashboardSnapshot s = runningBridge();
    {
        // No library at all means Not synced, which differs from a synced library with no songs,
        // tried below.
        const DashboardModel model(s);
        const DashboardTile tile = model.metricTiles()[1];
        EXPECT_EQ(tile.value, "0");
        EXPECT_EQ(tile.detail, "Not synced");
        EXPECT_EQ(tile.tone, StatusPillTone::neutral);
        EXPECT_EQ(model.activity().items()[2],
            (DashboardChip{
                "Last Sync", "Not synced", "arrow.triangle.2.circlepath", StatusPillTone::neutral}));
    }
    // Zero songs in a synced library still count as success and show the sync time. 2000 is
    // expected as plain digits, since QString::number adds no group separator, which a
    // locale-formatted count could.
    for (const qsizetype count : {qsizetype(0), qsizetype(2000)}) {
        SCOPED_TRACE(count);
        s.library = DashboardSnapshot::Library{count, utc("2025-01-05T15:04:00Z")};
        const DashboardModel model(s);
        const DashboardTile tile = model.metricTiles()[1];
        EXPECT_EQ(tile.value, QString::number(count));
        EXPECT_EQ(spaced(tile.detail), "Jan 5, 2025, 3:04 PM");
        EXPECT_EQ(tile.tone, StatusPillTone::success);
        EXPECT_EQ(spaced(model.activity().lastSynced), "Jan 5, 2025, 3:04 PM");
    }
}

TEST_F(DashboardModelTest, LastStatusPrefersTriggerWarningThenTransportThenOutputs)
{
    const QDateTime later = utc("2025-01-05T21:41:07Z");
    struct Case
    {
        const char* name;
        QDateTime receivedAt;
        std::optional<QString> warning = {};
        std::optional<QString> transport = {};
        const char* lastError = nullptr; // none: no error
        bool bothOff = false;
        const char* text;
        // In these rows this follows the last error alone: it is true exactly where lastError is
        // set, and a trigger's own warning leaves it false.
        bool isWarning;
    };
    // A trigger counts only when its time is later than this one. The last row sets a warning at
    // this very time, and the warning is not shown.
    const QDateTime epoch = LastTriggerStatus::empty().receivedAt;
    // With a trigger on record the text is its warning, else its transport result, else the output
    // status. Without one it is the last error, else the output status. Where a trigger hides the
    // error, the text is the output status but the error still raises the warning mark.
    const Case cases[] = {
        {.name = "warning and transport",
            .receivedAt = later,
            .warning = "Careful",
            .transport = "Playing",
            .text = "Careful",
            .isWarning = false},
        {.name = "transport only",
            .receivedAt = later,
            .transport = "Playing",
            .text = "Playing",
            .isWarning = false},
        {.name = "neither",
            .receivedAt = later,
            .text = "Pro Tools: Playing | MIDI: Active",
            .isWarning = false},
        {.name = "no trigger, error",
            .receivedAt = epoch,
            .lastError = "Boom",
            .text = "Boom",
            .isWarning = true},
        {.name = "no trigger, lower-case none",
            .receivedAt = epoch,
            .lastError = "none",
            .text = "none",
            .isWarning = true},
        {.name = "no trigger, both off",
            .receivedAt = epoch,
            .bothOff = true,
            .text = "No outputs enabled",
            .isWarning = false},
        {.name = "trigger hides the error",
            .receivedAt = later,
            .lastError = "Boom",
            .text = "Pro Tools: Playing | MIDI: Active",
            .isWarning = true},
        {.name = "epoch carries a warning but is no trigger",
            .receivedAt = epoch,
            .warning = "Careful",
            .text = "Pro Tools: Playing | MIDI: Active",
            .isWarning = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardSnapshot s = runningBridge();
        s.lastTriggerStatus.receivedAt = c.receivedAt;
        s.lastTriggerStatus.warning = c.warning;
        s.lastTriggerStatus.transportResult = c.transport;
        // A null pointer becomes no error, while the text "none" is a real one that must be shown
        // as given and marked as a warning.
        s.lastError = c.lastError ? std::optional<QString>(QLatin1String(c.lastError)) : std::nullopt;
        if (c.bothOff) {
            s.outputSettings = {.proToolsEnabled = false, .midiEnabled = false};
            // The output status is a text of its own in the snapshot, so turning the switches off
            // does not change it.
            s.currentOutputStatus = QStringLiteral("No outputs enabled");
        }
        const ActivitySummary activity = DashboardModel(s).activity();
        EXPECT_EQ(activity.lastStatus, c.text);
        EXPECT_EQ(activity.isWarning, c.isWarning);
        const DashboardChip item = activity.items()[1];
        EXPECT_EQ(item.systemImage, c.isWarning ? "exclamationmark.triangle.fill" : "checkmark.circle.fill");
        EXPECT_EQ(item.tone, c.isWarning ? StatusPillTone::warning : StatusPillTone::neutral);
    }
}

TEST_F(DashboardModelTest, BothOutputsOffOfferEnableOnBothTiles)
{
    DashboardSnapshot s = runningBridge();
    s.outputSettings = {.proToolsEnabled = false, .midiEnabled = false};
    const DashboardModel model(s);
    for (const DashboardTile& tile : {model.proToolsTile(), model.midiTile()}) {
        SCOPED_TRACE(tile.title.toStdString());
        EXPECT_EQ(tile.value, "Disabled");
        EXPECT_EQ(tile.detail, "Output disabled");
        EXPECT_EQ(tile.tone, StatusPillTone::neutral);
        EXPECT_EQ(tile.actionTitle, std::optional<QString>("Enable"));
    }
}

} // namespace
