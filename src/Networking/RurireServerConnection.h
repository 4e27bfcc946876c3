#pragma once

// One connection of the remote-control server, from its first read to its close: the reads under the time
// limits until its request is whole or refused, the watch of its peer while it is answered, one reply and the
// lingering close. Server thread only.

#include "Model/RurireErrorCodes.h"
#include "Model/RurireRequestWatch.h"
#include "Networking/HTTPRequest.h"
#include "Networking/HTTPRequestParser.h"
#include "Networking/HTTPResponse.h"
#include "Networking/RurireConnectionSocket.h"
#include "Networking/RurireHeadPolicy.h"
#include "Networking/RurireServerAdmission.h"
#include "Networking/RurireServerLimits.h"

#include <QByteArray>
#include <QString>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <system_error>

namespace rurire {

// A reply the server writes of its own accord: `refusal`'s status and code, with `message`.
HTTPResponse serverErrorReply(RurireRefusalCode refusal, const QString& message);

} // namespace rurire

// Its time limits are plain deadlines, which the server's sweep checks.
class RurireServerConnection : public std::enable_shared_from_this<RurireServerConnection>
{
public:
    using Clock = std::chrono::steady_clock;
    using Id = RurireServerAdmission::ConnectionId;

    // The server that holds the connections: what they share with it, and what they ask of it. It outlives
    // every connection it holds.
    class Server
    {
    public:
        static constexpr std::size_t readSize = 65536;

        explicit Server(const RurireServerLimits& limits)
            : limits(limits)
        {
        }
        Server(const Server&) = delete;
        Server& operator=(const Server&) = delete;

        // What a whole head earns, as the head policy says.
        virtual RurireHeadStanding standingOf(const HTTPRequest& head) const = 0;
        // The request of `connection`, from its peer at `address` ("address:port": `remoteEndpoint`), is
        // whole and its peer still there: to the main thread, whose reply comes back to the connection if it
        // is still open then.
        virtual void toMainThread(std::weak_ptr<RurireServerConnection> connection, HTTPRequest request,
            const RurirePeerAddress& address, const QString& remoteEndpoint)
            = 0;
        // A connection's answer has its peer watched from `due` on, unless it has come by then.
        virtual void watchSlowAnswersBy(Clock::time_point due) = 0;
        // A paired device's sync was refused as too large for the `limit` its head earned.
        virtual void reportSyncTooLarge(qint64 bytes, qint64 limit) = 0;
        // A paired device's sync was cut by a time limit: `received` of its body's `bytes` had come, then
        // nothing for `silence`.
        virtual void reportSyncCut(qint64 received, qint64 bytes, std::chrono::milliseconds silence) = 0;
        // The connection has closed and leaves the books; this may release the last reference to it.
        virtual void forget(Id id) = 0;

        asio::io_context io; // first, so that it goes last: pending handlers still hold connections
        const RurireServerLimits limits;
        RurireServerAdmission admission{limits};
        // Every connection's reads land here: a read's handler consumes what it brought before it returns,
        // and one thread reads every connection, one at a time, so no connection needs a buffer of its own.
        std::array<char, readSize> readBuffer;

    protected:
        ~Server() = default;
    };

    // `address` and `remoteEndpoint` ("address:port") are its peer's.
    RurireServerConnection(Server& server, Id id, RurireSocketDescriptor descriptor,
        const asio::ip::tcp& protocol, RurirePeerAddress address, QString remoteEndpoint);

    // The listener hands a connection over once it has sent something, so the first read is made at once.
    void begin();

    // Whether a time limit has passed by `now`.
    bool hasExpired(Clock::time_point now) const { return now >= std::min(m_deadline, m_idleDeadline); }
    // Its time limit has passed: closed without a reply. A paired device's sync cut so is reported, as one
    // refused for its size is.
    void expire(Clock::time_point now);

    // When its peer is to be watched: while its request is answered and nobody watches the peer yet.
    std::optional<Clock::time_point> peerWatchDue() const;
    // From now on; the server asks once the answer has been slow.
    void watchSlowPeer() { watchPeer(ReadWhen::now); }

    void write(const HTTPResponse& response);
    // Without a reply; the connection leaves the server's books. A request being answered is told that its
    // peer has gone, so that work not yet started for it is never started.
    void close();

private:
    enum class Phase { reading, answering, writing, draining, closed };
    // Whether a read is tried before the socket has said it is readable.
    enum class ReadWhen { now, readable };

    // The reply from byte `offset` on, waiting whenever the socket's buffer is full.
    void writeFrom(std::size_t offset);
    // Reads what is there into the server's one read buffer, at once or once the socket is readable; calls
    // `handler(error, size)`.
    template <typename Handler> void readSome(ReadWhen when, Handler handler);
    void read(ReadWhen when);
    void onRead(const std::error_code& error, std::size_t size);
    // Once the head is whole, before any route runs: a paired device's token makes the address known at
    // once, so that none of its connections gives way to a stranger's; a request that may hold more than
    // most gets its room at once.
    void onHeadWhole(const HTTPRequest& head);
    // Refused before the request was read whole: the peer may well be sending the rest still.
    void refuse(const QString& message);
    // The read limits end here: the wait for the handler has none of ours. A request whose peer has already
    // gone is not handed over.
    void handOver(HTTPRequest request);
    void toMainThread(HTTPRequest request);
    // What the peer has done by the time its request is whole, without waiting. In the common case it has
    // done nothing, and its socket is watched only if the answer is slow.
    void lookAtPeer();
    void watchPeer(ReadWhen when);
    // While the request is answered: a peer that sends more has more to drain after the reply; one that ends
    // its sending may have gone, which a reset in answer to the reply's lead shows.
    void onPeerRead(const std::error_code& error);
    void sendLead();
    // Half-close, then read what the peer still sends until it closes or the drain limit passes: closing
    // with unread bytes would reset the connection, and a reset can destroy the reply before it is read. A
    // peer that has sent its whole request, with nothing of it left unread, has nothing to drain.
    void onWritten(const std::error_code& error);
    void drain();

    Server& m_server;
    const Id m_id;
    RurireConnectionSocket m_socket;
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
