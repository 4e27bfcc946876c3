/*
 * Checks how the last trigger is worded and toned for display, and what an output or metric tile
 * shows at its end and as its tooltip. A trigger is on record only once its time is later than the
 * epoch that empty() carries; before that the model gives fixed waiting texts and no chips. The
 * tone of a result comes from phrases in its text, read without the trigger's own title. The tile
 * helpers work from a tile's action, action title and enabled flag.
 */
#include "UI/StatusTestSupport.h"
#include "support/Printers.h"

#include "UI/Status/LastTriggerModel.h"

namespace {

class LastTriggerModelTest : public PinnedLocale
{
};

// Starts from the empty status, so title, results and warning stay absent until a test sets them;
// an absent title and an empty one are different things to the model.
LastTriggerStatus triggerAt(const QDateTime& receivedAt)
{
    LastTriggerStatus status = LastTriggerStatus::empty();
    status.receivedAt = receivedAt;
    return status;
}

TEST_F(LastTriggerModelTest, WaitingUntilATriggerIsLaterThanTheEpoch)
{
    const QDateTime epoch = LastTriggerStatus::empty().receivedAt;
    // Carries a title and a MIDI result but sits at the epoch, so it must look the same as no
    // trigger: the time decides, not the contents.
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

    // The comparison is strict and one second is enough: the epoch plus 1 shows as 12:00:01 AM.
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
    // This puts a null string into the optional, which then holds a value. The model shows it as
    // an empty title and keeps Command for an optional with nothing in it.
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
        const char* title = "";
        StatusPillTone tone;
    };
    // Case does not matter, as NO MATCH shows, and "no" must start a word: Piano Man and Casino
    // Lights end a word with it and stay success, while "(no note)" after a bracket warns. A bare
    // "not" is not enough, since "Could not send MIDI note." is success.
    const Case cases[] = {
        {.text = "MIDI output is disabled.", .tone = StatusPillTone::warning},
        {.text = "Segue MIDI is not configured.", .tone = StatusPillTone::warning},
        {.text = "No MIDI trigger assigned", .tone = StatusPillTone::warning},
        {.text = "Song not found", .tone = StatusPillTone::warning},
        {.text = "NO MATCH", .tone = StatusPillTone::warning},
        {.text = "Sent (no note)", .tone = StatusPillTone::warning},
        {.text = "Song MIDI sent: Piano Man, C3 / 60 on channel 1.", .tone = StatusPillTone::success},
        {.text = "Piano Man", .tone = StatusPillTone::success},
        {.text = "Casino Lights", .tone = StatusPillTone::success},
        {.text = "casino night", .tone = StatusPillTone::success},
        {.text = "Casino Lights not found", .tone = StatusPillTone::warning},
        {.text = "Song MIDI sent: A, C3 / 60 on channel 1.", .tone = StatusPillTone::success},
        {.text = "Could not send MIDI note.", .tone = StatusPillTone::success},
        {.text = "Piano", .tone = StatusPillTone::success},
        {.text = "casino", .tone = StatusPillTone::success},
        {.text = "", .tone = StatusPillTone::success},
        // The title the text quotes is no part of the bridge's wording.
        {.text = "Song MIDI sent: No Surprises, C3 / 60 on channel 1.",
            .title = "No Surprises",
            .tone = StatusPillTone::success},
        {.text = "Sent MIDI trigger for No Surprises: C3 / 60 on channel 1.",
            .title = "No Surprises",
            .tone = StatusPillTone::success},
        {.text = "Song MIDI sent: No Surprises, C3 / 60 on channel 1.",
            .title = "  No Surprises ",
            .tone = StatusPillTone::success},
        {.text = "Song MIDI sent: Nothing Else Matters, C3 / 60 on channel 1.",
            .title = "Nothing Else Matters",
            .tone = StatusPillTone::success},
        {.text = "Cue MIDI sent: Lights Disabled, C3 / 60 on channel 1.",
            .title = "Lights Disabled",
            .tone = StatusPillTone::success},
        {.text = "Segue MIDI sent: Not Found Segue, C3 / 60 on channel 1.",
            .title = "Not Found Segue",
            .tone = StatusPillTone::success},
        // The bridge's own words still count, also where a title repeats them.
        {.text = "No MIDI trigger assigned for \"No Surprises.\"",
            .title = "No Surprises",
            .tone = StatusPillTone::warning},
        {.text = "No MIDI trigger assigned for \"No.\"", .title = "No", .tone = StatusPillTone::warning},
        {.text = "No Pro Tools memory location found for this song.",
            .title = "No",
            .tone = StatusPillTone::warning},
        {.text = "MIDI output is disabled.", .title = "sable", .tone = StatusPillTone::warning},
        {.text = "Song not found in bridge cache. Send songs from Tavi again.",
            .title = "Song",
            .tone = StatusPillTone::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.title);
        // The title cannot simply be cut out wherever it occurs: sable would turn "disabled" into
        // "did", and the title No would remove the opening word of "No MIDI trigger assigned".
        // Both rows expect a warning. A title padded with spaces must still be recognised in a
        // text that lacks the padding.
        EXPECT_EQ(
            LastTriggerModel::resultTone(QString::fromUtf8(c.text), QString::fromUtf8(c.title)), c.tone);
    }
}

TEST_F(LastTriggerModelTest, ChipsForEachResultAndTheWarningBelow)
{
    LastTriggerStatus status = triggerAt(utc("2025-01-05T21:41:07Z"));
    status.transportResult = QStringLiteral("Playing");
    // Transport has no chip of its own, so a trigger with nothing else gives an empty list.
    EXPECT_TRUE(LastTriggerModel(status).resultChips().empty());
    EXPECT_FALSE(LastTriggerModel(status).warningChip());

    status.proToolsResult = QStringLiteral("Cued memory location 3.");
    status.midiResult = QStringLiteral("MIDI output is disabled.");
    status.warning = QStringLiteral("Song played without a segue.");
    const LastTriggerModel model(status);
    // Pro Tools comes before MIDI, each chip toned by its own text; the warning is kept out of
    // this list and has its own accessor.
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
    // The tone is success whatever the arguments are, which lets the tests tell a tone taken from
    // the tile from one that is fixed.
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
    // A metric tile without an action shows nothing at its end; the Enabled and Disabled pills
    // belong to output tiles.
    EXPECT_EQ(rurire::metricTileTrailing(enabled), TileTrailing{});

    const DashboardTile disabled = tile(false, std::nullopt, DashboardAction::none);
    // The Disabled pill is neutral although the tile's own tone is success.
    EXPECT_EQ(rurire::outputTileTrailing(disabled),
        (TileTrailing{Kind::pill, {"Disabled", StatusPillTone::neutral}}));

    // An action without a title gives no badge on a metric tile, and both tooltips fall back to
    // the tile's title, as there is no verb to build the sentence from.
    const DashboardTile untitled = tile(false, std::nullopt, DashboardAction::enableProTools);
    EXPECT_EQ(rurire::outputTileToolTip(untitled), "Pro Tools");
    EXPECT_EQ(rurire::metricTileToolTip(untitled), "Pro Tools");
    EXPECT_EQ(rurire::metricTileTrailing(untitled), TileTrailing{});

    DashboardTile url = tile(false, std::nullopt, DashboardAction::none);
    url.title = QStringLiteral("Doruri URL");
    // The whole title goes to lower case, URL included, so that it fits inside a sentence such as
    // "Copy doruri url."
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
