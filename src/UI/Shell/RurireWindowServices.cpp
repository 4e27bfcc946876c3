/*
 * Forwards each window lifecycle call to the part of the coordinator that does the work, holding
 * no state besides the reference.
 */
#include "UI/Shell/RurireWindowServices.h"

#include "Coordinator/RurireState.h"

void RurireStateServices::startHTTPServer()
{
    m_state.serverHost().startHTTPServer();
}

void RurireStateServices::connect()
{
    m_state.connect();
}

void RurireStateServices::stopHTTPServer()
{
    m_state.serverHost().stopHTTPServer();
}

void RurireStateServices::stopMidiRurire()
{
    m_state.stopMidiRurire();
}

void RurireStateServices::pairingTick()
{
    // Expiry comes first, so the text is rewritten after any session has ended.
    m_state.pairing().expirePairingIfNeeded();
    m_state.pairing().refreshPairingExpiresAtText();
}

void RurireStateServices::statusTick()
{
    m_state.proTools().refreshStatusFromTimer();
}
