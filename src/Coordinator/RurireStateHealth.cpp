#include "Coordinator/RurireState.h"

namespace {

constexpr qint64 healthRefreshIntervalMs = 1000;

} // namespace

RurireHealthResponse RurireState::healthResponse()
{
    expirePairingIfNeeded();
    refreshPairingExpiresAtText();

    RurireHealthResponse health;
    health.ok = true;
    health.rurireName = QStringLiteral("Tavi Rera Doruri");
    health.version = QStringLiteral("1.0");
    health.armed = m_isArmed;
    health.dawMode = m_selectedDAWMode;
    health.localIPAddress = m_localIPAddress;
    health.httpPort = httpPort();
    health.proToolsStatus = m_proToolsStatus.title;
    health.midiStatus = rurire::midiRunStateText(m_midiStatus);
    health.currentSession = m_currentSessionName;
    health.currentSessionPath = m_currentSessionPath;
    health.playbackStatus = m_playbackStatus;
    health.lastCommand = m_lastCommand;
    health.lastMemoryLocation = m_lastMemoryLocation;
    health.lastError = m_lastError;
    health.requiresPairing = true;
    health.pairingEnabled = isPairingEnabled();
    return health;
}

RurireHealthResponse RurireState::healthFromAPI()
{
    if (m_outputSettings.midiEnabled)
        startMidiRurire(MidiStartAttempt::whenDue);
    assign(m_lastCommand, QStringLiteral("Health"));
    return healthResponse();
}

void RurireState::refreshProToolsStatusForHealth()
{
    if (!m_outputSettings.proToolsEnabled)
        return;
    const QDateTime at = now();
    if (m_lastHealthRefreshAt) {
        // A clock set back does not hold refreshes off until it has caught up.
        const qint64 sinceLast = m_lastHealthRefreshAt->msecsTo(at);
        if (sinceLast >= 0 && sinceLast < healthRefreshIntervalMs)
            return;
    }
    m_lastHealthRefreshAt = at;
    refreshProToolsStatusFromTimer();
}
