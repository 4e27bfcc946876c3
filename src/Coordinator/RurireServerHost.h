#pragma once

// The remote-control server's lifecycle: the server the coordinator holds, its start and stop, and the
// listener's reports turned into the published server status, lastError and the log. Main thread; the
// server's own thread is joined when it is dropped.

#include "Coordinator/RurireCommandRecord.h"
#include "Coordinator/RurirePublished.h"
#include "Model/RurireLogger.h"
#include "Networking/RurireServer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class RurireServerHost
{
public:
    // Answers one request on the main thread; `reply` is called exactly once.
    using RequestHandler = std::function<void(const HTTPRequest& request, const QString& remoteEndpoint,
        RurireServerHandlers::Reply reply, RurireServerHandlers::MarkHostKnown markHostKnown)>;
    // What the server is to make of a whole head while `pairedDevices` are paired; main thread.
    using HeadPolicyFor = std::function<RurireHeadPolicy(const std::vector<PairedDevice>& pairedDevices)>;

    // What the server's host uses of the coordinator's; each outlives it.
    struct Uses
    {
        RurirePublished& published;
        RurireCommandRecord& record;
        RurireLogger& logger;
        QObject* owner; // the server's reports and requests reach the host only while it exists
        RequestHandler handleRequest;
        HeadPolicyFor headPolicyFor;
        std::function<void()> stopped; // a stop has dropped the server, before the stop is recorded
    };

    RurireServerHost(Uses uses, quint16 port, RurireServerLimits limits, RurireServerTestHooks testHooks);
    RurireServerHost(const RurireServerHost&) = delete;
    RurireServerHost& operator=(const RurireServerHost&) = delete;

    quint16 httpPort() const { return m_httpPort; }
    bool isHTTPServerStopping() const { return m_isHTTPServerStopping; }
    const RurireServer* rurireServer() const { return m_rurireServer.get(); }

    // The listener's reports arrive through the hooks below, on the main thread, and only while this host
    // still holds the server that sent them.
    void startHTTPServer();
    void stopHTTPServer();
    void httpServerDidStart(quint16 port);
    void httpServerDidFail(const QString& message);
    void httpServerDidStop();
    // Gives the server a head policy that knows the paired devices' token hashes, which let a paired phone
    // send a large library; after every change of the paired devices and when the server starts.
    void shareTokenHashesWithServer();

private:
    // A paired phone's sync that the server refused, too large or cut by a time limit: the reason `logged` in
    // full, and `shown` in lastError.
    void refuseSync(const QString& logged, const QString& shown);
    // `addressInUse`: the system said so by its error code; the message is checked as well.
    void handleHTTPServerStartupFailure(const QString& message, bool addressInUse = false);

    RurirePublished& m_published;
    RurireCommandRecord& m_record;
    RurireLogger& m_logger;
    QObject* m_owner;
    RequestHandler m_handleRequest;
    HeadPolicyFor m_headPolicyFor;
    std::function<void()> m_stopped;
    quint16 m_httpPort;
    RurireServerLimits m_serverLimits;
    RurireServerTestHooks m_serverTestHooks;
    bool m_isHTTPServerStopping = false;
    std::unique_ptr<RurireServer>
        m_rurireServer; // destroyed first: its thread is joined before anything goes
};
