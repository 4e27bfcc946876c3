#include "Doruri/Coordinator/RurireState.h"

#include "Doruri/Model/RurireMessages.h"

// Until the remote API's routes exist, every request is an unknown route.
void RurireState::handleHTTPRequest(
    const HTTPRequest&, const QString&, std::function<void(HTTPResponse)> reply)
{
    RurireErrorResponse body;
    body.error = QStringLiteral("NOT_FOUND");
    body.message = QStringLiteral("Unknown route.");
    reply(HTTPResponse::json(404, body));
}
