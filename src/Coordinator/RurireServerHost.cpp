/*
 * Runs the bridge's HTTP server: builds it, turns its reports into published status, last error
 * and log lines, and lets go of it after a stop or a failure. The held server pointer is the
 * shared state: while it is set a second start does nothing, and a report that changes the status
 * counts if it comes from that server. A start wires the handlers, builds the server, hands it the
 * head policy and then starts it. Requests pass straight to the owner's handler.
 */
#include "Coordinator/RurireServerHost.h"

using Field = RurirePublished::Field;

// Starts nothing. The request handler and the stopped callback are called without a test, so both
// must be set; the head policy function may be empty.
RurireServerHost::RurireServerHost(
    Uses uses, quint16 port, RurireServerLimits limits, RurireServerTestHooks testHooks)
    : m_published(uses.published)
    , m_record(uses.record)
    , m_logger(uses.logger)
    , m_owner(uses.owner)
    , m_handleRequest(std::move(uses.handleRequest))
    , m_headPolicyFor(std::move(uses.headPolicyFor))
    , m_stopped(std::move(uses.stopped))
    , m_httpPort(port)
    , m_serverLimits(limits)
    , m_serverTestHooks(std::move(testHooks))
{
}

void RurireServerHost::startHTTPServer()
{
    if (m_rurireServer)
        return;
    // Reports are taken only from the server this host still holds, so a late report of a stopped
    // or failed server changes nothing.
    const auto identity = std::make_shared<const RurireServer*>(nullptr);
    // The handlers are made before the server exists, so they share a slot that receives its
    // address once it is built. The null test matters until then: with no server held and the slot
    // still empty, the two pointers would compare equal.
    auto fromHeldServer = [this, identity] { return m_rurireServer && m_rurireServer.get() == *identity; };
    RurireServerHandlers handlers;
    handlers.owner = m_owner;
    handlers.request
        = [this](HTTPRequest request, const QString& remoteEndpoint, RurireServerHandlers::Reply reply,
              RurireServerHandlers::MarkHostKnown markHostKnown) {
              // Lives until the handler returns, so fields written while answering reach the views
              // after that.
              const RurirePublished::RequestAnswer answer(m_published);
              m_handleRequest(request, remoteEndpoint, std::move(reply), std::move(markHostKnown));
          };
    handlers.ready = [this, fromHeldServer](quint16 port) {
        if (fromHeldServer())
            httpServerDidStart(port);
    };
    handlers.failed = [this, fromHeldServer](const QString& message) {
        if (fromHeldServer())
            httpServerDidFail(message);
    };
    handlers.cancelled = [this, fromHeldServer] {
        if (fromHeldServer())
            httpServerDidStop();
    };
    // Logged without touching the status, since the server goes on serving.
    handlers.fault = [this](const QString& message) {
        m_logger.error(QStringLiteral("HTTP server error, still serving: ") + message);
    };
    handlers.syncTooLarge = [this](qint64 bytes, qint64 limit) {
        const QString size = QString::number(bytes);
        refuseSync(QStringLiteral("its body of ") + size + QStringLiteral(" bytes is more than the ")
                + QString::number(limit) + QStringLiteral(" bytes the bridge accepts."),
            size + QStringLiteral(" bytes is more than the bridge accepts."));
    };
    // The silence is divided as a double to keep its fraction: 2500 ms is logged as "2.5 s".
    handlers.syncCut = [this](qint64 received, qint64 bytes, std::chrono::milliseconds silence) {
        const QString counts = QString::number(received) + QStringLiteral(" of ") + QString::number(bytes);
        refuseSync(QStringLiteral("its body stopped arriving after ") + counts
                + QStringLiteral(" bytes; nothing came for ")
                + QString::number(double(silence.count()) / 1000, 'f', 1) + QStringLiteral(" s."),
            QStringLiteral("it stopped arriving after ") + counts + QStringLiteral(" bytes."));
    };
    handlers.refused = [this](int count) {
        m_logger.warning(QStringLiteral("HTTP server refused ") + QString::number(count)
            + QLatin1String(count == 1 ? " connection" : " connections")
            + QStringLiteral(": too many were open at once from one host or from unknown hosts."));
    };
    // Whatever building or starting throws (building needs descriptors for the server's event loop), nothing
    // of this server is left running or listening.
    auto failStart = [this](const QString& message, bool addressInUse) {
        // Null when the constructor itself threw; set when a later step did.
        if (m_rurireServer)
            m_rurireServer->stop();
        // Let go of before the failure is published, so a new start is not turned away by the
        // check at the top.
        m_rurireServer.reset();
        m_isHTTPServerStopping = false;
        handleHTTPServerStartupFailure(message, addressInUse);
    };
    try {
        m_rurireServer = std::make_unique<RurireServer>(
            m_httpPort, std::move(handlers), m_serverLimits, m_serverTestHooks);
        *identity = m_rurireServer.get();
        m_isHTTPServerStopping = false;
        // Before the start, so the server has its policy before it serves anyone.
        shareTokenHashesWithServer();
        m_rurireServer->start();
    } catch (const RurireServerError& error) {
        // This error type says itself whether the address was taken; the other catches pass false
        // and leave that to the message text.
        failStart(error.description(), error.isAddressInUse());
    } catch (const std::exception& error) {
        failStart(QString::fromLocal8Bit(error.what()), false);
    } catch (...) {
        failStart(QStringLiteral("unknown error"), false);
    }
}

void RurireServerHost::refuseSync(const QString& logged, const QString& shown)
{
    m_logger.error(QStringLiteral("Refused a sync from the phone: ") + logged);
    m_record.setLastError(QStringLiteral("A sync from the phone was refused: ") + shown);
}

// The policy is built from the paired devices published at this moment, so a change to that list
// needs another call.
void RurireServerHost::shareTokenHashesWithServer()
{
    if (m_rurireServer && m_headPolicyFor)
        m_rurireServer->setHeadPolicy(m_headPolicyFor(m_published.pairedDevices()));
}

void RurireServerHost::handleHTTPServerStartupFailure(const QString& message, bool addressInUse)
{
    const QString port = QString::number(m_httpPort);
    const QString lowered = message.toLower();
    // The text rule catches macOS's wording and its EADDRINUSE (48); the code catches every system's.
    const bool portInUse = lowered.contains(QLatin1String("address already in use"))
        || lowered.contains(QLatin1String("48")) || addressInUse;
    // Holds until a server listens again.
    if (portInUse) {
        // The port is left at 0, as the status carries one only while running.
        m_published.assign<Field::httpServer>({RurireServerRunState::portInUse});
        m_record.lastError().raiseCondition(RurireLastError::Condition::serverNotListening,
            QStringLiteral("Another copy of Tavi Rera Doruri is already using port ") + port
                + QLatin1Char('.'));
    } else {
        m_published.assign<Field::httpServer>({RurireServerRunState::failed});
        m_record.lastError().raiseCondition(
            RurireLastError::Condition::serverNotListening, QStringLiteral("HTTP server failed: ") + message);
    }
    m_logger.error(
        QStringLiteral("HTTP server failed to start on port ") + port + QStringLiteral(": ") + message);
}

void RurireServerHost::httpServerDidStart(quint16 port)
{
    m_published.assign<Field::httpServer>({RurireServerRunState::running, port});
    m_record.lastError().endCondition(RurireLastError::Condition::serverNotListening);
    m_logger.info(QStringLiteral("HTTP server running on port ") + QString::number(port) + QLatin1Char('.'));
}

void RurireServerHost::httpServerDidFail(const QString& message)
{
    handleHTTPServerStartupFailure(message);
    m_logger.error(QStringLiteral("HTTP server failed: ") + message);
    if (m_rurireServer)
        m_rurireServer->stop();
    // From here a late cancelled report of this server is dropped, so it cannot replace the
    // published failure with "Stopped".
    m_rurireServer.reset();
    m_isHTTPServerStopping = false;
}

void RurireServerHost::stopHTTPServer()
{
    if (!m_rurireServer)
        return;
    // Set before the stop, so that the first httpServerDidStop goes through whatever the status
    // says. If the server reports its cancellation during the stop, that call publishes, logs and
    // clears the flag, and the call below returns early: one log line either way.
    m_isHTTPServerStopping = true;
    m_rurireServer->stop();
    m_rurireServer.reset();
    // Called with the server already released, and not at all when none was held.
    m_stopped();
    httpServerDidStop();
}

void RurireServerHost::httpServerDidStop()
{
    // A repeated report, with the status already stopped and no stop under way, is ignored.
    if (m_published.httpServer().state == RurireServerRunState::stopped && !m_isHTTPServerStopping)
        return;
    m_published.assign<Field::httpServer>({RurireServerRunState::stopped});
    m_logger.info(QStringLiteral("HTTP server stopped."));
    m_isHTTPServerStopping = false;
}
