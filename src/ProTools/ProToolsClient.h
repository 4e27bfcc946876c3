#pragma once

// The coordinator's view of Pro Tools: one client object, seven blocking operations, one result type.

#include "Model/EnumTable.h"
#include "Model/RurireErrorCodes.h"
#include "Model/RurireModels.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The kind of a failed Pro Tools call, in declaration order: X(enumerator, raw value, error code). The raw
// value is the code text of log lines and error bodies; the error code, of the same text, is the one a song
// or transport trigger carries when its Pro Tools leg fails so.
#define RURIRE_PROTOOLS_CLIENT_ERROR_CODES(X)                                                                \
    X(proToolsNotRunning, "PRO_TOOLS_NOT_RUNNING", RurireErrorCode::proToolsNotRunning)                      \
    X(sdkConnectionFailed, "SDK_CONNECTION_FAILED", RurireErrorCode::sdkConnectionFailed)                    \
    X(sdkRegistrationFailed, "SDK_REGISTRATION_FAILED", RurireErrorCode::sdkRegistrationFailed)              \
    X(memoryLocationNotFound, "MEMORY_LOCATION_NOT_FOUND", RurireErrorCode::memoryLocationNotFound)          \
    X(commandFailed, "COMMAND_FAILED", RurireErrorCode::commandFailed)                                       \
    X(invalidSDKResponse, "INVALID_SDK_RESPONSE", RurireErrorCode::invalidSDKResponse)

enum class ProToolsClientErrorCode { RURIRE_PROTOOLS_CLIENT_ERROR_CODES(RURIRE_ENUMERATOR) };

struct ProToolsClientErrorCodeRow
{
    ProToolsClientErrorCode value;
    const char* rawValue;
    RurireErrorCode errorCode;
};

namespace rurire {

inline constexpr auto proToolsClientErrorCodeRows = RURIRE_ENUM_ROWS(
    ProToolsClientErrorCode, ProToolsClientErrorCodeRow, RURIRE_PROTOOLS_CLIENT_ERROR_CODES);
static_assert(isInDeclarationOrder(proToolsClientErrorCodeRows));
static_assert([] {
    for (const ProToolsClientErrorCodeRow& row : proToolsClientErrorCodeRows) {
        if (std::string_view(row.rawValue) != rowOf(errorCodeRows, row.errorCode).text)
            return false;
    }
    return true;
}());

inline QString rawValueOf(ProToolsClientErrorCode code)
{
    return QLatin1String(rowOf(proToolsClientErrorCodeRows, code).rawValue);
}

inline RurireErrorCode errorCodeOf(ProToolsClientErrorCode code)
{
    return rowOf(proToolsClientErrorCodeRows, code).errorCode;
}

} // namespace rurire

// What a status title says about the connection, so that the views need not know the titles. The titles a
// result carries and the kinds they go with are the client's; the coordinator's own titles ("Disconnected",
// "Connecting", "Working", "Disabled") have theirs.
enum class ProToolsStatusKind {
    connected, // a working connection, such as "Session Detected" or "Playing"
    disconnected, // none yet: "Disconnected"
    failed, // a failure that leaves no usable session, such as "Pro Tools Not Running" or "No Session Open"
    other, // shown by its own title: busy, switched off, or the failure of one command
};

// The outcome of one Pro Tools call. A failure may come without a code; callers then report
// "COMMAND_FAILED".
struct ProToolsClientResult
{
    bool ok = false;
    QString status; // short title for the dashboard, e.g. "Session Detected"
    ProToolsStatusKind statusKind = ProToolsStatusKind::other; // what `status` says about the connection
    QString message; // one sentence for the log and the remote API
    std::optional<QString> sessionName;
    std::optional<QString> sessionPath;
    std::optional<QString> playbackStatus;
    std::optional<QString> lastCommand;
    std::optional<qint64> memoryLocation;
    std::vector<MemoryLocation> memoryLocations; // filled only by a listing
    std::optional<ProToolsClientErrorCode> errorCode;

    bool operator==(const ProToolsClientResult&) const = default;
};

// What an operation asks, on the thread it runs on, of whoever wants its result. An empty member: always yes.
struct ProToolsJobCheck
{
    // Before each further page of a memory-location listing: whether the job may still go on. Told no, the
    // listing fails as one that does not end.
    std::function<bool()> mayGoOn;
    // Right before the operation sends Pro Tools what changes it (a cue's select after its listing, the
    // toggle of play or stop after the transport read): whether it still may. Once it has said yes, the
    // change counts as sent. Told no, the operation sends nothing more and returns at once a result that is
    // not ok and holds nothing else: its caller, who said no, words it.
    std::function<bool()> maySend;
};

// Each operation blocks its caller until it has a result and never throws. An implementation is used from
// one thread at a time (the coordinator's Pro Tools worker); only cancel() may come from another thread.
class ProToolsClient
{
public:
    virtual ~ProToolsClient() = default;

    virtual ProToolsClientResult connect() noexcept = 0;
    virtual ProToolsClientResult getHealth() noexcept = 0;
    virtual ProToolsClientResult refreshStatus() noexcept = 0; // quiet: the periodic refresh
    virtual ProToolsClientResult listMemoryLocations(const ProToolsJobCheck& check = {}) noexcept = 0;
    // Selects, never starts playback.
    virtual ProToolsClientResult cue(qint64 memoryLocation, const ProToolsJobCheck& check = {}) noexcept = 0;
    virtual ProToolsClientResult play(const ProToolsJobCheck& check = {}) noexcept = 0;
    virtual ProToolsClientResult stop(const ProToolsJobCheck& check = {}) noexcept = 0;

    // For quitting: ends the operation in flight as soon as it can and makes every later one fail at once.
    // Safe to call from any thread, also while no operation runs.
    virtual void cancel() noexcept { }
};

namespace rurire {

// Whether an operation given `check` may go on, or send its change, now.
inline bool mayGoOnNow(const ProToolsJobCheck& check)
{
    return !check.mayGoOn || check.mayGoOn();
}
inline bool maySendNow(const ProToolsJobCheck& check)
{
    return !check.maySend || check.maySend();
}

} // namespace rurire
