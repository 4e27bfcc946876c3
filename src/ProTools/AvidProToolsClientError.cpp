/*
 * Builds the exceptions that carry a failure up to AvidProToolsClient::run and decides which error
 * code each failure becomes. Every error goes through the one constructor, which bounds the
 * message; the two factories then add the memory location or the service's error types. The
 * mapping functions sort failed calls into not running, timed out, unreadable reply and the rest.
 */
#include "ProTools/AvidProToolsClientError.h"

#include "ProTools/PtslText.h"

// m_what is made from the bounded m_message, which works because the header declares m_message
// first. The copy is kept as a member since what() returns a pointer into it, which must stay
// valid as long as the exception.
AvidProToolsClientError::AvidProToolsClientError(ProToolsClientErrorCode kind, QString message)
    : m_kind(kind)
    , m_message(PtslText::bounded(message))
    , m_what(m_message.toStdString())
{
}

AvidProToolsClientError AvidProToolsClientError::memoryLocationNotFound(qint64 memoryLocation)
{
    AvidProToolsClientError error(ProToolsClientErrorCode::memoryLocationNotFound,
        QStringLiteral("Memory location %1 was not found in the current Pro Tools session.")
            .arg(memoryLocation));
    error.m_memoryLocation = memoryLocation;
    return error;
}

AvidProToolsClientError AvidProToolsClientError::serviceErrors(QString message, QStringList types)
{
    AvidProToolsClientError error(ProToolsClientErrorCode::commandFailed, std::move(message));
    error.m_serviceErrorTypes = std::move(types);
    return error;
}

namespace PtslErrors {

namespace {

// grpc::StatusCode numbering, which is the same on every gRPC implementation.
constexpr int deadlineExceeded = 4;
constexpr int unimplemented = 12;
constexpr int unavailable = 14;

// The position is the status code, so the order must not change: index 13 is "internal error".
const char* const statusCodeNames[] = {
    "ok",
    "cancelled",
    "unknown",
    "invalid argument",
    "deadline exceeded",
    "not found",
    "already exists",
    "permission denied",
    "resource exhausted",
    "failed precondition",
    "aborted",
    "out of range",
    "unimplemented",
    "internal error",
    "unavailable",
    "data loss",
    "unauthenticated",
};

} // namespace

QString timeoutMessage()
{
    return QStringLiteral("Pro Tools did not respond in time. Make sure Pro Tools is open with a session "
                          "loaded, then try again.");
}

QString describeStatusCode(int code)
{
    // The table ends at 16, so 16 gives "unauthenticated (16)", while 17 and -1 give just "17" and
    // "-1".
    if (code < 0 || code >= int(std::size(statusCodeNames)))
        return QString::number(code);
    return QStringLiteral("%1 (%2)").arg(QLatin1String(statusCodeNames[code])).arg(code);
}

AvidProToolsClientError mapGrpcStatus(int code, const QString& message, const QString& host, int port)
{
    // In this case and the timeout the gRPC message is dropped in favour of a text the user can
    // act on.
    if (code == unavailable)
        return {ProToolsClientErrorCode::proToolsNotRunning,
            QStringLiteral("Pro Tools SDK is not accepting connections at %1:%2.")
                .arg(host, QString::number(port))};
    if (code == deadlineExceeded)
        return {ProToolsClientErrorCode::sdkConnectionFailed, timeoutMessage()};
    // grpc++ reports a completed call whose reply envelope it could not decode as an unimplemented one.
    if (code == unimplemented && message == QLatin1String("No message returned for unary request"))
        return {ProToolsClientErrorCode::invalidSDKResponse,
            QStringLiteral("Pro Tools sent a reply the bridge could not read.")};
    // Code 13 with an empty message reads "gRPC internal error (13): no details."
    const QString details = message.isEmpty() ? QStringLiteral("no details") : message;
    return {ProToolsClientErrorCode::sdkConnectionFailed,
        QStringLiteral("gRPC %1: %2.").arg(describeStatusCode(code), details)};
}

AvidProToolsClientError mapConnectionError(const QString& description)
{
    // The description is lowered before the search, so the words in the list must be lowercase:
    // "RpcTimedOut" is found as "rpctimedout". A match changes only the message; the error code is
    // the same either way.
    const QString lower = description.toLower();
    for (const char* words : {"rpctimedout", "timed out", "deadline exceeded"}) {
        if (lower.contains(QLatin1String(words)))
            return {ProToolsClientErrorCode::sdkConnectionFailed, timeoutMessage()};
    }
    return {ProToolsClientErrorCode::sdkConnectionFailed, description};
}

} // namespace PtslErrors
