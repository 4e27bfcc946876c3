/*
 * Talks HTTP to a loopback server through a plain socket while a server on the same thread gets
 * its turns. Reads wait in short polls with the event loop run in between, and sendByteByByte()
 * runs it after each byte; the other sends do not run it. Requests are built as raw bytes, and
 * parseReply() splits what was read.
 */
#include "support/SocketClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// How long one wait for the socket lasts before the event loop gets its turn.
constexpr int pollSliceMs = 2;

void turnEventLoop()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

QJsonObject HTTPReply::json() const
{
    // Anything but a JSON object, an empty body included, gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

int connectFrom(quint16 port, const char* source)
{
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t size = 0;
    bool parsed = false;
    if (std::strchr(source, ':')) {
        auto& from = reinterpret_cast<sockaddr_in6&>(local);
        auto& to = reinterpret_cast<sockaddr_in6&>(remote);
        from.sin6_family = to.sin6_family = AF_INET6;
        from.sin6_scope_id = ::if_nametoindex("lo");
        to.sin6_addr = in6addr_loopback;
        to.sin6_port = htons(port);
        size = sizeof(sockaddr_in6);
        parsed = ::inet_pton(AF_INET6, source, &from.sin6_addr) == 1;
    } else {
        auto& from = reinterpret_cast<sockaddr_in&>(local);
        auto& to = reinterpret_cast<sockaddr_in&>(remote);
        from.sin_family = to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        size = sizeof(sockaddr_in);
        parsed = ::inet_pton(AF_INET, source, &from.sin_addr) == 1;
    }
    const int fd = parsed ? ::socket(local.ss_family, SOCK_STREAM, 0) : -1;
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Binding first fixes the source address the server sees. The local port stays 0, so the
    // system picks one.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), size) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&remote), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SocketClient::SocketClient(quint16 port, const char* source)
    : m_fd(connectFrom(port, source))
{
    if (m_fd < 0)
        throw std::runtime_error(std::string("connecting from ") + source + " failed");
}

SocketClient::~SocketClient()
{
    // reset() leaves -1 behind, so the descriptor is not closed twice.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SocketClient::send(QByteArrayView bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process. A short write is carried on from where it stopped.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool SocketClient::sendInWifiPieces(QByteArrayView bytes)
{
    for (qsizetype offset = 0; offset < bytes.size(); offset += wifiPieceBytes) {
        if (!send(bytes.sliced(offset, std::min(wifiPieceBytes, bytes.size() - offset))))
            return false;
    }
    return true;
}

bool SocketClient::sendByteByByte(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!send(bytes.sliced(i, 1)))
            return false;
        turnEventLoop();
    }
    return true;
}

void SocketClient::shutdownWrite()
{
    ::shutdown(m_fd, SHUT_WR);
}

bool SocketClient::waitReadable(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        pollfd entry{m_fd, POLLIN, 0};
        // A closed or failed connection also counts as readable, and recv() then reports it.
        // Polling comes before the deadline check, so a timeout of 0 still finds waiting data.
        if (::poll(&entry, 1, pollSliceMs) > 0)
            return true;
        turnEventLoop();
        if (deadline.hasExpired())
            return false;
    }
}

QByteArray SocketClient::readUntilClosed(std::chrono::milliseconds timeout)
{
    QByteArray received;
    const QDeadlineTimer deadline(timeout);
    while (!m_closed) {
        // Passing on the remaining time makes the timeout cover the whole read, not each chunk.
        if (!waitReadable(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()))))
            break;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            m_closed = true; // end of stream, or a reset
        else
            received.append(chunk, n);
    }
    return received;
}

bool SocketClient::waitForClose(std::chrono::milliseconds timeout)
{
    readUntilClosed(timeout);
    return m_closed;
}

void SocketClient::reset()
{
    // Lingering for zero seconds makes close() send a reset instead of an orderly end.
    const linger abort{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(m_fd);
    m_fd = -1;
}

quint16 SocketClient::localPort() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

QByteArray requestBytes(const QString& method, const QString& path, const QByteArray& body,
    const std::vector<std::pair<QByteArray, QByteArray>>& headers)
{
    QByteArray bytes = method.toUtf8() + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Content-Length is added here, so giving it in `headers` as well would send it twice.
    if (!body.isEmpty())
        bytes += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n";
    for (const auto& [name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    return bytes + "\r\n" + body;
}

QByteArray headOfLines(int headerLines, qsizetype padTo)
{
    QByteArray lines;
    for (int n = 1; n <= headerLines; ++n)
        lines += "\r\nX-" + QByteArray::number(n) + ": v";
    const QByteArray requestLine = "GET /a HTTP/1.1";
    const qsizetype padding = std::max<qsizetype>(0, padTo - requestLine.size() - lines.size());
    return "GET /a" + QByteArray(padding, 'a') + " HTTP/1.1" + lines;
}

HTTPReply parseReply(const QByteArray& bytes)
{
    HTTPReply reply;
    // A reply cut off before the blank line gives a default HTTPReply.
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return reply;
    reply.head = bytes.first(headEnd);
    reply.body = bytes.sliced(headEnd + 4);
    const QList<QByteArray> statusLine = reply.head.left(reply.head.indexOf("\r\n")).split(' ');
    // "HTTP/1.1 200 OK" gives 200; another protocol version leaves the status unset.
    if (statusLine.size() >= 2 && statusLine[0] == "HTTP/1.1")
        reply.status = statusLine[1].toInt();
    return reply;
}

QJsonObject jsonObject(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

HTTPReply exchange(quint16 port, QByteArrayView request)
{
    SocketClient client(port);
    // The result is ignored, so a reply to a partly sent request is still read.
    client.send(request);
    return parseReply(client.readUntilClosed());
}
