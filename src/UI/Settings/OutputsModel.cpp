#include "UI/Settings/OutputsModel.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/StatusRules.h"

OutputsSnapshot OutputsSnapshot::of(const RurireState& state)
{
    return {state.outputSettings(), state.proToolsStatus().kind, state.proToolsStatus().title,
        state.midiStatus(), state.currentSessionName(), state.midiOutputName(), state.enabledOutputsText()};
}

OutputsDisplayStatus OutputsModel::proToolsDisplayStatus() const
{
    if (!m.outputSettings.proToolsEnabled)
        return {QStringLiteral("Disabled"), StatusPillTone::neutral, OutputsValueColor::muted};
    const bool ready = m.proToolsStatusKind == ProToolsStatusKind::connected;
    return {rurire::proToolsStatusTitle(m.proToolsStatusKind, m.proToolsStatus),
        ready ? StatusPillTone::success : StatusPillTone::neutral,
        ready ? OutputsValueColor::green : OutputsValueColor::muted};
}

OutputsDisplayStatus OutputsModel::midiDisplayStatus() const
{
    if (!m.outputSettings.midiEnabled)
        return {QStringLiteral("Disabled"), StatusPillTone::neutral, OutputsValueColor::muted};
    if (m.midiStatus == MidiRunState::active)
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
    return (isOn ? QStringLiteral("Disable ") : QStringLiteral("Enable ")) + title
        + QStringLiteral(" output.");
}
