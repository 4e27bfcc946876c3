#pragma once

// A plain TCP client of the local server for the server tests, used from the main thread. While it waits it
// keeps the calling thread's Qt event loop turning, so a server that answers on the main thread can reply to
// it.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <utility>
#include <vector>

// One reply as the client received it.
struct HTTPReply
{
    int status = 0; // 0: no status line arrived
    QByteArray head; // up to, not including, CR LF CR LF
    QByteArray body;

    // The body as a JSON object; empty when it is none.
    QJsonObject json() const;
};

class SocketClient
{
public:
    // Connects from `source` to the local server on `port` (see connectFrom); raises when it cannot.
    explicit SocketClient(quint16 port, const char* source = "127.0.0.1");
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // Every byte, or false when the peer no longer takes them.
    bool send(QByteArrayView bytes);
    // What one burst of the phone's Wi-Fi brings at once: 44 segments of 1,460 bytes.
    static constexpr qsizetype wifiPieceBytes = 1460 * 44;
    // Every byte, one send of wifiPieceBytes at a time; false when the peer no longer takes them. Any thread.
    bool sendInWifiPieces(QByteArrayView bytes);
    // Sends one byte at a time, turning the event loop between them.
    bool sendByteByByte(QByteArrayView bytes);
    // Tells the server that nothing more comes (a half-close); the client can still read.
    void shutdownWrite();
    // Reads until the server closes the connection or `timeout` passes.
    QByteArray readUntilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True when the server has closed the connection (end of stream or reset) within `timeout`.
    bool waitForClose(std::chrono::milliseconds timeout);
    // True once readUntilClosed or waitForClose has seen the server close.
    bool closedByServer() const { return m_closed; }
    // Drops the connection with a reset instead of an orderly close.
    void reset();

    // The local port, to tell connections apart in the server's log.
    quint16 localPort() const;

private:
    // Waits up to `timeout` for the socket to become readable; false on time-out.
    bool waitReadable(std::chrono::milliseconds timeout);

    int m_fd = -1;
    bool m_closed = false;
};

// A connected TCP socket from `source` to `port` on this machine, or -1: from any 127.x.y.z address to
// 127.0.0.1, or from an IPv6 link-local address of the loopback interface (where one is set up, as in
// OwnNetwork.h) to ::1, to act as another peer. Any thread.
int connectFrom(quint16 port, const char* source);

// A request as the phone writes it: the request line, Host, Content-Length when there is a body, the
// extra headers, then the body.
QByteArray requestBytes(const QString& method, const QString& path, const QByteArray& body = {},
    const std::vector<std::pair<QByteArray, QByteArray>>& headers = {});

// A head without the CR LF CR LF that ends it: the request line "GET /a HTTP/1.1", its target padded to make
// the head `padTo` bytes when that is longer, then `headerLines` lines "X-<n>: v".
QByteArray headOfLines(int headerLines, qsizetype padTo = 0);

HTTPReply parseReply(const QByteArray& bytes);
// A JSON object written out in a test, to compare with HTTPReply::json() whatever the member order.
QJsonObject jsonObject(const QByteArray& text);

// One request on a fresh connection and the reply read to the server's close.
HTTPReply exchange(quint16 port, QByteArrayView request);
