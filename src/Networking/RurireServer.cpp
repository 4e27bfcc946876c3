#include "Networking/RurireServer.h"

#include "Model/QueuedCall.h"
#include "Model/RurireErrorCodes.h"
#include "Networking/RurireConnectionSocket.h"
#include "Networking/RurireServerConnection.h"

#include <asio.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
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

// Takes the next connection the listener holds, non-blocking and closed on exec, with its peer in `remote`;
// none, with `error`, when there is none or accept fails.
RurireSocketDescriptor acceptNext(int listener, tcp::endpoint& remote, std::error_code& error)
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
            error = rurire::lastSystemError();
            return RurireSocketDescriptor();
        }
        RurireSocketDescriptor descriptor(taken);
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

// Everything the server thread touches: the listener, the connections it holds and the hops to and from the
// main thread. Its members are used on the server thread only, except where a comment says otherwise.
struct ServerCore final : RurireServerConnection::Server, std::enable_shared_from_this<ServerCore>
{
    ServerCore(RurireServerHandlers handlers, const RurireServerLimits& limits,
        std::function<void(std::error_code& error)> acceptProbe)
        : Server(limits)
        , handlers(std::move(handlers))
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
    void postReply(std::weak_ptr<RurireServerConnection> connection, HTTPResponse response,
        std::optional<RurirePeerAddress> knownAddress);
    void postKnownAddress(const RurirePeerAddress& address);

    // What the connections ask of the server.
    RurireHeadStanding standingOf(const HTTPRequest& head) const override
    {
        return headPolicy ? headPolicy(head) : RurireHeadStanding();
    }
    void toMainThread(std::weak_ptr<RurireServerConnection> connection, HTTPRequest request,
        const RurirePeerAddress& address, const QString& remoteEndpoint) override;
    // What a request's reply and its host's showing of a token share across threads.
    struct Answer
    {
        std::atomic_bool given{false};
        std::atomic_bool hostKnown{false};
    };
    // While a request is answered with its peer unwatched, its peer is watched once the answer has been slow.
    void watchSlowAnswersBy(Clock::time_point due) override;
    void reportSyncTooLarge(qint64 bytes, qint64 limit) override
    {
        report([this, bytes, limit] { handlers.syncTooLarge(bytes, limit); });
    }
    void reportSyncCut(qint64 received, qint64 bytes, std::chrono::milliseconds silence) override
    {
        report([this, received, bytes, silence] { handlers.syncCut(received, bytes, silence); });
    }
    void forget(RurireServerAdmission::ConnectionId id) override;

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
    bool onAccepted(std::error_code error, RurireSocketDescriptor descriptor, const tcp::endpoint& remote);
    void pauseAccepting();
    void admit(RurireSocketDescriptor descriptor, const tcp::endpoint& remote);
    // While connections are open, every `limits.sweep` closes those whose time limit has passed.
    void startSweeping();
    void sweep();
    void watchSlowAnswers();
    // A refusal is reported with the others of its burst, once the burst's time has passed.
    void countRefusal();
    void closeEverything();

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
    const std::function<void(std::error_code& error)> acceptProbe; // none: accepts are left as they are
    QObject* mainContext = nullptr; // lives on the main thread while the server thread runs

    // Every one being served, on the admission's books exactly while it is held here.
    std::unordered_map<RurireServerAdmission::ConnectionId, std::shared_ptr<RurireServerConnection>> open;
    RurireServerAdmission::ConnectionId lastConnectionId = 0;
    RurireHeadPolicy headPolicy; // the last one given

    std::mutex stopMutex;
    bool stopped = false; // under stopMutex
};

} // namespace

void ServerCore::postReply(std::weak_ptr<RurireServerConnection> connection, HTTPResponse response,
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

void ServerCore::toMainThread(std::weak_ptr<RurireServerConnection> connection, HTTPRequest request,
    const RurirePeerAddress& address, const QString& remoteEndpoint)
{
    auto answer = std::make_shared<Answer>();
    RurireServerHandlers::Reply reply = [core = weak_from_this(), connection = std::move(connection), address,
                                            answer](HTTPResponse response) {
        if (answer->given.exchange(true))
            return;
        if (const auto held = core.lock())
            held->postReply(
                connection, std::move(response), answer->hostKnown ? std::optional(address) : std::nullopt);
    };
    // Said before the reply, it goes with the reply; said after it, on its own.
    RurireServerHandlers::MarkHostKnown markHostKnown = [core = weak_from_this(), address, answer] {
        answer->hostKnown = true;
        if (!answer->given)
            return;
        if (const auto held = core.lock())
            held->postKnownAddress(address);
    };
    onMain([this, request = std::move(request), endpoint = remoteEndpoint, reply = std::move(reply),
               markHostKnown = std::move(markHostKnown)]() mutable {
        dispatch(std::move(request), endpoint, std::move(reply), std::move(markHostKnown));
    });
}

void ServerCore::dispatch(HTTPRequest request, const QString& remoteEndpoint,
    RurireServerHandlers::Reply reply, RurireServerHandlers::MarkHostKnown markHostKnown)
{
    if (hasStopped() || request.watch.peerHasGone())
        return;
    if (!handlers.owner) {
        reply(rurire::serverErrorReply(
            RurireErrorCode::internalError, QStringLiteral("Doruri state is unavailable.")));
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
        RurireSocketDescriptor descriptor = acceptNext(acceptor.native_handle(), remote, error);
        if (rurire::isWouldBlock(error))
            break;
        if (!onAccepted(error, std::move(descriptor), remote))
            return;
    }
    startAccepting();
}

bool ServerCore::onAccepted(
    std::error_code error, RurireSocketDescriptor descriptor, const tcp::endpoint& remote)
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

void ServerCore::admit(RurireSocketDescriptor descriptor, const tcp::endpoint& remote)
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
    std::shared_ptr<RurireServerConnection> connection;
    try {
        connection = std::make_shared<RurireServerConnection>(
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
    std::vector<std::shared_ptr<RurireServerConnection>> expired;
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
    std::vector<std::shared_ptr<RurireServerConnection>> slow;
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
    const std::shared_ptr<RurireServerConnection> keep = std::move(found->second);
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
    std::vector<std::shared_ptr<RurireServerConnection>> all;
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
