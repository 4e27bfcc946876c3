#pragma once

// The scripting client's connection: the channel, registration, and the exchange of one command with the
// checks of its reply. Every failure is raised as an AvidProToolsClientError.

#include "ProTools/AvidProToolsClientConfiguration.h"
#include "ProTools/AvidProToolsClientError.h"
#include "ProTools/PtslJson.h"
#include "ProTools/PtslLog.h"
#include "ProTools/PtslNames.h"

#include <QByteArray>
#include <QJsonObject>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace grpc {
class ClientContext;
}

namespace PtslSummary {
// The two lines written after a reply when its summary is asked for.
QString headerLine(qint32 command, const QString& taskId, qint32 status, qint32 progress, qint32 version,
    qint32 versionMinor, qint32 versionRevision);
// The body in full up to 600 characters (grapheme clusters), else its length; a withheld body is named only.
QString bodyLine(const QString& body, bool withheld);
} // namespace PtslSummary

// A time limit in nanoseconds, saturating at the ends of the 64-bit range.
qint64 saturatedNanoseconds(std::chrono::milliseconds limit);

class PtslConnection
{
public:
    PtslConnection(AvidProToolsClientConfiguration configuration, PtslLog log);
    ~PtslConnection();

    // Builds a channel and registers unless registered already. A connection found unreachable by an
    // earlier exchange, one whose session id the service no longer knows, or one that has been lost since
    // registration (the service quit or died), counts as not registered: it is dropped and registration
    // runs again on a new channel.
    void ensureConnected();

    // Sends one command and checks the reply; returns its body. Without a body the command carries "{}";
    // without a limit it has the configured command time limit. With `full` detail the reply is logged.
    QByteArray sendRaw(qint32 command, const std::optional<QJsonObject>& body = std::nullopt,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt,
        PtslLogDetail detail = PtslLogDetail::quiet);

    // sendRaw, then decodes the body as Record.
    template <typename Record>
    Record send(qint32 command, const std::optional<QJsonObject>& body = std::nullopt,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt,
        PtslLogDetail detail = PtslLogDetail::quiet)
    {
        const QByteArray reply = sendRaw(command, body, timeout, detail);
        if (reply.isEmpty())
            throw AvidProToolsClientError(ProToolsClientErrorCode::invalidSDKResponse,
                PTSLCommandID::name(command) + QStringLiteral(" returned an empty response body."));
        QString description;
        std::optional<Record> record = PtslJson::decodeReply<Record>(reply, &description);
        if (!record)
            throw AvidProToolsClientError(ProToolsClientErrorCode::invalidSDKResponse,
                QStringLiteral("Could not parse ") + PTSLCommandID::name(command)
                    + QStringLiteral(" response body: ") + description);
        return std::move(*record);
    }

    // Waits, ending early on cancel().
    void sleepFor(std::chrono::milliseconds duration);

    // From any thread: cancels the exchange in flight; every later one fails at once.
    void cancel();

private:
    struct Channel;

    void registerConnection();
    void checkReply(qint32 command, const QString& errorJson, qint32 status);

    const AvidProToolsClientConfiguration m_configuration;
    const PtslLog m_log;
    std::unique_ptr<Channel> m_channel;
    std::string m_sessionId;
    // An exchange found the registration gone (the service unreachable, or our session id unknown to it):
    // the rest of the operation goes on as it is, and the next one registers again.
    bool m_registrationGone = false;

    std::mutex m_cancelMutex;
    std::condition_variable m_cancelled;
    bool m_cancelRequested = false;
    grpc::ClientContext* m_callInFlight = nullptr;
};
