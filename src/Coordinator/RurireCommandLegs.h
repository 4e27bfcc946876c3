#pragma once

// The results of routed commands and song triggers, built on the main thread by the coordinator: each
// output's part (its leg) is a result of its own, and the phone receives the legs joined.

#include "Model/RurireResults.h"

#include <QString>

#include <optional>

struct ProToolsClientResult;

namespace rurire {

RurireCommandResult commandResult(bool ok, const QString& message, std::optional<RurireErrorCode> errorCode,
    std::optional<qint64> memoryLocation = std::nullopt,
    const std::optional<QString>& songTitle = std::nullopt);
// A Pro Tools result as its leg: the same outcome, message and error code.
RurireCommandResult proToolsLeg(const ProToolsClientResult& result);
// Ok when a leg that ran is ok; else the Pro Tools leg's code when it has one, else the MIDI leg's. The
// message is the legs' messages, each after its output's name.
RurireCommandResult joinedLegs(
    const std::optional<RurireCommandResult>& proTools, const std::optional<RurireCommandResult>& midi);

} // namespace rurire
