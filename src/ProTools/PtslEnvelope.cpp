/*
 * Fills a request from its arguments and returns it by value. The session id may be empty, as it
 * is while registration itself is sent.
 */
#include "ProTools/PtslEnvelope.h"

namespace PtslEnvelope {

ptsl::Request makeRequest(int command, const std::string& sessionId, const std::string& bodyJson)
{
    ptsl::Request request;
    ptsl::RequestHeader& header = *request.mutable_header();
    header.set_command(command);
    header.set_version(2026);
    header.set_version_minor(4);
    header.set_version_revision(0);
    header.set_session_id(sessionId);
    request.set_request_body_json(bodyJson);
    return request;
}

} // namespace PtslEnvelope
