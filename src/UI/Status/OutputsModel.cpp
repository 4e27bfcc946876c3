/*
 * Turns a copy of the output settings and status texts into the titles, tones and colors that
 * describe the outputs. of() takes the copy, the two display-status methods judge one output each,
 * and rows() sets their results beside the session and MIDI output names. An output that is
 * switched off is reported as disabled before its status text is looked at.
 */
#include "UI/Status/OutputsModel.h"

#include "Doruri/Coordinator/RurireState.h"
#include "UI/Shell/ShellModels.h"

#include <algorithm>
#include <array>

OutputsSnapshot OutputsSnapshot::of(const RurireState& state)
{
    // Filled by position, so the order must match the fields of OutputsSnapshot; two texts swapped
    // would still compile.
    return {state.outputSettings(), state.proToolsStatus(), state.midiStatus(), state.currentSessionName(),
        state.midiOutputName(), state.enabledOutputsText()};
}

namespace {

bool isNotConnectedProToolsStatus(const QString& status)
{
    static const std::array<QString, 7> notConnected{QStringLiteral("Disconnected"),
        QStringLiteral("Pro Tools Not Running"), QStringLiteral("No Session Open"),
        QStringLiteral("Command Failed"), QStringLiteral("Invalid SDK Response"), QStringLiteral("Failed"),
        QStringLiteral("SDK Connection Failed")};
    // The whole text must match, including case. A status that is neither listed here nor a ready
    // one is shown as it stands by proToolsDisplayStatus().
    return std::find(notConnected.begin(), notConnected.end(), status) != notConnected.end();
}

} // namespace

OutputsDisplayStatus OutputsModel::proToolsDisplayStatus() const
{
    if (!m.outputSettings.proToolsEnabled)
        return {QStringLiteral("Disabled"), StatusPillTone::neutral, OutputsValueColor::muted};
    if (rurire::isReadyProToolsStatus(m.proToolsStatus))
        return {QStringLiteral("Ready"), StatusPillTone::success, OutputsValueColor::green};
    if (isNotConnectedProToolsStatus(m.proToolsStatus))
        return {QStringLiteral("No Pro Tools session connected"), StatusPillTone::neutral,
            OutputsValueColor::muted};
    return {m.proToolsStatus, StatusPillTone::neutral, OutputsValueColor::muted};
}

OutputsDisplayStatus OutputsModel::midiDisplayStatus() const
{
    if (!m.outputSettings.midiEnabled)
        return {QStringLiteral("Disabled"), StatusPillTone::neutral, OutputsValueColor::muted};
    // While MIDI is enabled, any text but exactly "Active" counts as needing setup.
    if (m.midiStatus == QLatin1String("Active"))
        return {QStringLiteral("MIDI Active"), StatusPillTone::success, OutputsValueColor::green};
    return {QStringLiteral("Needs Setup"), StatusPillTone::warning, OutputsValueColor::muted};
}

std::vector<OutputsStatusRow> OutputsModel::rows() const
{
    const OutputsDisplayStatus proTools = proToolsDisplayStatus();
    const OutputsDisplayStatus midi = midiDisplayStatus();
    return {{QStringLiteral("Enabled Outputs"), m.enabledOutputsText, OutputsValueColor::white},
        {QStringLiteral("Pro Tools Status"), proTools.title, proTools.color},
        {QStringLiteral("Pro Tools Session"), m.currentSessionName, OutputsValueColor::white},
        {QStringLiteral("MIDI Output"), m.midiOutputName, OutputsValueColor::white},
        {QStringLiteral("MIDI Status"), midi.title, midi.color}};
}

QString OutputsModel::toggleToolTip(const QString& title, bool isOn)
{
    // Names what a click would do, not the present state: "MIDI" switched on gives "Disable MIDI
    // output."
    return (isOn ? QStringLiteral("Disable ") : QStringLiteral("Enable ")) + title
        + QStringLiteral(" output.");
}
