/*
 * Turns error kinds into their code texts and back, with one table serving both directions: the
 * search by text goes through rawValue() of each listed case.
 */
#include "ProTools/ProToolsClient.h"

namespace {

// Indexed by m_case, so the order must follow the case values.
const char* const errorCodeTexts[] = {
    "PRO_TOOLS_NOT_RUNNING",
    "SDK_CONNECTION_FAILED",
    "SDK_REGISTRATION_FAILED",
    "MEMORY_LOCATION_NOT_FOUND",
    "COMMAND_FAILED",
    "INVALID_SDK_RESPONSE",
};

} // namespace

const std::array<ProToolsClientErrorCode, 6>& ProToolsClientErrorCode::allCases()
{
    static const std::array<ProToolsClientErrorCode, 6> cases = {
        proToolsNotRunning,
        sdkConnectionFailed,
        sdkRegistrationFailed,
        memoryLocationNotFound,
        commandFailed,
        invalidSDKResponse,
    };
    return cases;
}

std::optional<ProToolsClientErrorCode> ProToolsClientErrorCode::fromRawValue(const QString& text)
{
    for (ProToolsClientErrorCode code : allCases()) {
        // The match is exact and case-sensitive: "command_failed" finds nothing.
        if (code.rawValue() == text)
            return code;
    }
    return std::nullopt;
}

QString ProToolsClientErrorCode::rawValue() const
{
    return QLatin1String(errorCodeTexts[m_case]);
}
