#include "Coordinator/RurireState.h"

#include "Coordinator/OutputSwitchStorage.h"
#include "Model/RurireTexts.h"

void RurireState::setOutputSettings(const RurireOutputSettings& settings)
{
    const RurireOutputSettings previous = m_outputSettings;
    assign(m_outputSettings, settings);
    if (settings == previous)
        return;
    const bool saved = saveOutputSettings();
    applyOutputSettings();
    // Starting MIDI or connecting clears the last error; a switch that was not saved must stay visible.
    if (!saved)
        setLastError(QStringLiteral("Could not save output settings."));
}

void RurireState::setProToolsOutputEnabled(bool enabled)
{
    setOutputSettings({enabled, m_outputSettings.midiEnabled});
    assign(m_lastCommand,
        enabled ? QStringLiteral("Enable Pro Tools Output") : QStringLiteral("Disable Pro Tools Output"));
}

void RurireState::setMIDIOutputEnabled(bool enabled)
{
    setOutputSettings({m_outputSettings.proToolsEnabled, enabled});
    assign(m_lastCommand,
        enabled ? QStringLiteral("Enable MIDI Output") : QStringLiteral("Disable MIDI Output"));
}

bool RurireState::saveOutputSettings()
{
    try {
        m_outputSwitchStorage->save(m_outputSettings);
    } catch (const SettingsWriteError& error) {
        recordError(QStringLiteral("Could not save output settings."), &RurireLogger::error,
            QStringLiteral("Could not save output settings: ") + QString::fromUtf8(error.what()));
        return false;
    }
    setLastError(std::nullopt);
    m_logger.info(
        QStringLiteral("Output settings saved: ") + rurire::outputSettingsSummary(m_outputSettings));
    return true;
}

void RurireState::applyOutputSettings()
{
    if (m_outputSettings.proToolsEnabled) {
        m_logger.info(QStringLiteral("Pro Tools output enabled."));
        connect();
    } else {
        assign(m_proToolsStatus, RurireProToolsStatus{QStringLiteral("Disabled"), ProToolsStatusKind::other});
        m_logger.info(QStringLiteral("Pro Tools output disabled."));
    }
    if (m_outputSettings.midiEnabled) {
        startMidiRurire(MidiStartAttempt::always);
    } else {
        stopMidiRurire();
        m_logger.info(QStringLiteral("MIDI output disabled."));
    }
}
