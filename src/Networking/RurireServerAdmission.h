#pragma once

// Whom the remote-control server lets in: the connection caps, the hosts that have shown a paired device's
// token, and which stranger's connection gives way to a newcomer. Knows no sockets; the server thread alone
// uses it.

#include "Networking/RurireServerLimits.h"

#include <QtGlobal>

#include <array>
#include <map>
#include <optional>

// A peer's IP address as the 16 bytes of an IPv6 address; an IPv4 address in its IPv4-mapped form.
using RurirePeerAddress = std::array<quint8, 16>;

class RurireServerAdmission
{
public:
    // The server's own name for one connection, given at its arrival.
    using ConnectionId = quint64;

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

    // A new connection from `address`. An admitted one stays on the books until it departs.
    //
    // Refused: every slot taken, or its host already holds its own cap. A connection from an address that has
    // not shown a token takes one of the slots strangers share; when those are full, it takes the place of
    // the oldest connection of the host holding the most of them that has not yet sent a whole request, and
    // is refused only when every stranger's request is whole. A crowd of strangers holding heads open thus
    // never keeps out a paired phone whose address is not yet known: its request is whole within
    // milliseconds.
    Decision arrive(ConnectionId id, const RurirePeerAddress& address);
    // The connection's request is whole: it is being answered and never gives way.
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
    struct Connection
    {
        RurirePeerAddress address;
        RurirePeerAddress host;
        quint64 arrival; // order of arrival
        bool whole = false;
    };

    bool isKnown(const RurirePeerAddress& address) const { return m_known.count(address) != 0; }
    // The stranger's connection that gives way to a newcomer, if any may.
    std::optional<ConnectionId> evictable() const;

    const RurireServerLimits m_limits;
    std::map<ConnectionId, Connection> m_open;
    quint64 m_arrivals = 0;
    // Each address that has shown a token, with the order of its latest showing.
    std::map<RurirePeerAddress, quint64> m_known;
    quint64 m_showings = 0;
};
