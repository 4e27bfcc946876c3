#include "Networking/RurireServerConnection.h"

#include "Model/RurireMessages.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>

#include <utility>

using asio::ip::tcp;

namespace {

// Every reply begins with it. It goes ahead of the reply to a peer that has ended its sending: a peer that
// has gone answers it with a reset, while one that only half-closed reads it as the start of its reply.
constexpr char replyLead = 'H';
// How long a request whose peer ended its sending before the request was read waits for the peer's reset.
constexpr std::chrono::milliseconds gonePeerWait{250};
// A request answered within this long never has its socket watched: most replies come back within a tenth of
// a millisecond, and a watch costs the server thread a registration with its event loop. One that takes
// longer waits for the main thread or for Pro Tools, and its peer may give up meanwhile.
constexpr std::chrono::milliseconds slowAnswer{5};

HTTPResponse framingRefusal(const QString& message)
{
    return rurire::serverErrorReply(RurireErrorCode::badRequest, message);
}

// For a head beyond its bounds and for a request beyond the buffer limit alike.
QString tooLargeMessage()
{
    return QStringLiteral("HTTP request is too large.");
}

} // namespace

HTTPResponse rurire::serverErrorReply(RurireRefusalCode refusal, const QString& message)
{
    RurireErrorResponse body;
    body.error = rurire::rawValueOf(refusal.code);
    body.message = message;
    return HTTPResponse::json(refusal.status, body);
}

RurireServerConnection::RurireServerConnection(Server& server, Id id, RurireSocketDescriptor descriptor,
    const tcp& protocol, RurirePeerAddress address, QString remoteEndpoint)
    : m_server(server)
    , m_id(id)
    , m_socket(server.io, std::move(descriptor), protocol)
    , m_address(address)
    , m_remoteEndpoint(std::move(remoteEndpoint))
{
}

void RurireServerConnection::begin()
{
    const Clock::time_point now = Clock::now();
    m_deadline = now + m_server.limits.request;
    m_idleDeadline = now + m_server.limits.idle;
    read(ReadWhen::now);
}

void RurireServerConnection::expire(Clock::time_point now)
{
    if (m_phase == Phase::reading && m_standing.pairedSync) {
        const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastRead);
        m_server.reportSyncCut(qint64(m_parser.bodyBytesHeld()), m_parser.contentLength(), silence);
    }
    close();
}

std::optional<RurireServerConnection::Clock::time_point> RurireServerConnection::peerWatchDue() const
{
    if (m_phase != Phase::answering || m_peerWatched)
        return std::nullopt;
    return m_watch.arrivedAt() + slowAnswer;
}

void RurireServerConnection::write(const HTTPResponse& response)
{
    if (m_phase != Phase::reading && m_phase != Phase::answering)
        return;
    m_phase = Phase::writing;
    m_idleDeadline = Clock::time_point::max();
    m_deadline = Clock::now() + m_server.limits.write;
    m_reply = response.data;
    if (m_leadSent && !m_reply.startsWith(replyLead)) {
        close();
        return;
    }
    // Most replies fit the socket's buffer: written at once, without a wait.
    writeFrom(m_leadSent ? 1 : 0);
}

void RurireServerConnection::close()
{
    if (m_phase == Phase::closed)
        return;
    if (m_phase == Phase::answering)
        m_watch.markPeerGone();
    if (m_gonePeerWait)
        m_gonePeerWait->cancel();
    m_phase = Phase::closed;
    m_socket.close();
    m_server.forget(m_id); // may release the last reference: nothing after this
}

void RurireServerConnection::writeFrom(std::size_t offset)
{
    const asio::const_buffer rest
        = asio::const_buffer(m_reply.constData(), std::size_t(m_reply.size())) + offset;
    std::error_code error;
    const std::size_t written = m_socket.writeSome(rest, error);
    if (!rurire::isWouldBlock(error) && (error || written == rest.size())) {
        onWritten(error);
        return;
    }
    m_socket.wait(tcp::socket::wait_write,
        [self = shared_from_this(), offset = offset + written](const std::error_code& error) {
            if (self->m_phase != Phase::writing)
                return;
            if (error)
                self->onWritten(error);
            else
                self->writeFrom(offset);
        });
}

template <typename Handler> void RurireServerConnection::readSome(ReadWhen when, Handler handler)
{
    if (when == ReadWhen::now) {
        std::error_code error;
        const std::size_t size = m_socket.readSome(asio::buffer(m_server.readBuffer), error);
        if (!rurire::isWouldBlock(error)) {
            handler(error, size);
            return;
        }
    }
    m_socket.wait(tcp::socket::wait_read,
        [self = shared_from_this(), handler = std::move(handler)](const std::error_code& error) mutable {
            if (error)
                handler(error, 0);
            else
                self->readSome(ReadWhen::now, std::move(handler));
        });
}

void RurireServerConnection::read(ReadWhen when)
{
    readSome(when, [self = shared_from_this()](const std::error_code& error, std::size_t size) {
        self->onRead(error, size);
    });
}

void RurireServerConnection::onRead(const std::error_code& error, std::size_t size)
{
    if (m_phase != Phase::reading)
        return;
    const bool peerFinished = error == asio::error::eof;
    // A peer that closes without sending a byte gets nothing: a connect-and-close crowd costs no reply.
    if ((error && !peerFinished) || (peerFinished && m_parser.bufferedSize() == 0)) {
        close();
        return;
    }
    switch (m_parser.feed(QByteArrayView(m_server.readBuffer.data(), qsizetype(size))).value()) {
    case HTTPRequestParseResult::complete: {
        HTTPRequest request = m_parser.takeRequest();
        if (!m_headRead)
            onHeadWhole(request);
        handOver(std::move(request));
        return;
    }
    case HTTPRequestParseResult::malformed:
        refuse(QStringLiteral("Malformed HTTP request."));
        return;
    case HTTPRequestParseResult::tooLarge:
        refuse(tooLargeMessage());
        return;
    case HTTPRequestParseResult::incomplete:
        break;
    }
    if (m_parser.hasHead() && !m_headRead)
        onHeadWhole(m_parser.head());
    if (peerFinished) {
        write(framingRefusal(QStringLiteral("Incomplete HTTP request.")));
    } else if (m_parser.bufferedSize() > m_standing.bufferLimit) {
        if (m_standing.pairedSync)
            m_server.reportSyncTooLarge(m_parser.contentLength(), m_standing.bufferLimit);
        refuse(tooLargeMessage());
    } else {
        m_lastRead = Clock::now();
        if (m_parser.hasHead())
            m_server.admission.bodyArrived(m_id, m_lastRead);
        m_idleDeadline = m_lastRead + m_server.limits.idle;
        // A paired device's sync still arriving outlasts the request limit.
        if (m_standing.pairedSync)
            m_deadline = std::max(m_deadline, m_lastRead + m_server.limits.pairedSyncArriving);
        read(ReadWhen::readable);
    }
}

void RurireServerConnection::onHeadWhole(const HTTPRequest& head)
{
    m_headRead = true;
    m_standing = m_server.standingOf(head);
    if (m_standing.pairedDevice)
        m_server.admission.markKnown(m_address);
    if (m_standing.bufferLimit > HTTPRequestParser::bufferLimit)
        m_parser.reserveBody(m_standing.bufferLimit);
}

void RurireServerConnection::refuse(const QString& message)
{
    m_peerMaySendMore = true;
    write(framingRefusal(message));
}

void RurireServerConnection::handOver(HTTPRequest request)
{
    m_phase = Phase::answering;
    m_server.admission.requestBecameWhole(m_id);
    m_idleDeadline = Clock::time_point::max();
    m_deadline = Clock::time_point::max();
    request.watch = RurireRequestWatch(Clock::now());
    m_watch = request.watch;
    lookAtPeer();
    if (m_phase != Phase::answering)
        return;
    if (!m_leadSent) {
        toMainThread(std::move(request));
        if (const std::optional<Clock::time_point> due = peerWatchDue())
            m_server.watchSlowAnswersBy(*due);
        return;
    }
    // The peer had ended its sending before its request was read, as when the phone gave up while the
    // bridge's machine slept. Whether it has gone, its reset to the reply's lead tells within a round
    // trip, which a busy system may stretch; the request waits that long before it is run.
    m_gonePeerWait.emplace(m_server.io);
    m_gonePeerWait->expires_after(gonePeerWait);
    m_gonePeerWait->async_wait(
        [self = shared_from_this(), request = std::move(request)](const std::error_code& error) mutable {
            if (!error && self->m_phase == Phase::answering)
                self->toMainThread(std::move(request));
        });
}

void RurireServerConnection::toMainThread(HTTPRequest request)
{
    m_server.toMainThread(weak_from_this(), std::move(request), m_address, m_remoteEndpoint);
}

void RurireServerConnection::lookAtPeer()
{
    std::error_code error;
    m_socket.readSome(asio::buffer(m_server.readBuffer), error);
    if (!rurire::isWouldBlock(error))
        onPeerRead(error);
}

void RurireServerConnection::watchPeer(ReadWhen when)
{
    m_peerWatched = true;
    readSome(when, [self = shared_from_this()](const std::error_code& error, std::size_t) {
        if (self->m_phase == Phase::answering)
            self->onPeerRead(error);
    });
}

void RurireServerConnection::onPeerRead(const std::error_code& error)
{
    if (error == asio::error::eof) {
        sendLead();
    } else if (error) {
        close();
    } else {
        m_peerMaySendMore = true;
        watchPeer(ReadWhen::readable);
    }
}

void RurireServerConnection::sendLead()
{
    std::error_code error;
    const std::size_t written = m_socket.writeSome(asio::buffer(&replyLead, 1), error);
    m_leadSent = written == 1;
    // Over loopback the reset is back before the write returns; over the network it comes a round trip
    // later, and the wait below sees it.
    std::error_code resetError;
    if (m_leadSent)
        m_socket.readSome(asio::buffer(m_server.readBuffer), resetError);
    if ((error && !rurire::isWouldBlock(error)) || (resetError && resetError != asio::error::eof)) {
        close();
        return;
    }
    m_peerWatched = true;
    m_socket.wait(tcp::socket::wait_error, [self = shared_from_this()](const std::error_code& waitError) {
        if (self->m_phase == Phase::answering && waitError != asio::error::operation_aborted)
            self->close();
    });
}

void RurireServerConnection::onWritten(const std::error_code& error)
{
    if (m_phase != Phase::writing)
        return;
    std::error_code shutdownError;
    if (!error)
        m_socket.shutdownSending(shutdownError);
    if (error || shutdownError) {
        close();
        return;
    }
    m_phase = Phase::draining;
    m_deadline = Clock::now() + m_server.limits.drain;
    std::error_code readError;
    const std::size_t size = m_socket.readSome(asio::buffer(m_server.readBuffer), readError);
    if (readError || size == 0) {
        if (rurire::isWouldBlock(readError) && m_peerMaySendMore)
            drain();
        else
            close();
        return;
    }
    drain();
}

void RurireServerConnection::drain()
{
    readSome(ReadWhen::readable, [self = shared_from_this()](const std::error_code& error, std::size_t) {
        if (self->m_phase != Phase::draining)
            return;
        if (error)
            self->close();
        else
            self->drain();
    });
}
