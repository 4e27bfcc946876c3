/*
 * Checks how one IPv4 address is picked from a list of network interfaces. A table feeds made-up
 * entries to LocalIPAddress::choose, once with and once without the preference for physical names,
 * so the filters and the ranking are tested apart from the machine's real interfaces. The last
 * test calls current() on the real ones, where only the form of the answer can be checked.
 */
#include "Networking/LocalIPAddress.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <net/if.h>

namespace {

using LocalIPAddress::InterfaceEntry;

// An interface needs both flags to be eligible; two rows of the table drop one flag each to show
// it.
constexpr unsigned int running = IFF_UP | IFF_RUNNING;

// The result always carries an address, so the row for an interface without a readable one builds
// its InterfaceEntry directly.
InterfaceEntry entry(const char* name, const char* address, unsigned int flags = running)
{
    return {name, flags, QByteArray(address)};
}

TEST(LocalIPAddressChoose, PreferenceAndFilters)
{
    struct Case
    {
        const char* name;
        std::vector<InterfaceEntry> entries;
        std::optional<QString> physicalFirst; // with the physical-name preference
        std::optional<QString> listOrder; // without it
    };
    const Case cases[] = {
        {"no interfaces", {}, std::nullopt, std::nullopt},
        {"loopback only", {entry("lo", "127.0.0.1", running | IFF_LOOPBACK)}, std::nullopt, std::nullopt},
        {"en1 over a fifth Ethernet port", {entry("en4", "10.0.0.4"), entry("en1", "10.0.0.1")}, "10.0.0.1",
            "10.0.0.1"},
        {"en0, then en1, en2 and rurire0",
            {entry("rurire0", "10.0.0.9"), entry("en2", "10.0.0.2"), entry("en1", "10.0.0.1"),
                entry("en0", "10.0.0.0")},
            "10.0.0.0", "10.0.0.0"},
        {"rurire0 over eth0", {entry("eth0", "10.0.0.5"), entry("rurire0", "10.0.0.9")}, "10.0.0.9",
            "10.0.0.9"},
        {"up but not running skipped", {entry("en0", "10.0.0.9", IFF_UP), entry("eth1", "10.0.0.2")},
            "10.0.0.2", "10.0.0.2"},
        {"running but not up skipped", {entry("en0", "10.0.0.9", IFF_RUNNING), entry("eth1", "10.0.0.2")},
            "10.0.0.2", "10.0.0.2"},
        {"127 address on another interface skipped", {entry("en0", "127.0.1.1"), entry("eth1", "10.0.0.2")},
            "10.0.0.2", "10.0.0.2"},
        {"no readable IPv4 address skipped",
            {InterfaceEntry{"en0", running, std::nullopt}, entry("eth1", "10.0.0.2")}, "10.0.0.2",
            "10.0.0.2"},
        {"name not UTF-8 skipped", {entry("en0\xff", "10.0.0.9"), entry("eth1", "10.0.0.2")}, "10.0.0.2",
            "10.0.0.2"},
        {"docker bridge loses to eth0", {entry("docker0", "172.17.0.1"), entry("eth0", "192.168.1.20")},
            "192.168.1.20", "172.17.0.1"},
        {"virtual bridge loses to enp3s0",
            {entry("virbr0", "192.168.122.1"), entry("enp3s0", "192.168.1.21")}, "192.168.1.21",
            "192.168.122.1"},
        {"first physical name in list order",
            {entry("br-1a2b", "172.18.0.1"), entry("wlp2s0", "192.168.1.30"), entry("eth0", "192.168.1.20")},
            "192.168.1.30", "172.18.0.1"},
        {"an unknown name beats a virtual one",
            {entry("veth12", "172.17.0.5"), entry("bond0", "192.168.1.40")}, "192.168.1.40", "172.17.0.5"},
        {"only virtual: the first", {entry("tun0", "10.8.0.2"), entry("wg0", "10.9.0.2")}, "10.8.0.2",
            "10.8.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalIPAddress::choose(c.entries, true), c.physicalFirst);
        EXPECT_EQ(LocalIPAddress::choose(c.entries, false), c.listOrder);
    }
}

TEST(LocalIPAddressCurrent, GivesADottedAddressThatIsNotLoopback)
{
    const std::optional<QString> address = LocalIPAddress::current();
    // The answer depends on the machine, so having no address skips the test instead of failing
    // it.
    if (!address)
        GTEST_SKIP() << "this machine has no running IPv4 interface besides loopback";
    // Tests the shape only: one to three digits in each part, with no check that a part is at most
    // 255.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$")).match(*address).hasMatch())
        << address->toStdString();
    EXPECT_FALSE(address->startsWith(QLatin1String("127.")));
}

} // namespace
