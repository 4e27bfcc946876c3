#pragma once

#include "ProTools/ProToolsClient.h"

#include <memory>

class RurireLogger;

namespace ProToolsClientFactory {

// The environment variable TAVI_RURIRE_PROTOOLS_CLIENT, lower-cased, equal to "stub" selects the stub;
// anything else, or no variable, the scripting client, on the port that TAVI_RURIRE_PROTOOLS_PORT gives
// (31416 without it). Writes one info line to the log when one is given.
// The scripting client holds the log weakly and opens nothing until its first call.
std::shared_ptr<ProToolsClient> makeDefaultClient(RurireLogger* logger);

} // namespace ProToolsClientFactory
