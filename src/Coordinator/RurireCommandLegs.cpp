/*
 * Turns each output's outcome into a leg and merges two optional legs into the one result the
 * phone gets; an empty leg means that output took no part.
 */
#include "Coordinator/RurireCommandLegs.h"

#include "Model/RurireTexts.h"
#include "ProTools/ProToolsClient.h"

namespace rurire {

RurireCommandResult commandResult(bool ok, const QString& message, std::optional<RurireErrorCode> errorCode,
    std::optional<qint64> memoryLocation, const std::optional<QString>& songTitle)
{
    RurireCommandResult result;
    result.ok = ok;
    result.message = message;
    result.errorCode = errorCode;
    result.memoryLocation = memoryLocation;
    result.songTitle = songTitle;
    return result;
}

RurireCommandResult proToolsLeg(const ProToolsClientResult& result)
{
    // A result that carries no client code stays without one; only a code that is present is
    // translated.
    return commandResult(result.ok, result.message,
        result.errorCode ? std::optional(errorCodeOf(*result.errorCode)) : std::nullopt);
}

RurireCommandResult joinedLegs(
    const std::optional<RurireCommandResult>& proTools, const std::optional<RurireCommandResult>& midi)
{
    RurireCommandResult joined;
    joined.message = combinedOutputMessage(
        {proTools ? std::optional(QStringLiteral("Pro Tools: ") + proTools->message) : std::nullopt,
            midi ? std::optional(QStringLiteral("MIDI: ") + midi->message) : std::nullopt});
    // One leg that worked is enough: Pro Tools refused and MIDI sent gives ok with no error code,
    // so the refusal shows only in the message.
    joined.ok = (proTools && proTools->ok) || (midi && midi->ok);
    if (!joined.ok)
        joined.errorCode = proTools && proTools->errorCode ? proTools->errorCode
            : midi                                         ? midi->errorCode
                                                           : std::nullopt;
    // memoryLocation and songTitle are still unset here; joinSongTrigger fills them in.
    return joined;
}

} // namespace rurire
