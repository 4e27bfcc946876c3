#include "UI/Shell/RurireWindowServices.h"

#include "Doruri/Coordinator/RurireState.h"

void RurireStateServices::startHTTPServer()
{
    m_state.startHTTPServer();
}

void RurireStateServices::connect()
{
    m_state.connect();
}

void RurireStateServices::stopHTTPServer()
{
    m_state.stopHTTPServer();
}

void RurireStateServices::stopMidiRurire()
{
    m_state.stopMidiRurire();
}

// The pairing session is not on the coordinator yet: until it is, the tick has nothing to end or count.
void RurireStateServices::pairingTick() { }

void RurireStateServices::statusTick()
{
    m_state.refreshProToolsStatusFromTimer();
}
