/*
 * Tests the rules by which a connection is admitted, refused or given the place of another,
 * without opening a socket. Each table case is a script of steps built by small helper functions;
 * a loop replays it against a fresh RurireServerAdmission and compares the decision on every
 * arrival with the text the step expects. Time is passed in as a value, so rules that depend on
 * silence are tested without waiting. The order of steps matters, since each decision rests on the
 * connections and known addresses left by the steps before it.
 */
#include "Networking/RurireServerAdmission.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ConnectionId = RurireServerAdmission::ConnectionId;

RurirePeerAddress address(const char* text)
{
    RurirePeerAddress bytes{};
    in_addr v4{};
    if (inet_pton(AF_INET, text, &v4) == 1) {
        bytes[10] = bytes[11] = 0xff;
        // inet_pton has already left the four bytes in network order, so they are copied without
        // swapping.
        std::memcpy(bytes.data() + 12, &v4, 4);
    } else if (inet_pton(AF_INET6, text, bytes.data()) != 1) {
        ADD_FAILURE() << "not an address: " << text;
    }
    return bytes;
}

// One event on the admission's books, `atMs` after the case began. For an arrival, `outcome` is what it must
// answer: "admitted", "refused" or "admitted in place of <id>".
struct Step
{
    // The kind decides which fields count: arrive uses them all, body the id and time, whole and
    // depart the id alone, known the address alone.
    enum Kind { arrive, body, whole, depart, known } kind;
    ConnectionId id = 0;
    const char* address = nullptr;
    const char* outcome = nullptr;
    // Counted from the start of the case, not from the previous step, so a script's timed steps
    // have to be written in rising order.
    int atMs = 0;
};

Step arrives(ConnectionId id, const char* from, const char* outcome = "admitted", int atMs = 0)
{
    return {Step::arrive, id, from, outcome, atMs};
}
// A byte of the connection's body arrives, its head being whole.
Step body(ConnectionId id, int atMs)
{
    return {Step::body, id, nullptr, nullptr, atMs};
}
// The connection's request has been read to its end; it goes on being served until it departs.
Step whole(ConnectionId id)
{
    return {Step::whole, id};
}
Step departs(ConnectionId id)
{
    return {Step::depart, id};
}
Step known(const char* address)
{
    return {Step::known, 0, address};
}

// `count` connections from `from`, each admitted, numbered from `first`.
std::vector<Step> held(ConnectionId first, const char* from, int count)
{
    std::vector<Step> steps;
    for (int index = 0; index < count; ++index)
        steps.push_back(arrives(first + ConnectionId(index), from));
    return steps;
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> steps;
    for (const auto& part : parts)
        steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

std::string outcomeText(const RurireServerAdmission::Decision& decision)
{
    // A refusal is settled first; the evicted id is optional and is read only when there is one.
    if (!decision.admitted)
        return "refused";
    if (decision.evicted)
        return "admitted in place of " + std::to_string(*decision.evicted);
    return "admitted";
}

// Limits not set here keep their defaults, as do all of them in the cases that give {} for the
// real caps.
RurireServerLimits caps(int served, int perHost, int strangers)
{
    RurireServerLimits limits;
    limits.maxConnections = served;
    limits.maxConnectionsPerHost = perHost;
    limits.maxStrangerConnections = strangers;
    return limits;
}

struct Case
{
    const char* name;
    RurireServerLimits limits;
    std::vector<Step> steps;
};

TEST(RurireServerAdmission, ArrivalsAndDeparturesAreAdmittedRefusedOrTakeAStrangersPlace)
{
    // Small caps: 6 served, 3 per host, 4 for strangers (so 2 kept for known addresses).
    const RurireServerLimits small = caps(6, 3, 4);
    // In the case of the 500 ms rule, at 400 ms bodies 1, 2 and 4 have been silent for 400, 300
    // and 150 ms, so none qualifies and the oldest, 1, goes. At 700 ms body 2 has been silent for
    // 600 ms and goes. At 1300 ms body 7, silent for 540 ms, goes before the older 5, which
    // brought a byte at 1100. The next arrival at 1300 finds no body silent long enough, so the
    // oldest, 5, goes.
    const Case cases[] = {
        {"strangers' slots full: the oldest of the host holding the most gives way, ties to the oldest",
            small,
            {arrives(1, "10.0.0.1"), arrives(2, "10.0.0.1"), arrives(3, "10.0.0.2"), arrives(4, "10.0.0.3"),
                arrives(5, "10.0.0.4", "admitted in place of 1"),
                arrives(6, "10.0.0.5", "admitted in place of 2"),
                arrives(7, "10.0.0.5", "admitted in place of 3"),
                arrives(8, "10.0.0.6", "admitted in place of 6")}},
        {"a whole request never gives way and counts against neither its host's cap nor the strangers' share",
            caps(8, 3, 4),
            {arrives(1, "10.0.0.1"), arrives(2, "10.0.0.1"), arrives(3, "10.0.0.1"),
                arrives(4, "10.0.0.1", "refused"), whole(1), whole(2), arrives(5, "10.0.0.1"),
                arrives(6, "10.0.0.1"), arrives(7, "10.0.0.1", "refused"), arrives(8, "10.0.0.2"),
                arrives(9, "10.0.0.3", "admitted in place of 3")}},
        {"incomplete heads give way first; then the body silent longest, once silent for 500 ms; then, with "
         "only bodies on their way left, the oldest, however recently it brought a byte",
            caps(8, 8, 3),
            {arrives(1, "10.0.0.1"), arrives(2, "10.0.0.2"), arrives(3, "10.0.0.3"), body(1, 0), body(2, 100),
                arrives(4, "10.0.0.4", "admitted in place of 3", 200), body(4, 250),
                arrives(5, "10.0.0.5", "admitted in place of 1", 400), body(5, 400),
                arrives(6, "10.0.0.6", "admitted in place of 2", 700), body(6, 700),
                arrives(7, "10.0.0.7", "admitted in place of 4", 760), body(7, 760), body(5, 1100),
                body(6, 1150), arrives(8, "10.0.0.8", "admitted in place of 7", 1300), body(8, 1300),
                arrives(9, "10.0.0.9", "admitted in place of 5", 1300)}},
        {"a trickle holds nothing: strangers' bodies that each bring a byte every 200 ms give way in turn, "
         "oldest first; a known address's body never does",
            caps(8, 8, 3),
            {known("10.0.0.9"), arrives(1, "10.0.0.9"), body(1, 0), arrives(2, "10.0.0.1"), body(2, 0),
                arrives(3, "10.0.0.2"), body(3, 0), arrives(4, "10.0.0.3"), body(4, 0), body(1, 200),
                body(2, 200), body(3, 200), body(4, 200),
                arrives(5, "10.0.0.4", "admitted in place of 2", 300), body(5, 300),
                arrives(6, "10.0.0.5", "admitted in place of 3", 350), body(6, 350), body(1, 400),
                body(4, 400), body(5, 400), body(6, 400),
                arrives(7, "10.0.0.6", "admitted in place of 4", 450)}},
        {"link-local addresses give way by their /64, yet each keeps a cap of its own", caps(16, 2, 5),
            {arrives(1, "10.0.0.1"), arrives(2, "10.0.0.1"), arrives(3, "fe80::1"), arrives(4, "fe80::2"),
                arrives(5, "fe80::3"), arrives(6, "10.0.0.2", "admitted in place of 3"),
                arrives(7, "fe80::1", "admitted in place of 1"),
                arrives(8, "fe80::1", "admitted in place of 4"), arrives(9, "fe80::1", "refused")}},
        {"a host at its own cap is refused rather than taking another's place", small,
            {arrives(1, "10.0.0.1"), arrives(2, "10.0.0.1"), arrives(3, "10.0.0.1"),
                arrives(4, "10.0.0.1", "refused"), arrives(5, "10.0.0.2"), arrives(6, "10.0.0.1", "refused"),
                arrives(7, "10.0.0.3", "admitted in place of 1")}},
        {"known addresses use the kept slots and never give way; every slot served refuses anyone", small,
            {known("10.0.0.9"), arrives(1, "10.0.0.9"), arrives(2, "10.0.0.1"), arrives(3, "10.0.0.2"),
                arrives(4, "10.0.0.3"), arrives(5, "10.0.0.4"), arrives(6, "10.0.0.9"),
                arrives(7, "10.0.0.5", "refused"), arrives(8, "10.0.0.9", "refused"), departs(6),
                arrives(9, "10.0.0.5", "admitted in place of 2"), departs(9), arrives(10, "10.0.0.9")}},
        {"an address that shows a token later frees the strangers' slot its connections held", small,
            {arrives(1, "10.0.0.1"), arrives(2, "10.0.0.2"), arrives(3, "10.0.0.3"), arrives(4, "10.0.0.4"),
                known("10.0.0.1"), arrives(5, "10.0.0.5"), arrives(6, "10.0.0.6", "admitted in place of 2")}},
        {"departures free their places; an unknown or second departure changes nothing", caps(2, 2, 2),
            {arrives(1, "10.0.0.1"), arrives(2, "10.0.0.1"), departs(2), departs(2), departs(99), whole(99),
                arrives(3, "10.0.0.2"), arrives(4, "10.0.0.2", "refused"), departs(1),
                arrives(5, "10.0.0.2")}},
        {"IPv6: one /64 is one host; each link-local address is a host of its own", caps(16, 2, 16),
            {arrives(1, "2001:db8::1"), arrives(2, "2001:db8::2:3"), arrives(3, "2001:db8::ffff", "refused"),
                arrives(4, "2001:db8:0:1::1"), arrives(5, "fe80::1"), arrives(6, "fe80::1"),
                arrives(7, "fe80::1", "refused"), arrives(8, "fe80::2"), arrives(9, "febf::1"),
                arrives(10, "febf::1"), arrives(11, "febf::2"), arrives(12, "fec0::1"),
                arrives(13, "fec0::1"), arrives(14, "fec0::2", "refused"), arrives(15, "::ffff:10.0.0.1"),
                arrives(16, "10.0.0.1"), arrives(17, "10.0.0.1", "refused")}},
        {"IPv6: only the exact address that showed a token is known, not its /64", caps(6, 6, 1),
            {known("2001:db8::1"), arrives(1, "2001:db8::2"), arrives(2, "2001:db8::1"),
                arrives(3, "2001:db8::3", "admitted in place of 1")}},
        // With the real caps: three hosts holding sixteen heads each, or eight holding six, keep out no
        // newcomer.
        {"the real caps, three hosts of sixteen", {},
            join({held(1, "10.0.0.1", 16), held(17, "10.0.0.2", 16), held(33, "10.0.0.3", 16),
                {arrives(49, "10.0.0.9", "admitted in place of 1"),
                    arrives(50, "10.0.0.9", "admitted in place of 17"),
                    arrives(51, "10.0.0.4", "admitted in place of 33")}})},
        {"the real caps, eight hosts of six", {},
            join({held(1, "10.0.0.1", 6), held(7, "10.0.0.2", 6), held(13, "10.0.0.3", 6),
                held(19, "10.0.0.4", 6), held(25, "10.0.0.5", 6), held(31, "10.0.0.6", 6),
                held(37, "10.0.0.7", 6), held(43, "10.0.0.8", 6),
                {arrives(49, "10.0.0.9", "admitted in place of 1")}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so ids can start from 1 again and no known address carries
        // over.
        RurireServerAdmission admission(c.limits);
        const RurireServerAdmission::Clock::time_point start = RurireServerAdmission::Clock::now();
        for (const Step& step : c.steps) {
            // Moments are computed, never waited for: a step at 1300 ms runs at once.
            const auto at = start + std::chrono::milliseconds(step.atMs);
            switch (step.kind) {
            case Step::arrive:
                // outcomeText gives a std::string, so this compares the text and not two pointers.
                // A mismatch does not end the case, so later steps may fail as a consequence; the
                // first failure is the one to read.
                EXPECT_EQ(outcomeText(admission.arrive(step.id, address(step.address), at)), step.outcome)
                    << "arrival " << step.id << " from " << step.address;
                break;
            case Step::body:
                admission.bodyArrived(step.id, at);
                break;
            case Step::whole:
                admission.requestBecameWhole(step.id);
                break;
            case Step::depart:
                admission.depart(step.id);
                break;
            case Step::known:
                admission.markKnown(address(step.address));
                break;
            }
        }
    }
}

// Unlike the per-host and strangers' counts, isFull counts whole requests too: with two slots, one
// connection still being read and one whole request fill the server until either departs.
TEST(RurireServerAdmission, IsFullExactlyWhileEverySlotIsServed)
{
    RurireServerAdmission admission(caps(2, 2, 2));
    const auto now = RurireServerAdmission::Clock::now();
    EXPECT_FALSE(admission.isFull());
    admission.arrive(1, address("10.0.0.1"), now);
    EXPECT_FALSE(admission.isFull());
    admission.arrive(2, address("10.0.0.2"), now);
    admission.requestBecameWhole(2); // still served: every slot counts it
    EXPECT_TRUE(admission.isFull());
    admission.depart(1);
    EXPECT_FALSE(admission.isFull());
}

} // namespace
