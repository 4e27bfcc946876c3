/*
 * Turns coordinator state into the texts, tones and visibility flags of the window's frame. The
 * from functions read the state and hand single values to the pill functions, which depend on
 * their arguments alone.
 */
#include "UI/Shell/ShellModels.h"

#include "Coordinator/RurireState.h"

// The first match wins. With MIDI enabled and active while Pro Tools is connected, the pill reads
// "MIDI Active"; with no output enabled, neither status is looked at.
PillModel HeaderModel::connectionPill(
    const RurireOutputSettings& outputs, MidiRunState midiStatus, ProToolsStatusKind proToolsStatus)
{
    if (!outputs.anyEnabled())
        return {QStringLiteral("No Outputs"), StatusPillTone::neutral};
    if (outputs.midiEnabled && midiStatus == MidiRunState::active)
        return {QStringLiteral("MIDI Active"), StatusPillTone::success};
    if (proToolsStatus == ProToolsStatusKind::connected)
        return {QStringLiteral("Connected"), StatusPillTone::success};
    return {QStringLiteral("Ready"), StatusPillTone::success};
}

HeaderModel HeaderModel::from(const RurireState& state)
{
    return {connectionPill(state.outputSettings(), state.midiStatus(), state.proToolsStatus().kind),
        rurire::armedPill(state.isArmed()), state.pairing().isPairingEnabled()};
}

PillModel FooterModel::bridgePill(const RurireServerStatus& httpServer)
{
    if (httpServer.state == RurireServerRunState::running)
        return {QStringLiteral("Doruri Ready"), StatusPillTone::success};
    return {QStringLiteral("Doruri ") + rurire::httpServerStatusText(httpServer), StatusPillTone::warning};
}

// Having no output enabled is a warning here, while the header's pill stays neutral for the same
// state.
PillModel FooterModel::outputsPill(const RurireOutputSettings& outputs, const QString& enabledOutputsText)
{
    return {QStringLiteral("Outputs: ") + enabledOutputsText,
        outputs.anyEnabled() ? StatusPillTone::neutral : StatusPillTone::warning};
}

FooterModel FooterModel::from(const RurireState& state)
{
    return {bridgePill(state.httpServer()), outputsPill(state.outputSettings(), state.enabledOutputsText()),
        QStringLiteral("Last Action: ") + state.lastCommand()};
}

// The panel's visibility follows whether the optional holds a value, not what the text says; the
// fallback string only fills the field when there is no error.
ScrollPanelsModel ScrollPanelsModel::from(bool isArmed, const std::optional<QString>& lastError)
{
    return {isArmed, lastError.has_value(), lastError.value_or(QString())};
}
