/*
 * Passes each HTTP request, with this state object and the reply callback, to the router.
 */
#include "Doruri/Coordinator/RurireState.h"

#include "Doruri/Server/RurireRoutes.h"

void RurireState::handleHTTPRequest(
    const HTTPRequest& request, const QString& remoteEndpoint, std::function<void(HTTPResponse)> reply)
{
    RurireRoutes::route(*this, request, remoteEndpoint, std::move(reply));
}
