#include "UI/StatusTestSupport.h"
#include "support/Printers.h"

#include "UI/Settings/OutputsModel.h"

namespace {

OutputsSnapshot outputs(bool proTools, const char* proToolsStatus, bool midi, const char* midiStatus)
{
    return {{proTools, midi}, QLatin1String(proToolsStatus), QLatin1String(midiStatus),
        QStringLiteral("No session loaded"), QStringLiteral("Tavi Doruri MIDI"),
        QStringLiteral("Pro Tools + MIDI")};
}

TEST(OutputsModel, ProToolsDisplayStatus)
{
    using C = OutputsValueColor;
    struct Case
    {
        bool enabled;
        const char* status;
        OutputsDisplayStatus shown;
    };
    const char* notConnected = "No Pro Tools session connected";
    const Case cases[] = {
        {false, "Session Detected", {"Disabled", StatusPillTone::neutral, C::muted}},
        {true, "Session Detected", {"Ready", StatusPillTone::success, C::green}},
        {true, "Stopped", {"Ready", StatusPillTone::success, C::green}},
        {true, "Cued", {"Ready", StatusPillTone::success, C::green}},
        {true, "No Session Open", {notConnected, StatusPillTone::neutral, C::muted}},
        {true, "Disconnected", {notConnected, StatusPillTone::neutral, C::muted}},
        {true, "Pro Tools Not Running", {notConnected, StatusPillTone::neutral, C::muted}},
        {true, "Command Failed", {notConnected, StatusPillTone::neutral, C::muted}},
        {true, "Invalid SDK Response", {notConnected, StatusPillTone::neutral, C::muted}},
        {true, "Failed", {notConnected, StatusPillTone::neutral, C::muted}},
        {true, "SDK Connection Failed", {notConnected, StatusPillTone::neutral, C::muted}},
        {true, "Connecting", {"Connecting", StatusPillTone::neutral, C::muted}},
        {true, "Working", {"Working", StatusPillTone::neutral, C::muted}},
        {true, "SDK Registration Failed", {"SDK Registration Failed", StatusPillTone::neutral, C::muted}},
        {true, "session detected", {"session detected", StatusPillTone::neutral, C::muted}},
        {true, "Disabled", {"Disabled", StatusPillTone::neutral, C::muted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(
            OutputsModel(outputs(c.enabled, c.status, true, "Active")).proToolsDisplayStatus(), c.shown);
    }
}

TEST(OutputsModel, MidiDisplayStatusWordsItsOwnWay)
{
    using C = OutputsValueColor;
    const std::tuple<bool, const char*, OutputsDisplayStatus> cases[] = {
        {false, "Active", {"Disabled", StatusPillTone::neutral, C::muted}},
        {true, "Active", {"MIDI Active", StatusPillTone::success, C::green}},
        {true, "Failed", {"Needs Setup", StatusPillTone::warning, C::muted}},
        {true, "Inactive", {"Needs Setup", StatusPillTone::warning, C::muted}},
    };
    for (const auto& [enabled, status, shown] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(OutputsModel(outputs(true, "Ready", enabled, status)).midiDisplayStatus(), shown);
    }
}

TEST(OutputsModel, RowsWithBothOutputsOff)
{
    OutputsSnapshot s = outputs(false, "Disabled", false, "Inactive");
    s.enabledOutputsText = QStringLiteral("None");
    using C = OutputsValueColor;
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
    EXPECT_EQ(OutputsModel::toggleToolTip("Pro Tools", false), "Enable Pro Tools output.");
    EXPECT_EQ(OutputsModel::toggleToolTip("Pro Tools", true), "Disable Pro Tools output.");
    EXPECT_EQ(OutputsModel::toggleToolTip("MIDI", false), "Enable MIDI output.");
    EXPECT_EQ(OutputsModel::toggleToolTip("MIDI", true), "Disable MIDI output.");
}

} // namespace
