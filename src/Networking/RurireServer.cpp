#include "Networking/RurireServer.h"

#include "Model/QueuedCall.h"
#include "Model/RurireErrorCodes.h"
#include "Model/RurireMessages.h"
#include "Networking/HTTPRequestParser.h"
#include "Networking/RurireServerAdmission.h"

#include <asio.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

using asio::ip::tcp;

namespace {

constexpr std::size_t readSize = 65536;
// How many connections the listener hands over in one turn while others are open; a listener under a flood
// of connections refused at once must still let the open ones be read.
constexpr int acceptsPerBusyTurn = 64;
// Connections the system holds for the listener until it takes them: nginx's number. A connection waits
// behind at most this many, each of which costs the server thread some microseconds to take, even when it
// brings no request; so a crowd that connects and closes as fast as it can holds the phone's connection no
// longer than it would at nginx. A longer queue would only lengthen that wait (the system's largest, 4,096,
// made it tens of milliseconds); a full one makes a newcomer's system try its connect again a moment later.
constexpr int listenBacklog = 511;
// After an accept error that only says the system is short of something (descriptors, memory).
constexpr std::chrono::milliseconds acceptPause{100};
// How long stop waits for the open connections to close before it abandons their handlers.
constexpr std::chrono::seconds stopWait{2};
// Connections refused within this time of the first are reported together, in one report.
constexpr std::chrono::seconds refusalBurst{1};
// Every reply begins with it. It goes ahead of the reply to a peer that has ended its sending: a peer that
// has gone answers it with a reset, while one that only half-closed reads it as the start of its reply.
constexpr char replyLead = 'H';
// How long a request whose peer ended its sending before the request was read waits for the peer's reset.
constexpr std::chrono::milliseconds gonePeerWait{250};
// A request answered within this long never has its socket watched: most replies come back within a tenth of
// a millisecond, and a watch costs the server thread a registration with its event loop. One that takes
// longer waits for the main thread or for Pro Tools, and its peer may give up meanwhile.
constexpr std::chrono::milliseconds slowAnswer{5};

HTTPResponse errorReply(RurireRefusalCode refusal, const QString& message)
{
    RurireErrorResponse body;
    body.error = rurire::rawValueOf(refusal.code);
    body.message = message;
    return HTTPResponse::json(refusal.status, body);
}

HTTPResponse framingRefusal(const QString& message)
{
    return errorReply(RurireErrorCode::badRequest, message);
}

// For a head beyond its bounds and for a request beyond the buffer limit alike.
QString tooLargeMessage()
{
    return QStringLiteral("HTTP request is too large.");
}

// An IPv4 peer reaches the dual-stack listener as an IPv4-mapped IPv6 address.
asio::ip::address unmapped(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

RurirePeerAddress peerAddressOf(const asio::ip::address& address)
{
    if (address.is_v4())
        return asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes();
    return address.to_v6().to_bytes();
}

QString endpointText(const asio::ip::address& address, unsigned short port)
{
    QString host = QString::fromStdString(address.to_string());
    if (address.is_v6())
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(port);
}

// What an accept error says: the peer's own (Linux hands a pending network error of the new connection to
// accept, to be retried as if nothing had come), a passing shortage of descriptors or memory, or a broken
// listener.
enum class AcceptError { peers, shortage, broken };

// asio reports the system's errors in a category of its own, which no standard error condition equals, so the
// error is told by its value in any of the categories that carry errno values.
AcceptError classify(const std::error_code& error)
{
    const std::error_category& category = error.category();
    if (category != asio::error::get_system_category() && category != std::system_category()
        && category != std::generic_category())
        return AcceptError::broken;
    switch (error.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return AcceptError::shortage;
#ifdef ENONET // Linux only
    case ENONET:
#endif
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENOPROTOOPT:
    case EOPNOTSUPP:
        return AcceptError::peers;
    default:
        return AcceptError::broken;
    }
}

// The system hands a new connection to accept only once its peer has sent something (bytes, or the end of its
// sending) or about the idle limit has passed, so a connection that sits silent holds no slot meanwhile.
// Linux only; elsewhere the idle limit alone closes such a connection. Best effort: the listener works
// without it.
void deferAcceptUntilData(
    [[maybe_unused]] tcp::acceptor& acceptor, [[maybe_unused]] std::chrono::milliseconds idle)
{
#ifdef TCP_DEFER_ACCEPT
    const int seconds
        = int(std::max<std::chrono::seconds::rep>(1, std::chrono::ceil<std::chrono::seconds>(idle).count()));
    static_cast<void>(
        ::setsockopt(acceptor.native_handle(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds));
#endif
}

using Clock = std::chrono::steady_clock;

// The last system call's error, in the category asio reports the system's errors in.
std::error_code lastSystemError()
{
    return {errno, asio::error::get_system_category()};
}

bool isWouldBlock(const std::error_code& error)
{
    return error == asio::error::would_block || error == asio::error::try_again;
}

// Owns one descriptor until it is closed or handed on.
class Descriptor
{
public:
    explicit Descriptor(int value = -1)
        : m_value(value)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept
        : m_value(std::exchange(other.m_value, -1))
    {
    }
    Descriptor& operator=(Descriptor&&) = delete;

    int get() const { return m_value; }
    int release() { return std::exchange(m_value, -1); }
    void reset()
    {
        if (m_value >= 0)
            ::close(std::exchange(m_value, -1));
    }

private:
    int m_value;
};

// Sending to a peer that has gone raises no SIGPIPE: where send has no flag for it, the socket is told so
// when it is taken.
#ifdef MSG_NOSIGNAL
constexpr int sendFlags = MSG_NOSIGNAL;
#else
constexpr int sendFlags = 0;
#endif

// Takes the next connection the listener holds, non-blocking and closed on exec, with its peer in `remote`;
// none, with `error`, when there is none or accept fails.
Descriptor acceptNext(int listener, tcp::endpoint& remote, std::error_code& error)
{
    for (;;) {
        auto size = socklen_t(remote.capacity());
#ifdef SOCK_NONBLOCK
        const int taken = ::accept4(listener, remote.data(), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
#else
        const int taken = ::accept(listener, remote.data(), &size);
#endif
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken < 0) {
            error = lastSystemError();
            return Descriptor();
        }
        Descriptor descriptor(taken);
        remote.resize(size);
#ifndef SOCK_NONBLOCK
        ::fcntl(taken, F_SETFL, ::fcntl(taken, F_GETFL) | O_NONBLOCK);
        ::fcntl(taken, F_SETFD, FD_CLOEXEC);
#endif
#ifdef SO_NOSIGPIPE
        const int on = 1;
        ::setsockopt(taken, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
        return descriptor;
    }
}

// One connection's socket. Reads, writes and the half-close go straight to the system; the event loop watches
// the socket only from its first wait on, so a request read whole at once and answered with one write costs
// no registration with it. Server thread.
class ConnectionSocket
{
public:
    ConnectionSocket(asio::io_context& io, Descriptor descriptor, const tcp& protocol)
        : m_descriptor(descriptor.get())
        , m_owned(std::move(descriptor))
        , m_watched(io)
        , m_protocol(protocol)
    {
    }
    ~ConnectionSocket() { close(); }
    ConnectionSocket(const ConnectionSocket&) = delete;
    ConnectionSocket& operator=(const ConnectionSocket&) = delete;

    // Fails with asio::error::eof once the peer has ended its sending.
    std::size_t readSome(asio::mutable_buffer buffer, std::error_code& error)
    {
        return outcome(retried([&] { return ::recv(m_descriptor, buffer.data(), buffer.size(), 0); }), error,
            buffer.size() > 0);
    }

    std::size_t writeSome(asio::const_buffer buffer, std::error_code& error)
    {
        return outcome(retried([&] { return ::send(m_descriptor, buffer.data(), buffer.size(), sendFlags); }),
            error, false);
    }

    void shutdownSending(std::error_code& error)
    {
        if (::shutdown(m_descriptor, SHUT_WR) != 0)
            error = lastSystemError();
    }

    // Calls `handler(error)` once the socket is ready to read or write, or has failed or been closed.
    template <typename Handler> void wait(tcp::socket::wait_type type, Handler handler)
    {
        if (!m_watched.is_open()) {
            std::error_code error = asio::error::bad_descriptor;
            if (m_descriptor >= 0)
                m_watched.assign(m_protocol, m_owned.get(), error);
            if (error) {
                asio::post(m_watched.get_executor(),
                    [handler = std::move(handler), error]() mutable { handler(error); });
                return;
            }
            m_owned.release();
        }
        m_watched.async_wait(type, std::move(handler));
    }

    // A pending wait ends with asio::error::operation_aborted. A wait that had already ended may still call
    // back and read or write: that fails as on a closed socket, and never reaches another connection's socket
    // under the same number.
    void close()
    {
        m_descriptor = -1;
        std::error_code ignored;
        if (m_watched.is_open())
            m_watched.close(ignored);
        m_owned.reset();
    }

private:
    template <typename Call> static ssize_t retried(Call call)
    {
        ssize_t result = -1;
        do
            result = call();
        while (result < 0 && errno == EINTR);
        return result;
    }

    static std::size_t outcome(ssize_t result, std::error_code& error, bool zeroIsEnd)
    {
        if (result < 0) {
            error = lastSystemError();
            return 0;
        }
        if (result == 0 && zeroIsEnd)
            error = asio::error::eof;
        return std::size_t(result);
    }

    int m_descriptor;
    Descriptor m_owned; // until the event loop watches the socket; then m_watched owns it
    tcp::socket m_watched;
    const tcp m_protocol;
};

class Connection;

// Everything the server thread touches. Its members are used on the server thread only, except where a
// comment says otherwise.
struct ServerCore : std::enable_shared_from_this<ServerCore>
{
    ServerCore(RurireServerHandlers handlers, RurireServerLimits limits,
        std::function<void(std::error_code& error)> acceptProbe)
        : handlers(std::move(handlers))
        , limits(limits)
        , acceptProbe(std::move(acceptProbe))
    {
    }

    // Main thread, before the server thread runs: listens on `port` on every interface and returns the port
    // bound. Raises RurireServerError, and then listens on nothing, when the port cannot be bound.
    quint16 openListener(quint16 port);
    // Main thread, before the server thread runs.
    void closeListener()
    {
        std::error_code ignored;
        acceptor.close(ignored);
    }

    // Queues `function` onto the main thread; it runs only while `mainContext` exists.
    void onMain(std::function<void()> function) { rurire::postTo(mainContext, std::move(function)); }

    // Any thread. Dropped once the server has stopped.
    // `knownAddress`: the request's address, when it has shown a paired device's token.
    void postReply(std::weak_ptr<Connection> connection, HTTPResponse response,
        std::optional<RurirePeerAddress> knownAddress);
    void postKnownAddress(const RurirePeerAddress& address);
    // What a whole head earns, as the head policy says.
    RurireHeadStanding standingOf(const HTTPRequest& head) const
    {
        return headPolicy ? headPolicy(head) : RurireHeadStanding();
    }
    bool hasStopped()
    {
        const std::lock_guard lock(stopMutex);
        return stopped;
    }

    // Main thread: one complete request to its handler.
    void dispatch(HTTPRequest request, const QString& remoteEndpoint, RurireServerHandlers::Reply reply,
        RurireServerHandlers::MarkHostKnown markHostKnown);
    // Main thread: one listener report, while the handlers' owner exists.
    void report(std::function<void()> call)
    {
        onMain([this, call = std::move(call)] {
            if (handlers.owner)
                call();
        });
    }

    // The server thread's whole life. A handler that throws (out of memory, say) loses what it was doing; the
    // fault is reported, the other connections are still served and the listener takes new ones again.
    void run() noexcept;
    // Never throws: a report that cannot be made is lost.
    void reportFault(const std::exception_ptr& fault) noexcept;

    void startAccepting();
    void acceptWaiting();
    // Whether the listener may take the next connection at once.
    bool onAccepted(std::error_code error, Descriptor descriptor, const tcp::endpoint& remote);
    void pauseAccepting();
    void admit(Descriptor descriptor, const tcp::endpoint& remote);
    // While connections are open, every `limits.sweep` closes those whose time limit has passed.
    void startSweeping();
    void sweep();
    // While a request is answered with its peer unwatched, its peer is watched once the answer has taken
    // slowAnswer.
    void watchSlowAnswersBy(Clock::time_point due);
    void watchSlowAnswers();
    // A refusal is reported with the others of its burst, once the burst's time has passed.
    void countRefusal();
    void forget(RurireServerAdmission::ConnectionId id);
    void closeEverything();

    asio::io_context io; // first, so that it goes last: pending handlers still hold connections
    // Keeps the thread's run() going while nothing is pending; dropped when everything is closed.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{asio::make_work_guard(io)};
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptPauseTimer{io};
    bool acceptPending = false;
    asio::steady_timer sweepTimer{io};
    bool sweeping = false;
    asio::steady_timer slowAnswerTimer{io};
    bool slowAnswerPending = false;
    asio::steady_timer refusalTimer{io};
    int refusalsInBurst = 0;

    const RurireServerHandlers handlers; // called on the main thread only
    const RurireServerLimits limits;
    const std::function<void(std::error_code& error)> acceptProbe; // none: accepts are left as they are
    QObject* mainContext = nullptr; // lives on the main thread while the server thread runs
    std::array<char, readSize> readBuffer; // what one read brought, until its handler returns

    // Every one being served, on the admission's books exactly while it is held here.
    std::unordered_map<RurireServerAdmission::ConnectionId, std::shared_ptr<Connection>> open;
    RurireServerAdmission admission{limits};
    RurireServerAdmission::ConnectionId lastConnectionId = 0;
    RurireHeadPolicy headPolicy; // the last one given

    std::mutex stopMutex;
    bool stopped = false; // under stopMutex
};

// One connection: its reads until a request is complete or refused, one reply, the lingering close. Its time
// limits are plain deadlines, which the server's sweep checks (ServerCore::sweep).
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(ServerCore& core, RurireServerAdmission::ConnectionId id, Descriptor descriptor,
        const tcp& protocol, RurirePeerAddress address, QString remoteEndpoint)
        : m_core(core)
        , m_id(id)
        , m_socket(core.io, std::move(descriptor), protocol)
        , m_address(address)
        , m_remoteEndpoint(std::move(remoteEndpoint))
    {
    }

    // The listener hands a connection over once it has sent something, so the first read is made at once.
    void begin()
    {
        const Clock::time_point now = Clock::now();
        m_deadline = now + m_core.limits.request;
        m_idleDeadline = now + m_core.limits.idle;
        read(ReadWhen::now);
    }

    // Whether a time limit has passed by `now`.
    bool hasExpired(Clock::time_point now) const { return now >= std::min(m_deadline, m_idleDeadline); }

    // Its time limit has passed: closed without a reply. A paired device's sync cut so is reported, as one
    // refused for its size is.
    void expire(Clock::time_point now)
    {
        if (m_phase == Phase::reading && m_standing.pairedSync) {
            const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastRead);
            m_core.report([core = &m_core, received = qint64(m_parser.bodyBytesHeld()),
                              bytes = m_parser.contentLength(),
                              silence] { core->handlers.syncCut(received, bytes, silence); });
        }
        close();
    }

    // When its peer is to be watched: while its request is answered and nobody watches the peer yet.
    std::optional<Clock::time_point> peerWatchDue() const
    {
        if (m_phase != Phase::answering || m_peerWatched)
            return std::nullopt;
        return m_watch.arrivedAt() + slowAnswer;
    }

    // From now on; the server asks once the answer has been slow.
    void watchSlowPeer() { watchPeer(ReadWhen::now); }

    void write(const HTTPResponse& response)
    {
        if (m_phase != Phase::reading && m_phase != Phase::answering)
            return;
        m_phase = Phase::writing;
        m_idleDeadline = Clock::time_point::max();
        m_deadline = Clock::now() + m_core.limits.write;
        m_reply = response.data;
        if (m_leadSent && !m_reply.startsWith(replyLead)) {
            close();
            return;
        }
        // Most replies fit the socket's buffer: written at once, without a wait.
        writeFrom(m_leadSent ? 1 : 0);
    }

    // Without a reply; the connection leaves the server's books. A request being answered is told that its
    // peer has gone, so that work not yet started for it is never started.
    void close()
    {
        if (m_phase == Phase::closed)
            return;
        if (m_phase == Phase::answering)
            m_watch.markPeerGone();
        if (m_gonePeerWait)
            m_gonePeerWait->cancel();
        m_phase = Phase::closed;
        m_socket.close();
        m_core.forget(m_id); // may release the last reference: nothing after this
    }

private:
    enum class Phase { reading, answering, writing, draining, closed };
    // Whether a read is tried before the socket has said it is readable.
    enum class ReadWhen { now, readable };

    // The reply from byte `offset` on, waiting whenever the socket's buffer is full.
    void writeFrom(std::size_t offset)
    {
        const asio::const_buffer rest
            = asio::const_buffer(m_reply.constData(), std::size_t(m_reply.size())) + offset;
        std::error_code error;
        const std::size_t written = m_socket.writeSome(rest, error);
        if (!isWouldBlock(error) && (error || written == rest.size())) {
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

    // Reads what is there into the server's one read buffer, at once or once the socket is readable. The
    // handler consumes the bytes before it returns; one thread reads every connection, one at a time, so no
    // connection needs a buffer of its own.
    template <typename Handler> void readSome(ReadWhen when, Handler handler)
    {
        if (when == ReadWhen::now) {
            std::error_code error;
            const std::size_t size = m_socket.readSome(asio::buffer(m_core.readBuffer), error);
            if (!isWouldBlock(error)) {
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

    void read(ReadWhen when)
    {
        readSome(when, [self = shared_from_this()](const std::error_code& error, std::size_t size) {
            self->onRead(error, size);
        });
    }

    void onRead(const std::error_code& error, std::size_t size)
    {
        if (m_phase != Phase::reading)
            return;
        const bool peerFinished = error == asio::error::eof;
        // A peer that closes without sending a byte gets nothing: a connect-and-close crowd costs no reply.
        if ((error && !peerFinished) || (peerFinished && m_parser.bufferedSize() == 0)) {
            close();
            return;
        }
        switch (m_parser.feed(QByteArrayView(m_core.readBuffer.data(), qsizetype(size))).value()) {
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
                m_core.report(
                    [core = &m_core, bytes = m_parser.contentLength(), limit = m_standing.bufferLimit] {
                        core->handlers.syncTooLarge(bytes, limit);
                    });
            refuse(tooLargeMessage());
        } else {
            m_lastRead = Clock::now();
            if (m_parser.hasHead())
                m_core.admission.bodyArrived(m_id, m_lastRead);
            m_idleDeadline = m_lastRead + m_core.limits.idle;
            // A paired device's sync still arriving outlasts the request limit.
            if (m_standing.pairedSync)
                m_deadline = std::max(m_deadline, m_lastRead + m_core.limits.pairedSyncArriving);
            read(ReadWhen::readable);
        }
    }

    // Once the head is whole, before any route runs: a paired device's token makes the address known at
    // once, so that none of its connections gives way to a stranger's; a request that may hold more than
    // most gets its room at once.
    void onHeadWhole(const HTTPRequest& head)
    {
        m_headRead = true;
        m_standing = m_core.standingOf(head);
        if (m_standing.pairedDevice)
            m_core.admission.markKnown(m_address);
        if (m_standing.bufferLimit > HTTPRequestParser::bufferLimit)
            m_parser.reserveBody(m_standing.bufferLimit);
    }

    // Refused before the request was read whole: the peer may well be sending the rest still.
    void refuse(const QString& message)
    {
        m_peerMaySendMore = true;
        write(framingRefusal(message));
    }

    // The read limits end here: the wait for the handler has none of ours. A request whose peer has already
    // gone is not handed over.
    void handOver(HTTPRequest request)
    {
        m_phase = Phase::answering;
        m_core.admission.requestBecameWhole(m_id);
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
                m_core.watchSlowAnswersBy(*due);
            return;
        }
        // The peer had ended its sending before its request was read, as when the phone gave up while the
        // bridge's machine slept. Whether it has gone, its reset to the reply's lead tells within a round
        // trip, which a busy system may stretch; the request waits that long before it is run.
        m_gonePeerWait.emplace(m_core.io);
        m_gonePeerWait->expires_after(gonePeerWait);
        m_gonePeerWait->async_wait(
            [self = shared_from_this(), request = std::move(request)](const std::error_code& error) mutable {
                if (!error && self->m_phase == Phase::answering)
                    self->toMainThread(std::move(request));
            });
    }

    void toMainThread(HTTPRequest request)
    {
        auto answer = std::make_shared<Answer>();
        RurireServerHandlers::Reply reply = [core = m_core.weak_from_this(), connection = weak_from_this(),
                                                address = m_address, answer](HTTPResponse response) {
            if (answer->given.exchange(true))
                return;
            if (const auto held = core.lock())
                held->postReply(connection, std::move(response),
                    answer->hostKnown ? std::optional(address) : std::nullopt);
        };
        // Said before the reply, it goes with the reply; said after it, on its own.
        RurireServerHandlers::MarkHostKnown markHostKnown
            = [core = m_core.weak_from_this(), address = m_address, answer] {
                  answer->hostKnown = true;
                  if (!answer->given)
                      return;
                  if (const auto held = core.lock())
                      held->postKnownAddress(address);
              };
        m_core.onMain([core = &m_core, request = std::move(request), endpoint = m_remoteEndpoint,
                          reply = std::move(reply), markHostKnown = std::move(markHostKnown)]() mutable {
            core->dispatch(std::move(request), endpoint, std::move(reply), std::move(markHostKnown));
        });
    }

    // What the peer has done by the time its request is whole, without waiting. In the common case it has
    // done nothing, and its socket is watched only if the answer is slow.
    void lookAtPeer()
    {
        std::error_code error;
        m_socket.readSome(asio::buffer(m_core.readBuffer), error);
        if (!isWouldBlock(error))
            onPeerRead(error);
    }

    void watchPeer(ReadWhen when)
    {
        m_peerWatched = true;
        readSome(when, [self = shared_from_this()](const std::error_code& error, std::size_t) {
            if (self->m_phase == Phase::answering)
                self->onPeerRead(error);
        });
    }

    // While the request is answered: a peer that sends more has more to drain after the reply; one that ends
    // its sending may have gone, which a reset in answer to the reply's lead shows.
    void onPeerRead(const std::error_code& error)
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

    void sendLead()
    {
        std::error_code error;
        const std::size_t written = m_socket.writeSome(asio::buffer(&replyLead, 1), error);
        m_leadSent = written == 1;
        // Over loopback the reset is back before the write returns; over the network it comes a round trip
        // later, and the wait below sees it.
        std::error_code resetError;
        if (m_leadSent)
            m_socket.readSome(asio::buffer(m_core.readBuffer), resetError);
        if ((error && !isWouldBlock(error)) || (resetError && resetError != asio::error::eof)) {
            close();
            return;
        }
        m_peerWatched = true;
        m_socket.wait(tcp::socket::wait_error, [self = shared_from_this()](const std::error_code& waitError) {
            if (self->m_phase == Phase::answering && waitError != asio::error::operation_aborted)
                self->close();
        });
    }

    // Half-close, then read what the peer still sends until it closes or the drain limit passes: closing
    // with unread bytes would reset the connection, and a reset can destroy the reply before it is read. A
    // peer that has sent its whole request, with nothing of it left unread, has nothing to drain.
    void onWritten(const std::error_code& error)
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
        m_deadline = Clock::now() + m_core.limits.drain;
        std::error_code readError;
        const std::size_t size = m_socket.readSome(asio::buffer(m_core.readBuffer), readError);
        if (readError || size == 0) {
            if (isWouldBlock(readError) && m_peerMaySendMore)
                drain();
            else
                close();
            return;
        }
        drain();
    }

    void drain()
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

    // What the reply and the host's showing of a token share across threads.
    struct Answer
    {
        std::atomic_bool given{false};
        std::atomic_bool hostKnown{false};
    };

    ServerCore& m_core;
    const RurireServerAdmission::ConnectionId m_id;
    ConnectionSocket m_socket;
    const RurirePeerAddress m_address;
    const QString m_remoteEndpoint;
    // While reading: the whole request's and the one between reads; then the write's, then the drain's.
    Clock::time_point m_deadline = Clock::time_point::max();
    Clock::time_point m_idleDeadline = Clock::time_point::max();
    Phase m_phase = Phase::reading;
    bool m_peerMaySendMore = false;
    bool m_peerWatched = false; // while its request is answered, the event loop watches the socket
    bool m_leadSent = false; // the reply's first byte has gone ahead of it
    bool m_headRead = false; // whole, and what it shows looked at
    RurireHeadStanding m_standing; // what its head earned, once whole; until then what any head has
    Clock::time_point m_lastRead{}; // of a byte of an incomplete request
    HTTPRequestParser m_parser;
    RurireRequestWatch m_watch; // the request's, once it is whole
    std::optional<asio::steady_timer> m_gonePeerWait; // only for a peer that ended its sending first
    QByteArray m_reply;
};

} // namespace

void ServerCore::postReply(std::weak_ptr<Connection> connection, HTTPResponse response,
    std::optional<RurirePeerAddress> knownAddress)
{
    const std::lock_guard lock(stopMutex);
    if (stopped)
        return;
    // The core outlives every handler queued on its own io_context.
    asio::post(io, [this, connection = std::move(connection), response = std::move(response), knownAddress] {
        if (knownAddress)
            admission.markKnown(*knownAddress);
        if (const auto held = connection.lock())
            held->write(response);
    });
}

void ServerCore::postKnownAddress(const RurirePeerAddress& address)
{
    const std::lock_guard lock(stopMutex);
    if (stopped)
        return;
    // The core outlives every handler queued on its own io_context.
    asio::post(io, [this, address] { admission.markKnown(address); });
}

void ServerCore::dispatch(HTTPRequest request, const QString& remoteEndpoint,
    RurireServerHandlers::Reply reply, RurireServerHandlers::MarkHostKnown markHostKnown)
{
    if (hasStopped() || request.watch.peerHasGone())
        return;
    if (!handlers.owner) {
        reply(errorReply(RurireErrorCode::internalError, QStringLiteral("Doruri state is unavailable.")));
        return;
    }
    handlers.request(std::move(request), remoteEndpoint, std::move(reply), std::move(markHostKnown));
}

void ServerCore::run() noexcept
{
#ifdef __linux__
    // Named, so that the system's tools (and the benchmarks) can tell the server's thread apart.
    ::pthread_setname_np(::pthread_self(), "rurire-http");
#endif
    for (;;) {
        try {
            io.run();
            return;
        } catch (...) {
            reportFault(std::current_exception());
        }
        // What the fault interrupted may have been the only thing that would start the next accept, sweep or
        // watch of a slow answer's peer.
        try {
            startAccepting();
            if (!open.empty()) {
                startSweeping();
                watchSlowAnswers();
            }
        } catch (...) {
            reportFault(std::current_exception());
        }
    }
}

void ServerCore::reportFault(const std::exception_ptr& fault) noexcept
{
    try {
        QString message = QStringLiteral("unknown error");
        try {
            std::rethrow_exception(fault);
        } catch (const std::exception& error) {
            message = QString::fromLocal8Bit(error.what());
        } catch (...) {
        }
        report([this, message] { handlers.fault(message); });
    } catch (...) {
    }
}

// The wait ends at once while a connection is already waiting to be taken, so none costs a failed accept
// while the server is quiet.
void ServerCore::startAccepting()
{
    if (acceptPending || !acceptor.is_open() || admission.isFull())
        return;
    // Marked pending only once the wait is under way: if starting it throws, the next try must not be refused
    // as already pending. Its handler never runs inside this call.
    acceptor.async_wait(tcp::acceptor::wait_read, [self = shared_from_this()](const std::error_code& error) {
        self->acceptPending = false;
        if (error != asio::error::operation_aborted)
            self->acceptWaiting();
    });
    acceptPending = true;
}

// Quiet, one connection per wait. Busy, everything the listener holds, up to a turn's worth: one per wait
// would leave a phone's connection in the backlog behind a whole round of the open connections' reads for
// each stranger's connection ahead of it.
void ServerCore::acceptWaiting()
{
    const int turn = open.empty() ? 1 : acceptsPerBusyTurn;
    for (int taken = 0; taken < turn; ++taken) {
        if (!acceptor.is_open() || admission.isFull())
            break;
        tcp::endpoint remote;
        std::error_code error;
        Descriptor descriptor = acceptNext(acceptor.native_handle(), remote, error);
        if (isWouldBlock(error))
            break;
        if (!onAccepted(error, std::move(descriptor), remote))
            return;
    }
    startAccepting();
}

bool ServerCore::onAccepted(std::error_code error, Descriptor descriptor, const tcp::endpoint& remote)
{
    try {
        if (acceptProbe)
            acceptProbe(error);
        if (!error) {
            admit(std::move(descriptor), remote);
            return true;
        }
        switch (classify(error)) {
        case AcceptError::peers:
            return true; // accept again at once
        case AcceptError::shortage:
            pauseAccepting();
            return false;
        case AcceptError::broken: {
            std::error_code ignored;
            acceptor.close(ignored);
            const QString message = QString::fromStdString(error.message());
            report([this, message] { handlers.failed(message); });
            return false;
        }
        }
    } catch (const std::exception&) {
        // Out of memory or the like while taking one connection: that one is lost with its socket, and the
        // listener goes on taking the next.
    }
    return true;
}

void ServerCore::pauseAccepting()
{
    acceptPauseTimer.expires_after(acceptPause);
    acceptPauseTimer.async_wait([self = shared_from_this()](const std::error_code& waitError) {
        if (!waitError)
            self->startAccepting();
    });
}

void ServerCore::admit(Descriptor descriptor, const tcp::endpoint& remote)
{
    // No TCP_NODELAY: the reply is written whole and the half-close right after it sends any part that
    // Nagle's rule still holds back.
    const asio::ip::address peer = unmapped(remote.address());
    const RurirePeerAddress address = peerAddressOf(peer);
    const RurireServerAdmission::ConnectionId id = ++lastConnectionId;
    const RurireServerAdmission::Decision decision = admission.arrive(id, address, Clock::now());
    // A refused connection is lost at once, without a reply: parked or left in the backlog it would hold one
    // of the server's slots, and one host, or a crowd of strangers, could starve the phone.
    if (!decision.admitted) {
        countRefusal();
        return; // the descriptor closes with this scope
    }
    if (decision.evicted) {
        if (const auto evicted = open.find(*decision.evicted); evicted != open.end())
            evicted->second->close();
    }
    std::shared_ptr<Connection> connection;
    try {
        connection = std::make_shared<Connection>(
            *this, id, std::move(descriptor), remote.protocol(), address, endpointText(peer, remote.port()));
        open.emplace(id, connection);
    } catch (...) {
        admission.depart(id);
        throw;
    }
    try {
        startSweeping();
        connection->begin();
    } catch (...) {
        connection->close();
        throw;
    }
}

void ServerCore::startSweeping()
{
    if (sweeping)
        return;
    sweepTimer.expires_after(limits.sweep);
    sweepTimer.async_wait([self = shared_from_this()](const std::error_code& error) {
        self->sweeping = false;
        if (!error)
            self->sweep();
    });
    sweeping = true;
}

void ServerCore::sweep()
{
    const Clock::time_point now = Clock::now();
    std::vector<std::shared_ptr<Connection>> expired;
    for (const auto& entry : open) {
        if (entry.second->hasExpired(now))
            expired.push_back(entry.second);
    }
    for (const auto& connection : expired)
        connection->expire(now);
    if (!open.empty())
        startSweeping();
}

void ServerCore::watchSlowAnswersBy(Clock::time_point due)
{
    if (slowAnswerPending && slowAnswerTimer.expiry() <= due)
        return;
    slowAnswerTimer.expires_at(due);
    slowAnswerTimer.async_wait([self = shared_from_this()](const std::error_code& error) {
        if (error == asio::error::operation_aborted)
            return;
        self->slowAnswerPending = false;
        self->watchSlowAnswers();
    });
    slowAnswerPending = true;
}

void ServerCore::watchSlowAnswers()
{
    const Clock::time_point now = Clock::now();
    std::vector<std::shared_ptr<Connection>> slow;
    std::optional<Clock::time_point> next;
    for (const auto& entry : open) {
        const std::optional<Clock::time_point> due = entry.second->peerWatchDue();
        if (due && *due <= now)
            slow.push_back(entry.second);
        else if (due && (!next || *due < *next))
            next = due;
    }
    for (const auto& connection : slow)
        connection->watchSlowPeer();
    if (next)
        watchSlowAnswersBy(*next);
}

void ServerCore::countRefusal()
{
    if (refusalsInBurst++ > 0)
        return;
    refusalTimer.expires_after(refusalBurst);
    refusalTimer.async_wait([self = shared_from_this()](const std::error_code& error) {
        const int count = std::exchange(self->refusalsInBurst, 0);
        if (!error)
            self->report([core = self.get(), count] { core->handlers.refused(count); });
    });
}

void ServerCore::forget(RurireServerAdmission::ConnectionId id)
{
    const auto found = open.find(id);
    if (found == open.end())
        return;
    const std::shared_ptr<Connection> keep = std::move(found->second);
    open.erase(found);
    admission.depart(id);
    startAccepting();
}

void ServerCore::closeEverything()
{
    std::error_code ignored;
    acceptPauseTimer.cancel();
    sweepTimer.cancel();
    slowAnswerTimer.cancel();
    refusalTimer.cancel();
    if (acceptor.is_open()) {
        acceptor.close(ignored);
        report([this] { handlers.cancelled(); });
    }
    std::vector<std::shared_ptr<Connection>> all;
    for (const auto& entry : open)
        all.push_back(entry.second);
    for (const auto& connection : all)
        connection->close();
    work.reset();
}

RurireServerError::RurireServerError(std::error_code code)
    : std::runtime_error(code.message())
    , m_code(code)
{
}

bool RurireServerError::isAddressInUse() const
{
    return m_code == asio::error::address_in_use;
}

struct RurireServer::Impl
{
    // Starts the server thread on `core`; closes the listener and raises RurireServerError when the system
    // has no thread to give.
    void startThread();

    quint16 port;
    std::function<std::thread(std::function<void()> run)> threadStarter;
    std::shared_ptr<ServerCore> core;
    std::unique_ptr<QObject> mainContext = std::make_unique<QObject>();
    std::thread thread;
    std::future<void> finished;
    bool started = false;
};

RurireServer::RurireServer(
    quint16 port, RurireServerHandlers handlers, RurireServerLimits limits, RurireServerTestHooks testHooks)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->port = port;
    m_impl->threadStarter = testHooks.startThread
        ? std::move(testHooks.startThread)
        : [](std::function<void()> run) { return std::thread(std::move(run)); };
    m_impl->core
        = std::make_shared<ServerCore>(std::move(handlers), limits, std::move(testHooks.acceptProbe));
    m_impl->core->mainContext = m_impl->mainContext.get();
}

RurireServer::~RurireServer()
{
    stop();
}

quint16 ServerCore::openListener(quint16 port)
{
    std::error_code error;
    // Every interface: IPv6 and, through mapped addresses, IPv4; IPv4 alone where IPv6 is missing.
    tcp::endpoint endpoint(tcp::v6(), port);
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(asio::ip::v6_only(false), error);
    if (error) {
        closeListener();
        error.clear();
        endpoint = tcp::endpoint(tcp::v4(), port);
        acceptor.open(endpoint.protocol(), error);
    }
    if (!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(listenBacklog, error);
    if (!error)
        acceptor.non_blocking(true, error); // accept takes what is there and never waits
    if (error) {
        closeListener();
        throw RurireServerError(error);
    }
    deferAcceptUntilData(acceptor, limits.idle);
    return acceptor.local_endpoint(error).port();
}

void RurireServer::Impl::startThread()
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finishing = done->get_future();
    try {
        thread = threadStarter([core = core, done] {
            core->run();
            done->set_value();
        });
    } catch (const std::system_error& threadError) {
        core->closeListener();
        throw RurireServerError(threadError.code());
    } catch (...) {
        core->closeListener();
        throw;
    }
    finished = std::move(finishing);
}

void RurireServer::start()
{
    if (m_impl->started)
        return;
    ServerCore& core = *m_impl->core;
    const quint16 port = core.openListener(m_impl->port);
    m_impl->startThread();
    m_impl->port = port;
    m_impl->started = true;
    try {
        core.report([&core, port] { core.handlers.ready(port); });
        asio::post(core.io, [&core] { core.startAccepting(); });
    } catch (...) {
        stop();
        throw;
    }
}

void RurireServer::stop()
{
    if (!m_impl->thread.joinable())
        return;
    ServerCore& core = *m_impl->core;
    {
        const std::lock_guard lock(core.stopMutex);
        core.stopped = true;
    }
    asio::post(core.io, [&core] { core.closeEverything(); });
    if (m_impl->finished.wait_for(stopWait) != std::future_status::ready)
        core.io.stop();
    m_impl->thread.join();
}

quint16 RurireServer::port() const
{
    return m_impl->port;
}

void RurireServer::setHeadPolicy(RurireHeadPolicy policy)
{
    ServerCore& core = *m_impl->core;
    asio::post(
        core.io, [&core, policy = std::move(policy)]() mutable { core.headPolicy = std::move(policy); });
}

std::optional<QString> rurire::connectionHostOf(const QString& address)
{
    std::error_code error;
    const asio::ip::address parsed = asio::ip::make_address(address.toStdString(), error);
    if (error)
        return std::nullopt;
    return QString::fromStdString(
        unmapped(asio::ip::address_v6(RurireServerAdmission::hostOf(peerAddressOf(parsed)))).to_string());
}
