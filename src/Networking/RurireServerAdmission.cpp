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
    return address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
}

} // namespace

RurireServerAdmission::RurireServerAdmission(const RurireServerLimits& limits)
    : m_limits(limits)
{
}

RurireServerAdmission::Decision RurireServerAdmission::arrive(
    ConnectionId id, const RurirePeerAddress& address)
{
    if (isFull())
        return {};
    const RurirePeerAddress host = hostOf(address);
    int ofHost = 0;
    int ofStrangers = 0;
    for (const auto& [other, connection] : m_open) {
        ofHost += connection.host == host ? 1 : 0;
        ofStrangers += isKnown(connection.address) ? 0 : 1;
    }
    if (ofHost >= m_limits.maxConnectionsPerHost)
        return {};
    Decision decision{true, std::nullopt};
    if (!isKnown(address) && ofStrangers >= m_limits.maxStrangerConnections) {
        decision.evicted = evictable();
        if (!decision.evicted)
            return {};
        m_open.erase(*decision.evicted);
    }
    m_open.emplace(id, Connection{address, host, ++m_arrivals});
    return decision;
}

std::optional<RurireServerAdmission::ConnectionId> RurireServerAdmission::evictable() const
{
    std::map<RurirePeerAddress, int> strangersOfHost;
    for (const auto& [id, connection] : m_open) {
        if (!isKnown(connection.address))
            ++strangersOfHost[connection.host];
    }
    std::optional<ConnectionId> chosen;
    int chosenHostHolds = 0;
    quint64 chosenArrival = 0;
    for (const auto& [id, connection] : m_open) {
        if (connection.whole || isKnown(connection.address))
            continue;
        const int holds = strangersOfHost[connection.host];
        if (!chosen || holds > chosenHostHolds
            || (holds == chosenHostHolds && connection.arrival < chosenArrival)) {
            chosen = id;
            chosenHostHolds = holds;
            chosenArrival = connection.arrival;
        }
    }
    return chosen;
}

void RurireServerAdmission::requestBecameWhole(ConnectionId id)
{
    const auto found = m_open.find(id);
    if (found != m_open.end())
        found->second.whole = true;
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
    m_known.erase(longestAgo);
}

RurirePeerAddress RurireServerAdmission::hostOf(const RurirePeerAddress& address)
{
    if (isIPv4Mapped(address) || isIPv6LinkLocal(address))
        return address;
    RurirePeerAddress host = address;
    std::fill(host.begin() + 8, host.end(), 0);
    return host;
}
