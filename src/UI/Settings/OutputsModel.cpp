/*
 * Turns the application state into the texts, tones and colours shown for the Pro Tools and MIDI
 * outputs. A snapshot first takes the needed values out of the state; the model then derives both
 * display statuses and the status rows from that snapshot alone, so the answers of one model agree
 * with each other even if the state changes meanwhile.
 */
#include "UI/Settings/OutputsModel.h"

#include "Coordinator/RurireState.h"

namespace rurire {

QString proToolsStatusTitle(ProToolsStatusKind kind, const QString& title)
{
    switch (kind) {
    case ProToolsStatusKind::connected:
        return QStringLiteral("Ready");
    case ProToolsStatusKind::disconnected:
    case ProToolsStatusKind::failed:
        return QStringLiteral("No Pro Tools session connected");
    case ProToolsStatusKind::other:
        break;
    }
    return title;
}

} // namespace rurire

OutputsSnapshot OutputsSnapshot::of(const RurireState& state)
{
    // The values fill the struct by position, so their order must match the field order in the
    // header. The last three are all strings: swapping two would still compile and show them under
    // the wrong labels.
    return {state.outputSettings(), state.proToolsStatus().kind, state.proToolsStatus().title,
        state.midiStatus(), state.currentSessionName(), state.midiOutputName(), state.enabledOutputsText()};
}

OutputsDisplayStatus OutputsModel::proToolsDisplayStatus() const
{
    // The setting outranks the connection: with Pro Tools switched off, even a connected status
    // shows as "Disabled".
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
    // Every run state but active ends here while MIDI is enabled; the pill warns, yet the row's
    // value stays muted.
    return {QStringLiteral("Needs Setup"), StatusPillTone::warning, OutputsValueColor::muted};
}

std::vector<OutputsStatusRow> OutputsModel::rows() const
{
    const OutputsDisplayStatus proTools = proToolsDisplayStatus();
    const OutputsDisplayStatus midi = midiDisplayStatus();
    // The panel pairs these rows with its widgets by index, so their number and order must stay
    // the same whatever the state holds.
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
