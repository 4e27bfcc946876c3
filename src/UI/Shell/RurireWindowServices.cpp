#include "UI/Shell/RurireWindowServices.h"

#include "Doruri/Coordinator/RurireState.h"

// The server and the pairing session are not on the coordinator yet: until they are, starting and
// stopping the server and the pairing tick have nothing to act on.
void RurireStateServices::startHTTPServer() { }

void RurireStateServices::connect()
{
    m_state.connect();
}

void RurireStateServices::stopHTTPServer() { }

void RurireStateServices::stopMidiRurire()
{
    m_state.stopMidiRurire();
}

void RurireStateServices::pairingTick() { }

void RurireStateServices::statusTick()
{
    m_state.refreshProToolsStatusFromTimer();
}
