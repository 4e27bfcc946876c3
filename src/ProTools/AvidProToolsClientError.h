#pragma once

// How a failure travels inside the scripting client until an operation turns it into a failed result.

#include "ProTools/ProToolsClient.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

// The kind of a failure is the ProToolsClientErrorCode it becomes. Its message, which may carry the service's
// own text, is cut as every text from Pro Tools is.
class AvidProToolsClientError : public std::exception
{
public:
    AvidProToolsClientError(ProToolsClientErrorCode kind, QString message);
    static AvidProToolsClientError memoryLocationNotFound(qint64 memoryLocation);
    // The service's errors in a reply: a command failure that keeps the types the service gave them.
    static AvidProToolsClientError serviceErrors(QString message, QStringList types);

    ProToolsClientErrorCode kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    std::optional<qint64> memoryLocation() const { return m_memoryLocation; }
    // Whether the service reported an error of this type ("PT_NoOpenedSession").
    bool hasServiceErrorType(const char* type) const
    {
        return m_serviceErrorTypes.contains(QLatin1String(type));
    }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    ProToolsClientErrorCode m_kind;
    QString m_message;
    std::optional<qint64> m_memoryLocation;
    QStringList m_serviceErrorTypes;
    std::string m_what;
};

namespace PtslErrors {

QString timeoutMessage();
// "cancelled (1)", "internal error (13)"...; a code outside 0 to 16 is its number alone.
QString describeStatusCode(int code);
// A failed call's gRPC status; host and port name the service in the not-running message.
AvidProToolsClientError mapGrpcStatus(int code, const QString& message, const QString& host, int port);
// A failure of the call that is not a gRPC status, by its description.
AvidProToolsClientError mapConnectionError(const QString& description);

} // namespace PtslErrors
