#pragma once

// The remote-control HTTP server. One thread of its own accepts, reads, frames and writes; every request is
// answered on the main thread. Construct, start, stop and destroy it on the main thread.
//
// The road of one request:
//   phone --TCP--> server thread: accept as the admission says (the connection caps; a stranger's held
//   connection may give way), read under the time limits, feed the parser
//     a whole head: the head policy says what it earns (a paired device's token: its address known at once;
//     a paired device's sync: a larger limit, read past the request limit while it keeps arriving)
//     malformed, incomplete at the peer's end of sending, or too large (the head alone, or the whole
//     request beyond the limit its head earned): a 400 written there, no hop;
//     a peer that ends its sending before a byte: closed, unanswered
//   complete --queued call--> main thread: the handler (without its owner: a 500 written for it), which
//     may say that the request's address has shown a paired device's token
//   reply(HTTPResponse), from any thread, once --posted--> server thread: one write of the whole reply,
//     half-close, a brief drain of what the peer still sends, close
//   While it is answered, the peer's close is watched for once the answer takes longer than a moment (most
//   come back well within it): then the connection closes at once and the request's watch says that its
//   peer has gone; a request whose peer had gone before it was whole, or before the main thread would run
//   it, is not run.
//   A time limit, giving way or stop closes a connection without a reply and marks its request's watch (a
//   paired device's sync that a time limit closes is reported); a reply for a closed connection is dropped.
// Listener reports (ready, failed, cancelled) and faults reach the main thread the same way as requests.

#include "Networking/HTTPRequest.h"
#include "Networking/HTTPResponse.h"
#include "Networking/RurireHeadPolicy.h"
#include "Networking/RurireServerLimits.h"
#include "Networking/RurireServerTestHooks.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

// The main thread's side of the server. Each function runs on the main thread, and only while `owner` exists.
struct RurireServerHandlers
{
    using Reply = std::function<void(HTTPResponse)>;
    // Says that the request's address has shown a paired device's token, so that its connections may use the
    // slots strangers cannot take; the server remembers the most recent such addresses. Any thread.
    using MarkHostKnown = std::function<void()>;

    // Without it a request is answered 500 "INTERNAL_ERROR" and the listener reports are dropped.
    QPointer<QObject> owner;
    // One complete request and the peer as "address:port". `reply` may be called from any thread; the
    // first call is written, later ones are ignored. Both functions do nothing once the server has stopped.
    std::function<void(
        HTTPRequest request, const QString& remoteEndpoint, Reply reply, MarkHostKnown markHostKnown)>
        request;
    std::function<void(quint16 port)> ready; // listening on `port`
    std::function<void(const QString& message)> failed; // the listener broke; no more connections come
    std::function<void()> cancelled; // stop closed the listener
    // Work on the server thread failed with `message` (out of memory, say) and was dropped; the server goes
    // on serving.
    std::function<void(const QString& message)> fault;
    // `count` connections were closed at once, unanswered, by the connection caps: one report for a burst.
    std::function<void(int count)> refused;
    // A paired device's library or set-list sync was refused as too large: its body of `bytes` is beyond the
    // `limit` its head earned.
    std::function<void(qint64 bytes, qint64 limit)> syncTooLarge;
    // A paired device's library or set-list sync stopped arriving and a time limit closed it, unanswered:
    // `received` of its body's `bytes` had come, then nothing for `silence`.
    std::function<void(qint64 received, qint64 bytes, std::chrono::milliseconds silence)> syncCut;
};

namespace rurire {

// The host that the connection caps count `address` (text) under, as text: an IPv4 address itself, an IPv6
// address's first 64 bits (the rest zero), an IPv6 link-local address itself, an IPv4-mapped IPv6 address its
// IPv4 address. So one device's several addresses count once. None when `address` is no IP address.
std::optional<QString> connectionHostOf(const QString& address);

} // namespace rurire

// Why the server could not start listening.
class RurireServerError : public std::runtime_error
{
public:
    explicit RurireServerError(std::error_code code);

    // The system's description of the error, without the port.
    QString description() const { return QString::fromStdString(m_code.message()); }
    std::error_code code() const { return m_code; }
    // Another listener holds the port (EADDRINUSE, whatever its number on this system).
    bool isAddressInUse() const;

private:
    std::error_code m_code;
};

class RurireServer
{
public:
    // Opens no socket. Port 0 listens on any free port. Raises std::system_error when the system cannot give
    // its event loop a descriptor (out of descriptors).
    RurireServer(quint16 port, RurireServerHandlers handlers, RurireServerLimits limits = {},
        RurireServerTestHooks testHooks = {});
    ~RurireServer();
    RurireServer(const RurireServer&) = delete;
    RurireServer& operator=(const RurireServer&) = delete;

    // Listens on every interface and starts the server thread; nothing when already listening. Raises
    // RurireServerError when the port cannot be bound or the thread cannot start, and then listens on
    // nothing; the ready report follows a successful start.
    void start();
    // Closes the listener and every connection and joins the server thread. A second stop does nothing.
    void stop();
    // The port listened on since start(), else the one asked for.
    quint16 port() const;
    // What each whole head earns from now on, replacing the policy given before; none at first. The server
    // thread takes it over in order with its own work, so the policy needs no lock: its owner gives a new one
    // whenever what it knows changes (a device paired or revoked).
    void setHeadPolicy(RurireHeadPolicy policy);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
