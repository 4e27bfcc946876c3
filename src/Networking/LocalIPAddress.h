#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The computer's IPv4 address on the local network, for the bridge URL that the phone is shown.
namespace LocalIPAddress {

// One entry of the system's interface list, as the lookup sees it.
struct InterfaceEntry
{
    QByteArray name;
    unsigned int flags = 0; // IFF_* bits
    std::optional<QByteArray> ipv4Address; // numeric host text of an AF_INET address, when it could be read
};

// The dotted-decimal address of the preferred running, non-loopback IPv4 interface; no value when there
// is none or the interface list cannot be read.
std::optional<QString> current();

// The choice `current` makes over the listed entries. Only entries that are up, running and not loopback,
// with a UTF-8 name and an address that does not start "127.", count. Of those, the interfaces "en0", "en1",
// "en2" and "rurire0" come first, in that order. With `preferPhysicalNames` (as on Linux), names starting
// "en", "eth" or "wl" come next and virtual interfaces (containers, bridges, tunnels, loopback) last;
// otherwise the first usable entry in list order wins.
std::optional<QString> choose(const std::vector<InterfaceEntry>& entries, bool preferPhysicalNames);

} // namespace LocalIPAddress
