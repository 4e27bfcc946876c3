#include "Coordinator/ProToolsJobTicket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Clock = ProToolsJobTicket::Clock;
using namespace std::chrono_literals;

struct TicketCase
{
    std::string name;
    std::vector<Clock::duration> startsWithin; // one waiting request each, its time counted from now
    std::vector<bool> gone; // whose phone has gone
    std::vector<bool> letGo; // whose time ran out on the main thread before the job's turn came
    bool starts;
};

TEST(ProToolsJobTicket, StartsOnlyWhileSomeRequestStillWaitsForIt)
{
    const std::vector<TicketCase> cases = {
        {"one request in time", {1s}, {false}, {false}, true},
        {"one request whose time has passed", {-1ms}, {false}, {false}, false},
        {"one request whose phone has gone", {1s}, {true}, {false}, false},
        {"one request let go", {1s}, {false}, {true}, false},
        {"a late request beside one in time", {-1ms, 1s}, {false, false}, {false, false}, true},
        {"a gone phone beside one still waiting", {1s, 1s}, {true, false}, {false, false}, true},
        {"every phone gone", {1s, 1s}, {true, true}, {false, false}, false},
        {"one let go, one waiting", {1s, 1s}, {false, false}, {true, false}, true},
        {"both let go", {1s, 1s}, {false, false}, {true, true}, false},
    };
    for (const TicketCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProToolsJobTicket ticket;
        const Clock::time_point now = Clock::now();
        std::vector<RurireRequestWatch> watches;
        for (std::size_t i = 0; i < c.startsWithin.size(); ++i) {
            watches.emplace_back(now);
            EXPECT_TRUE(ticket.addRequest(watches.back(), now + c.startsWithin[i]));
            if (c.gone[i])
                watches.back().markPeerGone();
        }
        for (std::size_t i = 0; i < watches.size(); ++i) {
            if (c.letGo[i]) {
                EXPECT_TRUE(ticket.letGo(watches[i]));
            }
        }
        EXPECT_EQ(ticket.start(now), c.starts);
        EXPECT_EQ(ticket.hasStarted(), c.starts);
        EXPECT_FALSE(ticket.start(now)) << "a job starts once";
        EXPECT_EQ(ticket.addRequest(RurireRequestWatch(), now + 1s), c.starts)
            << "a job that will never start takes no more requests";
    }
}

TEST(ProToolsJobTicket, ARequestWaitsForAJobThatHasStarted)
{
    ProToolsJobTicket ticket;
    const RurireRequestWatch watch;
    EXPECT_TRUE(ticket.addRequest(watch, Clock::now() + 1s));
    ASSERT_TRUE(ticket.start(Clock::now()));
    EXPECT_FALSE(ticket.letGo(watch));
}

} // namespace
