/*
 * Picks one IPv4 address of this computer from the system's interface list. current copies the
 * list into plain entries and passes them to choose, which makes no system calls and depends only
 * on its arguments. choose drops unusable entries first, then tries looser and looser name rules
 * on the rest; within each rule the first match in list order wins.
 */
#include "Networking/LocalIPAddress.h"

#include <QByteArrayView>

#include <array>
#include <initializer_list>

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace LocalIPAddress {

namespace {

#ifdef __linux__
constexpr bool platformPrefersPhysicalNames = true;
#else
constexpr bool platformPrefersPhysicalNames = false;
#endif

struct Candidate
{
    QString name;
    QString address;
};

bool isUsable(const InterfaceEntry& entry)
{
    const unsigned int required = IFF_UP | IFF_RUNNING;
    // Comparing with the whole mask demands both flags; a plain non-zero test would accept either
    // one. The address is checked for presence before it is dereferenced further on.
    return (entry.flags & required) == required && !(entry.flags & IFF_LOOPBACK) && entry.ipv4Address
        && QByteArrayView(entry.name).isValidUtf8() && QByteArrayView(*entry.ipv4Address).isValidUtf8()
        && !entry.ipv4Address->startsWith("127.");
}

bool startsWithAny(const QString& name, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

bool isPhysicalName(const QString& name)
{
    // Prefixes cover numbered and longer names alike, such as "eth0", "enp3s0" and "wlan0".
    return startsWithAny(name, {"en", "eth", "wl"});
}

bool isVirtualName(const QString& name)
{
    // The hyphen in "br-" matters: "br0" does not count as virtual.
    return startsWithAny(name, {"docker", "br-", "virbr", "veth", "tun", "tap", "wg", "lo"});
}

template <typename Predicate>
std::optional<QString> firstWhere(const std::vector<Candidate>& candidates, Predicate matches)
{
    for (const Candidate& candidate : candidates) {
        if (matches(candidate.name))
            return candidate.address;
    }
    return std::nullopt;
}

// The text form of the address, or no value when the conversion fails; isUsable then drops that
// entry.
std::optional<QByteArray> numericHost(const sockaddr_in* address)
{
    std::array<char, 1025> host{};
    // NI_NUMERICHOST gives the digits without a name lookup, which could block.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(address), sizeof(sockaddr_in), host.data(), host.size(),
            nullptr, 0, NI_NUMERICHOST)
        != 0)
        return std::nullopt;
    return QByteArray(host.data());
}

} // namespace

std::optional<QString> choose(const std::vector<InterfaceEntry>& entries, bool preferPhysicalNames)
{
    std::vector<Candidate> candidates;
    for (const InterfaceEntry& entry : entries) {
        if (isUsable(entry))
            candidates.push_back({QString::fromUtf8(entry.name), QString::fromUtf8(*entry.ipv4Address)});
    }
    // The names form the outer loop, so their order beats the list's: with "en1" listed before
    // "en0", "en0" still wins.
    for (const char* preferred : {"en0", "en1", "en2", "rurire0"}) {
        if (auto address
            = firstWhere(candidates, [&](const QString& name) { return name == QLatin1String(preferred); }))
            return address;
    }
    if (preferPhysicalNames) {
        if (auto address = firstWhere(candidates, isPhysicalName))
            return address;
        // Reached when no physical name matched: from "docker0" and "ppp0" this takes "ppp0".
        if (auto address = firstWhere(candidates, [](const QString& name) { return !isVirtualName(name); }))
            return address;
    }
    // Any usable entry is better than none, so a lone "docker0" is still returned, even when
    // physical names are preferred.
    return firstWhere(candidates, [](const QString&) { return true; });
}

std::optional<QString> current()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<InterfaceEntry> entries;
    for (const ifaddrs* interface = list; interface; interface = interface->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the
        // family. The family check also makes the cast to sockaddr_in valid.
        if (interface->ifa_addr && interface->ifa_addr->sa_family == AF_INET)
            entries.push_back({QByteArray(interface->ifa_name), interface->ifa_flags,
                numericHost(reinterpret_cast<const sockaddr_in*>(interface->ifa_addr))});
    }
    // The entries hold their own copies of names and addresses, so the list can go before choose
    // runs.
    freeifaddrs(list);
    return choose(entries, platformPrefersPhysicalNames);
}

} // namespace LocalIPAddress
