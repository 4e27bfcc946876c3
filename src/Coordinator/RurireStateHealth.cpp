/*
 * Builds the health reply and starts the checks behind it. healthResponse() gathers the published
 * state once the pairing expiry is up to date, and healthFromAPI() puts a MIDI start that runs
 * when due in front of it. refreshProToolsStatusForHealth() is a separate call, held to about one
 * refresh a second, while getHealth() runs a check of the outputs and logs the MIDI outcome.
 */
#include "Coordinator/RurireState.h"

#include "Model/RurireProduct.h"

namespace {

constexpr qint64 healthRefreshIntervalMs = 1000;

} // namespace

RurireHealthResponse RurireState::healthResponse()
{
    m_pairing.expirePairingIfNeeded();
    m_pairing.refreshPairingExpiresAtText();

    RurireHealthResponse health;
    health.ok = true;
    health.rurireName = rurire::productName();
    health.version = rurire::productVersion();
    health.armed = isArmed();
    health.dawMode = selectedDAWMode();
    health.localIPAddress = localIPAddress();
    health.httpPort = httpPort();
    health.proToolsStatus = proToolsStatus().title;
    health.midiStatus = rurire::midiRunStateText(midiStatus());
    health.currentSession = currentSessionName();
    health.currentSessionPath = currentSessionPath();
    health.playbackStatus = playbackStatus();
    health.lastCommand = lastCommand();
    health.lastMemoryLocation = lastMemoryLocation();
    health.lastError = lastError();
    health.requiresPairing = true;
    health.pairingEnabled = m_pairing.isPairingEnabled();
    return health;
}

RurireHealthResponse RurireState::healthFromAPI()
{
    if (outputSettings().midiEnabled)
        startMidiRurire(MidiStartAttempt::whenDue);
    // Set before the reply is built, since healthResponse() reads lastCommand() and so reports
    // this very request.
    m_published.assign<Field::lastCommand>(QStringLiteral("Health"));
    return healthResponse();
}

void RurireState::refreshProToolsStatusForHealth()
{
    if (!outputSettings().proToolsEnabled)
        return;
    const QDateTime at = now();
    if (m_lastHealthRefreshAt) {
        // A clock set back does not hold refreshes off until it has caught up.
        const qint64 sinceLast = m_lastHealthRefreshAt->msecsTo(at);
        if (sinceLast >= 0 && sinceLast < healthRefreshIntervalMs)
            return;
    }
    // Noted before the refresh is asked for, so its outcome does not matter to the interval. With
    // the last one at 10.000 s, a call at 10.400 s gives 400 and returns, while 11.000 s gives
    // 1000 and goes on.
    m_lastHealthRefreshAt = at;
    m_proTools.refreshStatusFromTimer();
}

void RurireState::getHealth()
{
    m_proTools.getHealth();
    // The check's line follows the start's own, once the start has ended.
    if (outputSettings().midiEnabled)
        startMidiRurire(MidiStartAttempt::always, [this](bool isUp) {
            if (isUp)
                m_logger.info(QStringLiteral("MIDI health check passed."));
            else
                m_logger.error(QStringLiteral("MIDI health check failed."));
        });
    m_published.assign<Field::lastCommand>(QStringLiteral("Health"));
}
