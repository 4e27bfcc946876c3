#pragma once

// The client of Pro Tools' scripting service (gRPC on 127.0.0.1:31416). Each operation registers first
// when the client is not yet registered, then runs its scripting commands, each with its own time limit,
// and waits for every reply on the calling thread.

#include "ProTools/AvidProToolsClientConfiguration.h"
#include "ProTools/ProToolsClient.h"
#include "ProTools/PtslLog.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AvidProToolsClientError;
class PtslConnection;
namespace PtslJson {
struct GetMemoryLocationsResponse;
struct SDKMemoryLocation;
struct TransportStateResponse;
} // namespace PtslJson
class RurireLogger;

class AvidProToolsClient final : public ProToolsClient
{
public:
    using Configuration = AvidProToolsClientConfiguration;

    // Holds the log weakly; its lines reach it on the main thread. Opens nothing and starts no thread.
    explicit AvidProToolsClient(RurireLogger* logger);
    AvidProToolsClient(RurireLogger* logger, Configuration configuration);
    AvidProToolsClient(Configuration configuration, PtslLogSink log);
    ~AvidProToolsClient() override;

    ProToolsClientResult connect() noexcept override;
    ProToolsClientResult getHealth() noexcept override;
    ProToolsClientResult refreshStatus() noexcept override;
    ProToolsClientResult listMemoryLocations(const ProToolsJobCheck& check = {}) noexcept override;
    ProToolsClientResult cue(qint64 memoryLocation, const ProToolsJobCheck& check = {}) noexcept override;
    ProToolsClientResult play(const ProToolsJobCheck& check = {}) noexcept override;
    ProToolsClientResult stop(const ProToolsJobCheck& check = {}) noexcept override;
    void cancel() noexcept override;

private:
    // Runs one operation; whatever it throws becomes a failed result.
    ProToolsClientResult run(const std::function<ProToolsClientResult()>& operation) noexcept;
    ProToolsClientResult failureResult(const AvidProToolsClientError& error);
    ProToolsClientResult successResult(const QString& status, ProToolsStatusKind kind, const QString& message,
        std::optional<QString> lastCommand) const;
    // A success after reading the session: `status` with a session, "No Session Open" without one.
    ProToolsClientResult sessionResult(const QString& sessionName, const QString& status,
        const QString& message, std::optional<QString> lastCommand) const;
    QString shownSessionName() const;

    // connect, getHealth and refreshStatus: registration when needed, then name, path and transport.
    // Returns the name read, empty when there is no session.
    QString readSession(PtslLogDetail detail);
    QString readSessionName(PtslLogDetail detail);
    QString readSessionPath(PtslLogDetail detail);
    // False when the service refused the path because no session is open.
    bool storeSessionPath(PtslLogDetail detail);
    PtslJson::TransportStateResponse getTransportState(PtslLogDetail detail);
    // Every page of the listing, in the service's order; `check` is asked before each further page.
    std::vector<PtslJson::SDKMemoryLocation> readMemoryLocations(const ProToolsJobCheck& check);
    PtslJson::GetMemoryLocationsResponse readMemoryLocationPage(qint64 offset);
    // A typed exchange of a command without parameters, logging the request with `full` detail.
    template <typename Record> Record readWithoutParameters(qint32 command, PtslLogDetail detail);
    PtslJson::TransportStateResponse waitForTransportState(qint32 target);
    // play and stop: toggles the transport unless it is already in the target state.
    ProToolsClientResult toggleTransportTo(qint32 target, const ProToolsJobCheck& check);

    Configuration m_configuration;
    PtslLog m_log;
    std::unique_ptr<PtslConnection> m_connection;
    // What the last reads found; absent until read.
    std::optional<QString> m_sessionName;
    std::optional<QString> m_sessionPath;
    std::optional<QString> m_playbackStatus;
};
