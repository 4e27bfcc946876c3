/*
 * Opens loopback connections with plain blocking socket calls and judges an exchange by how the
 * server ends it. Both kinds of exchange get their socket from connectLoopback, push bytes through
 * sendAll and close the descriptor before they return. Failures come back as values (-1, false or
 * status 0). Since these calls block, a server living on the caller's event loop could not answer
 * them; runWhileServing moves the client work to a second thread and keeps that loop turning until
 * the work is done.
 */
#include "support/BlockingClient.h"

#include "Model/QueuedCall.h"

#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace rurire {

namespace {

// Needs twelve bytes: the nine of the prefix and three digits. "HTTP/1.1 404" gives 4 * 100 + 0 *
// 10 + 4 = 404; a shorter head or another protocol version gives 0.
int statusOf(const char* reply, std::size_t size)
{
    // "HTTP/1.1 200 ..."
    if (size < 12 || std::strncmp(reply, "HTTP/1.1 ", 9) != 0)
        return 0;
    return (reply[9] - '0') * 100 + (reply[10] - '0') * 10 + (reply[11] - '0');
}

} // namespace

bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // Without MSG_NOSIGNAL a write to a connection the peer has closed would raise SIGPIPE and
        // end the process; with it, send() just fails. It may also take fewer bytes than offered,
        // hence the loop.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

int connectLoopback(quint16 port, const char* source, std::chrono::milliseconds limit)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // TCP_NODELAY lets the single bytes of closedWithoutReply leave one by one instead of being
    // gathered into a larger segment.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The port is chosen at connect, where one in TIME_WAIT to another peer may be reused: a client that
    // connects and closes at a high rate from one address would otherwise run out of ports to bind.
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    if (limit.count() > 0) {
        // 1500 ms become 1 s and 500000 µs.
        const timeval wait{time_t(limit.count() / 1000), suseconds_t(limit.count() % 1000 * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The bind comes before the connect because it fixes the address the server sees as its peer.
    if (::inet_pton(AF_INET, source, &local.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Exchange exchangeOnce(quint16 port, const QByteArray& request, bool keepReply, const char* source,
    std::chrono::milliseconds limit)
{
    Exchange exchange;
    const int fd = connectLoopback(port, source, limit);
    if (fd < 0)
        return exchange;
    if (!sendAll(fd, request.constData(), std::size_t(request.size()))) {
        ::close(fd);
        return exchange;
    }
    exchange.sent = Clock::now();
    char buffer[16384];
    // The status line is collected apart from the reply, so the status is known even when
    // keepReply is false.
    char head[12];
    std::size_t headSize = 0;
    bool closed = false;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A timeout shows as EAGAIN or EWOULDBLOCK and leaves `closed` false; an orderly close
            // and a reset both count as the server's end.
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        // recv() may split the status line anywhere: after a first piece of 5 bytes, a second of
        // 300 adds min(12 - 5, 300) = 7, and later pieces add 0.
        const std::size_t take = std::min(sizeof head - headSize, std::size_t(n));
        std::memcpy(head + headSize, buffer, take);
        headSize += take;
        if (keepReply)
            exchange.reply.append(buffer, n);
    }
    exchange.received = Clock::now();
    ::close(fd);
    // A reply cut short by the limit has not arrived.
    exchange.status = closed ? statusOf(head, headSize) : 0;
    return exchange;
}

bool closedWithoutReply(quint16 port, const QByteArray& bytes, std::chrono::milliseconds pause,
    std::chrono::milliseconds limit, const char* source)
{
    const int fd = connectLoopback(port, source);
    if (fd < 0)
        return false;
    const auto deadline = Clock::now() + limit;
    qsizetype next = 0;
    bool replied = false;
    bool closed = false;
    // The deadline is checked once a turn, so the wait may run past `limit` by up to about one
    // `pause`. The connect itself has no limit here.
    while (!closed && Clock::now() < deadline) {
        if (next < bytes.size()) {
            if (!sendAll(fd, bytes.constData() + next, 1)) {
                closed = true;
                break;
            }
            ++next;
        }
        pollfd entry{fd, POLLIN, 0};
        // poll() doubles as the pause between bytes and ends early when a reply or the close
        // arrives, so the recv() after it has something to report.
        if (::poll(&entry, 1, int(pause.count())) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                replied = true;
            else
                closed = true;
        }
    }
    ::close(fd);
    return closed && !replied;
}

void runWhileServing(const std::function<void()>& work)
{
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // A quit() called before exec() has started would have no effect, so the worker hands it
        // to the loop through postTo.
        postTo(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    worker.join();
}

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

} // namespace rurire
