#include "support/SocketClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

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
    return QJsonDocument::fromJson(body).object();
}

SocketClient::SocketClient(quint16 port, const char* source)
    : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
{
    if (m_fd < 0)
        throw std::runtime_error("socket() failed");
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, source, &local.sin_addr) != 1
        || ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(m_fd);
        throw std::runtime_error("bind() to the source address failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        throw std::runtime_error("connect() to 127.0.0.1 failed");
    }
}

SocketClient::~SocketClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SocketClient::send(QByteArrayView bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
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
    const linger abort{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(m_fd);
    m_fd = -1;
}

quint16 SocketClient::localPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

QByteArray requestBytes(const QString& method, const QString& path, const QByteArray& body,
    const std::vector<std::pair<QByteArray, QByteArray>>& headers)
{
    QByteArray bytes = method.toUtf8() + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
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
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return reply;
    reply.head = bytes.first(headEnd);
    reply.body = bytes.sliced(headEnd + 4);
    const QList<QByteArray> statusLine = reply.head.left(reply.head.indexOf("\r\n")).split(' ');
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
    client.send(request);
    return parseReply(client.readUntilClosed());
}
