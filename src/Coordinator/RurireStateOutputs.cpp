/*
 * Changes the two output switches and brings Pro Tools and MIDI into line with them. Both setters
 * go through setOutputSettings(), which publishes the new pair, stops there if nothing changed,
 * and otherwise saves and then applies it. The save and the apply read the published settings, so
 * publishing has to come first.
 */
#include "Coordinator/RurireState.h"

#include "Coordinator/OutputSwitchStorage.h"
#include "Model/RurireTexts.h"

void RurireState::setOutputSettings(const RurireOutputSettings& settings)
{
    // Taken before the assign; afterwards the new settings would be compared with themselves.
    const RurireOutputSettings previous = outputSettings();
    m_published.assign<Field::outputSettings>(settings);
    if (settings == previous)
        return;
    // A switch that was not saved stays in lastError through the apply: neither the MIDI start nor the
    // connect clears a command's failure.
    saveOutputSettings();
    applyOutputSettings();
}

void RurireState::setProToolsOutputEnabled(bool enabled)
{
    setOutputSettings({enabled, outputSettings().midiEnabled});
    // Named after the switch has been applied, and also when it already had this value.
    m_published.assign<Field::lastCommand>(
        enabled ? QStringLiteral("Enable Pro Tools Output") : QStringLiteral("Disable Pro Tools Output"));
}

void RurireState::setMIDIOutputEnabled(bool enabled)
{
    setOutputSettings({outputSettings().proToolsEnabled, enabled});
    m_published.assign<Field::lastCommand>(
        enabled ? QStringLiteral("Enable MIDI Output") : QStringLiteral("Disable MIDI Output"));
}

void RurireState::saveOutputSettings()
{
    try {
        m_outputSwitchStorage->save(outputSettings());
    } catch (const SettingsWriteError& error) {
        m_record.recordError(QStringLiteral("Could not save output settings."), &RurireLogger::error,
            QStringLiteral("Could not save output settings: ") + QString::fromUtf8(error.what()));
        // Returning instead of throwing lets setOutputSettings() go on to apply, so an unsaved
        // switch still takes effect for this run.
        return;
    }
    m_record.commandSucceeded();
    m_logger.info(
        QStringLiteral("Output settings saved: ") + rurire::outputSettingsSummary(outputSettings()));
}

void RurireState::connect()
{
    if (!m_proTools.connect())
        return;
    if (outputSettings().midiEnabled)
        startMidiRurire(MidiStartAttempt::always);
    else
        stopMidiRurire();
}

void RurireState::applyOutputSettings()
{
    if (outputSettings().proToolsEnabled) {
        m_logger.info(QStringLiteral("Pro Tools output enabled."));
        connect();
    } else {
        m_published.assign<Field::proToolsStatus>(
            RurireProToolsStatus{QStringLiteral("Disabled"), ProToolsStatusKind::other});
        m_logger.info(QStringLiteral("Pro Tools output disabled."));
    }
    // Needed after connect() too: that returns before its own MIDI part when m_proTools.connect()
    // gives false, and the MIDI switch has to be applied regardless.
    if (outputSettings().midiEnabled) {
        startMidiRurire(MidiStartAttempt::always);
    } else {
        stopMidiRurire();
        m_logger.info(QStringLiteral("MIDI output disabled."));
    }
}
