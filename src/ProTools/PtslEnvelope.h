#pragma once

// Builds request envelopes. Only the client's own .cpp files and its tests include this header, since it
// brings in the generated protobuf code.

#include "ptsl.pb.h"

#include <string>

namespace PtslEnvelope {

// No task id, the API version 2026.4.0, the given command, session id and body.
ptsl::Request makeRequest(int command, const std::string& sessionId, const std::string& bodyJson);

} // namespace PtslEnvelope
