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

// A job that has only read from Pro Tools lets its request go when the request's time runs out; one that has
// sent a change keeps it waiting for what came of it.
TEST(ProToolsJobTicket, ARequestWaitsOnlyForAJobThatHasSentAChange)
{
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "sent" : "only read");
        ProToolsJobTicket ticket;
        const RurireRequestWatch watch;
        EXPECT_TRUE(ticket.addRequest(watch, Clock::now() + 1s));
        ASSERT_TRUE(ticket.start(Clock::now()));
        const std::function<bool()> maySend = ticket.check().maySend;
        if (sent) {
            EXPECT_TRUE(maySend());
        }
        EXPECT_EQ(ticket.letGo(watch), !sent);
        EXPECT_EQ(ticket.hasSent(), sent);
        // Let go of, it takes no further step and sends nothing more.
        EXPECT_EQ(ticket.mayGoOn(Clock::now()), sent);
        EXPECT_EQ(maySend(), sent);
        EXPECT_EQ(ticket.wasHeldBack(), !sent);
    }
}

// Between its steps a started job asks again: it goes on while some request still wants it.
TEST(ProToolsJobTicket, AStartedJobGoesOnOnlyWhileARequestStillWantsIt)
{
    struct StepCase
    {
        std::string name;
        Clock::duration startsWithin; // from the step
        bool gone;
        bool goesOn;
    };
    const std::vector<StepCase> cases = {
        {"in time", 1s, false, true},
        {"its time has passed", -1ms, false, false},
        {"its phone has gone", 1s, true, false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProToolsJobTicket ticket;
        const Clock::time_point now = Clock::now();
        const RurireRequestWatch watch(now);
        EXPECT_TRUE(ticket.addRequest(watch, now + 2s + c.startsWithin));
        ASSERT_TRUE(ticket.start(now));
        if (c.gone)
            watch.markPeerGone();
        EXPECT_EQ(ticket.mayGoOn(now + 2s), c.goesOn);
        EXPECT_EQ(ticket.wasHeldBack(), !c.goesOn);
        EXPECT_EQ(ticket.hasSent(), false);
    }
}

} // namespace
