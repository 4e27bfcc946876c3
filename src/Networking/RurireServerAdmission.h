#pragma once

// Whom the remote-control server lets in: the connection caps, the hosts that have shown a paired device's
// token, and which stranger's connection gives way to a newcomer. Knows no sockets; the server thread alone
// uses it.

#include "Networking/RurireServerLimits.h"

#include <QtGlobal>

#include <array>
#include <chrono>
#include <map>
#include <optional>

// A peer's IP address as the 16 bytes of an IPv6 address; an IPv4 address in its IPv4-mapped form.
using RurirePeerAddress = std::array<quint8, 16>;

class RurireServerAdmission
{
public:
    // The server's own name for one connection, given at its arrival.
    using ConnectionId = quint64;
    using Clock = std::chrono::steady_clock;

    // What becomes of a new connection.
    struct Decision
    {
        bool admitted = false; // otherwise it is closed at once, unanswered
        // Admitted in place of this one, which the server closes unanswered; it has already left the books.
        std::optional<ConnectionId> evicted;
    };

    // Uses the connection caps of `limits`.
    explicit RurireServerAdmission(const RurireServerLimits& limits);

    // Every slot is taken: new connections are to wait in the listen backlog.
    bool isFull() const { return int(m_open.size()) >= m_limits.maxConnections; }

    // A new connection from `address`, at `now`. An admitted one stays on the books until it departs.
    //
    // Refused: every slot taken, or its host already has its own cap of connections still being read. A
    // connection from an address that has not shown a token takes one of the slots strangers share (counting
    // only those still being read); when those are full, another stranger's connection gives way to it: first
    // one whose head is incomplete, the oldest of the host holding the most of the share; else the one whose
    // body has been silent longest, once it has been silent for the limits' `bodyArriving`; else the oldest
    // body, however recently it brought a byte. So a crowd of strangers holding heads open, or trickling
    // bodies a byte at a time, never keeps out a paired phone whose address is not yet known: its head is
    // whole within milliseconds, and from then on its address is known.
    Decision arrive(ConnectionId id, const RurirePeerAddress& address, Clock::time_point now);
    // The connection's head is whole and a byte of its body arrived at `now`.
    void bodyArrived(ConnectionId id, Clock::time_point now);
    // The connection's request is whole: it is being answered, never gives way, and counts against neither
    // its host's cap nor the strangers' share.
    void requestBecameWhole(ConnectionId id);
    // The connection has closed, whatever the reason; nothing for one not on the books.
    void depart(ConnectionId id);
    // `address`, exactly, has shown a paired device's token: its connections may use the slots strangers
    // cannot take. The most recent such addresses are remembered.
    void markKnown(const RurirePeerAddress& address);

    // The host the caps count `address` under: an IPv4 address itself; an IPv6 address its first 64 bits
    // (the rest zero), since a device's stable and temporary addresses share them and a peer can make up new
    // ones in its prefix at will; an IPv6 link-local address (fe80::/10) itself, since the whole link shares
    // one prefix there.
    static RurirePeerAddress hostOf(const RurirePeerAddress& address);

private:
    enum class Reading { head, body, done };
    struct Connection
    {
        RurirePeerAddress address;
        RurirePeerAddress host;
        // The host it counts under when the strangers' connection to give way is chosen: a link-local address
        // its /64, so that one machine on the link making up addresses holds as much as it has.
        RurirePeerAddress rankedHost;
        quint64 arrival; // order of arrival
        Reading reading = Reading::head;
        Clock::time_point lastBodyByte{};
    };

    bool isKnown(const RurirePeerAddress& address) const { return m_known.count(address) != 0; }
    // The stranger's connection that gives way to a newcomer at `now`, if any may.
    std::optional<ConnectionId> evictable(Clock::time_point now) const;

    const RurireServerLimits m_limits;
    std::map<ConnectionId, Connection> m_open;
    quint64 m_arrivals = 0;
    // Each address that has shown a token, with the order of its latest showing.
    std::map<RurirePeerAddress, quint64> m_known;
    quint64 m_showings = 0;
};
