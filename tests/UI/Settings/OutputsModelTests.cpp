/*
 * Tabulates how OutputsModel turns an OutputsSnapshot into the words, pill tones and colours shown
 * for Pro Tools and MIDI. The tests on snapshots build one through a shared helper, hand it to a
 * temporary model and compare the result by value. The two status mappings are checked separately,
 * then the row list shows both of them side by side with the plain texts. No state is kept between
 * tests, so they can run in any order.
 */
#include "UI/StatusTestSupport.h"
#include "support/Printers.h"

#include "UI/Settings/OutputsModel.h"

namespace {

// Fills the snapshot by position, so this order has to follow the members of OutputsSnapshot. The
// three texts at the end are fixed; a test that needs another one sets it on the returned
// snapshot.
OutputsSnapshot outputs(
    bool proTools, ProToolsStatusKind kind, const char* proToolsStatus, bool midi, MidiRunState midiStatus)
{
    return {{proTools, midi}, kind, QLatin1String(proToolsStatus), midiStatus,
        QStringLiteral("No session loaded"), QStringLiteral("Tavi Doruri MIDI"),
        QStringLiteral("Pro Tools + MIDI")};
}

TEST(OutputsModel, ProToolsDisplayStatus)
{
    using C = OutputsValueColor;
    struct Case
    {
        bool enabled;
        ProToolsStatusKind kind;
        const char* status;
        OutputsDisplayStatus shown;
    };
    // Every failed or disconnected row below expects this one sentence, whatever its own status
    // text says.
    const char* notConnected = "No Pro Tools session connected";
    // The enable flag is decided first: the first row is connected but off, and reads Disabled.
    // After that the kind decides, not the wording: connected turns even "Stopped" into Ready,
    // while other passes its text through, so "SDK Registration Failed" stays as it is.
    const Case cases[] = {
        {false, ProToolsStatusKind::connected, "Session Detected",
            {"Disabled", StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::connected, "Session Detected",
            {"Ready", StatusPillTone::success, C::green}},
        {true, ProToolsStatusKind::connected, "Stopped", {"Ready", StatusPillTone::success, C::green}},
        {true, ProToolsStatusKind::connected, "Cued", {"Ready", StatusPillTone::success, C::green}},
        {true, ProToolsStatusKind::failed, "No Session Open",
            {notConnected, StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::disconnected, "Disconnected",
            {notConnected, StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::failed, "Pro Tools Not Running",
            {notConnected, StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::failed, "Command Failed",
            {notConnected, StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::failed, "Invalid SDK Response",
            {notConnected, StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::failed, "Failed", {notConnected, StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::failed, "SDK Connection Failed",
            {notConnected, StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::other, "Connecting", {"Connecting", StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::other, "Working", {"Working", StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::other, "SDK Registration Failed",
            {"SDK Registration Failed", StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::other, "Memory Location Not Found",
            {"Memory Location Not Found", StatusPillTone::neutral, C::muted}},
        {true, ProToolsStatusKind::other, "Disabled", {"Disabled", StatusPillTone::neutral, C::muted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // MIDI is held on and active, so only the Pro Tools inputs differ from row to row.
        EXPECT_EQ(OutputsModel(outputs(c.enabled, c.kind, c.status, true, MidiRunState::active))
                      .proToolsDisplayStatus(),
            c.shown);
    }
}

TEST(OutputsModel, MidiDisplayStatusWordsItsOwnWay)
{
    using C = OutputsValueColor;
    // Failed and inactive share one result, and it pairs a warning pill with a muted value colour,
    // so tone and colour have to be compared separately.
    const std::tuple<bool, MidiRunState, OutputsDisplayStatus> cases[] = {
        {false, MidiRunState::active, {"Disabled", StatusPillTone::neutral, C::muted}},
        {true, MidiRunState::active, {"MIDI Active", StatusPillTone::success, C::green}},
        {true, MidiRunState::failed, {"Needs Setup", StatusPillTone::warning, C::muted}},
        {true, MidiRunState::inactive, {"Needs Setup", StatusPillTone::warning, C::muted}},
    };
    for (const auto& [enabled, status, shown] : cases) {
        // The first two rows have the same run state and so the same trace text; the expected
        // value in the failure tells them apart.
        SCOPED_TRACE(rurire::midiRunStateText(status).toStdString());
        EXPECT_EQ(OutputsModel(outputs(true, ProToolsStatusKind::connected, "Ready", enabled, status))
                      .midiDisplayStatus(),
            shown);
    }
}

TEST(OutputsModel, RowsWithBothOutputsOff)
{
    OutputsSnapshot s = outputs(false, ProToolsStatusKind::other, "Disabled", false, MidiRunState::inactive);
    // The helper's text names both outputs, which would contradict the two false flags.
    s.enabledOutputsText = QStringLiteral("None");
    using C = OutputsValueColor;
    // Vector equality also fixes the number and order of the rows. Only the two status values are
    // muted; the session and MIDI output names stay white although both outputs are off.
    EXPECT_EQ(OutputsModel(s).rows(),
        (std::vector<OutputsStatusRow>{
            {"Enabled Outputs", "None", C::white},
            {"Pro Tools Status", "Disabled", C::muted},
            {"Pro Tools Session", "No session loaded", C::white},
            {"MIDI Output", "Tavi Doruri MIDI", C::white},
            {"MIDI Status", "Disabled", C::muted},
        }));
}

TEST(OutputsModel, ToggleToolTips)
{
    // The flag is the present state and the tip names the opposite action: false gives Enable,
    // true gives Disable.
    EXPECT_EQ(OutputsModel::toggleToolTip("Pro Tools", false), "Enable Pro Tools output.");
    EXPECT_EQ(OutputsModel::toggleToolTip("Pro Tools", true), "Disable Pro Tools output.");
    EXPECT_EQ(OutputsModel::toggleToolTip("MIDI", false), "Enable MIDI output.");
    EXPECT_EQ(OutputsModel::toggleToolTip("MIDI", true), "Disable MIDI output.");
}

} // namespace
