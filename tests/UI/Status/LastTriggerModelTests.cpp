#include "UI/StatusTestSupport.h"
#include "support/Printers.h"

#include "UI/Status/LastTriggerModel.h"

namespace {

class LastTriggerModelTest : public PinnedLocale
{
};

LastTriggerStatus triggerAt(const QDateTime& receivedAt)
{
    LastTriggerStatus status = LastTriggerStatus::empty();
    status.receivedAt = receivedAt;
    return status;
}

TEST_F(LastTriggerModelTest, WaitingUntilATriggerIsLaterThanTheEpoch)
{
    const QDateTime epoch = LastTriggerStatus::empty().receivedAt;
    LastTriggerStatus atEpoch = triggerAt(epoch);
    atEpoch.title = QStringLiteral("Song");
    atEpoch.midiResult = QStringLiteral("Song MIDI sent: A, C3 / 60 on channel 1.");
    for (const LastTriggerStatus& status : {LastTriggerStatus::empty(), atEpoch}) {
        const LastTriggerModel model(status);
        EXPECT_FALSE(model.isOnRecord());
        EXPECT_EQ(model.triggerTitle(), "Ready for Tavi");
        EXPECT_EQ(model.timeText(), "Listening");
        EXPECT_EQ(model.headerSymbol(), "dot.radiowaves.left.and.right");
        EXPECT_TRUE(model.resultChips().empty());
        EXPECT_FALSE(model.warningChip());
    }

    const LastTriggerModel second(triggerAt(epoch.addSecs(1)));
    EXPECT_TRUE(second.isOnRecord());
    EXPECT_EQ(spaced(second.timeText()), "12:00:01 AM");
    EXPECT_EQ(second.headerSymbol(), "bolt.horizontal.circle.fill");
    EXPECT_EQ(spaced(LastTriggerModel(triggerAt(utc("2025-01-05T21:41:07Z"))).timeText()), "9:41:07 PM");
}

TEST_F(LastTriggerModelTest, TitleIsCommandOnlyWhenAbsent)
{
    LastTriggerStatus status = triggerAt(utc("2025-01-05T21:41:07Z"));
    EXPECT_EQ(LastTriggerModel(status).triggerTitle(), "Command");
    status.title = QString();
    EXPECT_EQ(LastTriggerModel(status).triggerTitle(), "");
    status.title = QStringLiteral("<b>Encore</b>");
    EXPECT_EQ(LastTriggerModel(status).triggerTitle(), "<b>Encore</b>");
}

TEST_F(LastTriggerModelTest, ResultToneWarnsOnItsFourPhrasesInTheBridgesOwnWords)
{
    struct Case
    {
        const char* text;
        const char* title;
        StatusPillTone tone;
    };
    const Case cases[] = {
        {"MIDI output is disabled.", "", StatusPillTone::warning},
        {"Segue MIDI is not configured.", "", StatusPillTone::warning},
        {"No MIDI trigger assigned", "", StatusPillTone::warning},
        {"Song not found", "", StatusPillTone::warning},
        {"NO MATCH", "", StatusPillTone::warning},
        {"Sent (no note)", "", StatusPillTone::warning},
        {"Song MIDI sent: Piano Man, C3 / 60 on channel 1.", "", StatusPillTone::success},
        {"Piano Man", "", StatusPillTone::success},
        {"Casino Lights", "", StatusPillTone::success},
        {"casino night", "", StatusPillTone::success},
        {"Casino Lights not found", "", StatusPillTone::warning},
        {"Song MIDI sent: A, C3 / 60 on channel 1.", "", StatusPillTone::success},
        {"Could not send MIDI note.", "", StatusPillTone::success},
        {"Piano", "", StatusPillTone::success},
        {"casino", "", StatusPillTone::success},
        {"", "", StatusPillTone::success},
        // The title the text quotes is no part of the bridge's wording.
        {"Song MIDI sent: No Surprises, C3 / 60 on channel 1.", "No Surprises", StatusPillTone::success},
        {"Sent MIDI trigger for No Surprises: C3 / 60 on channel 1.", "No Surprises",
            StatusPillTone::success},
        {"Song MIDI sent: No Surprises, C3 / 60 on channel 1.", "  No Surprises ", StatusPillTone::success},
        {"Song MIDI sent: Nothing Else Matters, C3 / 60 on channel 1.", "Nothing Else Matters",
            StatusPillTone::success},
        {"Cue MIDI sent: Lights Disabled, C3 / 60 on channel 1.", "Lights Disabled", StatusPillTone::success},
        {"Segue MIDI sent: Not Found Segue, C3 / 60 on channel 1.", "Not Found Segue",
            StatusPillTone::success},
        // The bridge's own words still count, also where a title repeats them.
        {"No MIDI trigger assigned for \"No Surprises.\"", "No Surprises", StatusPillTone::warning},
        {"No MIDI trigger assigned for \"No.\"", "No", StatusPillTone::warning},
        {"No Pro Tools memory location found for this song.", "No", StatusPillTone::warning},
        {"MIDI output is disabled.", "sable", StatusPillTone::warning},
        {"Song not found in bridge cache. Send songs from Tavi again.", "Song", StatusPillTone::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.title);
        EXPECT_EQ(
            LastTriggerModel::resultTone(QString::fromUtf8(c.text), QString::fromUtf8(c.title)), c.tone);
    }
}

TEST_F(LastTriggerModelTest, ChipsForEachResultAndTheWarningBelow)
{
    LastTriggerStatus status = triggerAt(utc("2025-01-05T21:41:07Z"));
    status.transportResult = QStringLiteral("Playing");
    EXPECT_TRUE(LastTriggerModel(status).resultChips().empty());
    EXPECT_FALSE(LastTriggerModel(status).warningChip());

    status.proToolsResult = QStringLiteral("Cued memory location 3.");
    status.midiResult = QStringLiteral("MIDI output is disabled.");
    status.warning = QStringLiteral("Song played without a segue.");
    const LastTriggerModel model(status);
    EXPECT_EQ(model.resultChips(),
        (std::vector<DashboardChip>{
            {"Pro Tools", "Cued memory location 3.", "waveform", StatusPillTone::success},
            {"MIDI", "MIDI output is disabled.", "music.note", StatusPillTone::warning}}));
    EXPECT_EQ(model.warningChip(),
        (DashboardChip{"Warning", "Song played without a segue.", "exclamationmark.triangle.fill",
            StatusPillTone::warning}));

    // The chips read the tone without the trigger's own title.
    status.title = QStringLiteral("No Surprises");
    status.midiResult = QStringLiteral("Song MIDI sent: No Surprises, C3 / 60 on channel 1.");
    EXPECT_EQ(LastTriggerModel(status).resultChips().at(1).tone, StatusPillTone::success);
}

DashboardTile tile(bool enabled, std::optional<QString> actionTitle, DashboardAction action)
{
    return {
        "Pro Tools", "Ready", "Show", "waveform", StatusPillTone::success, enabled, actionTitle, action, {}};
}

TEST_F(LastTriggerModelTest, TileTrailingElementAndToolTip)
{
    using Kind = TileTrailing::Kind;
    const DashboardTile withAction = tile(false, QStringLiteral("Enable"), DashboardAction::enableProTools);
    EXPECT_EQ(rurire::outputTileTrailing(withAction),
        (TileTrailing{Kind::actionBadge, {"Enable", StatusPillTone::success}}));
    EXPECT_EQ(rurire::outputTileToolTip(withAction), "Enable Pro Tools output.");
    EXPECT_EQ(rurire::metricTileToolTip(withAction), "Enable Pro Tools.");

    const DashboardTile enabled = tile(true, std::nullopt, DashboardAction::none);
    EXPECT_EQ(rurire::outputTileTrailing(enabled),
        (TileTrailing{Kind::pill, {"Enabled", StatusPillTone::success}}));
    EXPECT_EQ(rurire::outputTileToolTip(enabled), "");
    EXPECT_EQ(rurire::metricTileTrailing(enabled), TileTrailing{});

    const DashboardTile disabled = tile(false, std::nullopt, DashboardAction::none);
    EXPECT_EQ(rurire::outputTileTrailing(disabled),
        (TileTrailing{Kind::pill, {"Disabled", StatusPillTone::neutral}}));

    const DashboardTile untitled = tile(false, std::nullopt, DashboardAction::enableProTools);
    EXPECT_EQ(rurire::outputTileToolTip(untitled), "Pro Tools");
    EXPECT_EQ(rurire::metricTileToolTip(untitled), "Pro Tools");
    EXPECT_EQ(rurire::metricTileTrailing(untitled), TileTrailing{});

    DashboardTile url = tile(false, std::nullopt, DashboardAction::none);
    url.title = QStringLiteral("Doruri URL");
    EXPECT_EQ(rurire::metricTileCopyLabel(url), "doruri url");
}

TEST_F(LastTriggerModelTest, RemoteTileToolTipReadsArmRemote)
{
    DashboardSnapshot s;
    s.isArmed = false;
    EXPECT_EQ(rurire::metricTileToolTip(DashboardModel(s).metricTiles()[2]), "Arm Remote.");
    EXPECT_EQ(rurire::metricTileTrailing(DashboardModel(s).metricTiles()[2]),
        (TileTrailing{TileTrailing::Kind::actionBadge, {"Arm", StatusPillTone::neutral}}));
}

} // namespace
