/*
 * Decides whether a new connection is let in and, when the strangers' share is full, which open
 * one it replaces. arrive enters connections in m_open, bodyArrived and requestBecameWhole move
 * them on to body and done, and depart takes them out. Whether an address is known is looked up
 * afresh in m_known at each decision, so markKnown also changes the standing of connections
 * already open.
 */
#include "Networking/RurireServerAdmission.h"

#include <algorithm>

namespace {

// How many of the addresses that showed a paired device's token most recently are known.
constexpr std::size_t knownAddressesRemembered = 64;

bool isIPv4Mapped(const RurirePeerAddress& address)
{
    return std::all_of(address.begin(), address.begin() + 10, [](quint8 byte) { return byte == 0; })
        && address[10] == 0xff && address[11] == 0xff;
}

bool isIPv6LinkLocal(const RurirePeerAddress& address)
{
    // The mask keeps the second byte's top two bits: 0xbf gives 0x80 and matches, 0xc0 does not.
    return address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
}

RurirePeerAddress firstSixtyFourBits(RurirePeerAddress address)
{
    std::fill(address.begin() + 8, address.end(), 0);
    return address;
}

} // namespace

RurireServerAdmission::RurireServerAdmission(const RurireServerLimits& limits)
    : m_limits(limits)
{
}

RurireServerAdmission::Decision RurireServerAdmission::arrive(
    ConnectionId id, const RurirePeerAddress& address, Clock::time_point now)
{
    if (isFull())
        return {};
    const RurirePeerAddress host = hostOf(address);
    int ofHost = 0;
    int ofStrangers = 0;
    for (const auto& [other, connection] : m_open) {
        if (connection.reading == Reading::done)
            continue;
        ofHost += connection.host == host ? 1 : 0;
        ofStrangers += isKnown(connection.address) ? 0 : 1;
    }
    // Binds known addresses too, and comes before the eviction, so that a newcomer refused here
    // costs no stranger its connection.
    if (ofHost >= m_limits.maxConnectionsPerHost)
        return {};
    Decision decision{true, std::nullopt};
    if (!isKnown(address) && ofStrangers >= m_limits.maxStrangerConnections) {
        decision.evicted = evictable(now);
        // With the share full, this happens only if its cap is zero or less: otherwise some
        // stranger is still being read and can give way.
        if (!decision.evicted)
            return {};
        m_open.erase(*decision.evicted);
    }
    // fe80::1 and fe80::2 are two hosts to the cap above but rank as one.
    const RurirePeerAddress rankedHost = isIPv6LinkLocal(address) ? firstSixtyFourBits(address) : host;
    m_open.emplace(id, Connection{address, host, rankedHost, ++m_arrivals});
    return decision;
}

std::optional<RurireServerAdmission::ConnectionId> RurireServerAdmission::evictable(
    Clock::time_point now) const
{
    std::map<RurirePeerAddress, int> strangersOfHost;
    for (const auto& [id, connection] : m_open) {
        if (connection.reading != Reading::done && !isKnown(connection.address))
            ++strangersOfHost[connection.rankedHost];
    }
    std::optional<ConnectionId> head;
    int headHostHolds = 0;
    quint64 headArrival = 0;
    std::optional<ConnectionId> silentBody;
    Clock::time_point bodySilentSince = Clock::time_point::max();
    std::optional<ConnectionId> oldestBody;
    quint64 oldestBodyArrival = 0;
    for (const auto& [id, connection] : m_open) {
        if (isKnown(connection.address))
            continue;
        if (connection.reading == Reading::head) {
            const int holds = strangersOfHost[connection.rankedHost];
            // If one host holds three strangers' connections, arrivals 4, 6 and 7, and another
            // holds only arrival 2, then 4 gives way: the holding outweighs age, which only breaks
            // ties.
            if (!head || holds > headHostHolds
                || (holds == headHostHolds && connection.arrival < headArrival)) {
                head = id;
                headHostHolds = holds;
                headArrival = connection.arrival;
            }
        } else if (connection.reading == Reading::body) {
            if (now - connection.lastBodyByte >= m_limits.bodyArriving
                && connection.lastBodyByte < bodySilentSince) {
                silentBody = id;
                bodySilentSince = connection.lastBodyByte;
            }
            if (!oldestBody || connection.arrival < oldestBodyArrival) {
                oldestBody = id;
                oldestBodyArrival = connection.arrival;
            }
        }
    }
    if (head)
        return head;
    return silentBody ? silentBody : oldestBody;
}

void RurireServerAdmission::bodyArrived(ConnectionId id, Clock::time_point now)
{
    const auto found = m_open.find(id);
    // A done connection stays done; going back to body would count it against the caps again and
    // let it be evicted mid-answer.
    if (found == m_open.end() || found->second.reading == Reading::done)
        return;
    found->second.reading = Reading::body;
    found->second.lastBodyByte = now;
}

void RurireServerAdmission::requestBecameWhole(ConnectionId id)
{
    const auto found = m_open.find(id);
    if (found != m_open.end())
        found->second.reading = Reading::done;
}

void RurireServerAdmission::depart(ConnectionId id)
{
    m_open.erase(id);
}

void RurireServerAdmission::markKnown(const RurirePeerAddress& address)
{
    m_known[address] = ++m_showings;
    if (m_known.size() <= knownAddressesRemembered)
        return;
    const auto longestAgo = std::min_element(m_known.begin(), m_known.end(),
        [](const auto& one, const auto& other) { return one.second < other.second; });
    // One removal restores the bound, since each call adds at most one address. The address just
    // marked has the highest number, so it is never the one dropped.
    m_known.erase(longestAgo);
}

RurirePeerAddress RurireServerAdmission::hostOf(const RurirePeerAddress& address)
{
    // An IPv4-mapped address has only zeros in its first 64 bits, so cutting it there would make
    // all IPv4 peers one host.
    if (isIPv4Mapped(address) || isIPv6LinkLocal(address))
        return address;
    return firstSixtyFourBits(address);
}
