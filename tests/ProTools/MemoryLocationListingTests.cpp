// The listing's pages and the bounds that end a listing the service would never finish.

#include "ProTools/AvidProToolsClientError.h"
#include "ProTools/MemoryLocationListing.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using Page = PtslJson::GetMemoryLocationsResponse;

// Locations numbered first to last, each named by its number, in a page that claims `total` in all.
Page page(qint64 first, qint64 last, qint64 total)
{
    Page result;
    // With `last` below `first` the loop never runs, so page(1, 0, 9) is an empty page that still
    // claims nine locations.
    for (qint64 number = first; number <= last; ++number)
        result.memoryLocations.push_back({number, QString::number(number)});
    result.total = total;
    return result;
}

std::vector<qint64> numbersOf(const std::vector<PtslJson::SDKMemoryLocation>& locations)
{
    std::vector<qint64> numbers;
    for (const PtslJson::SDKMemoryLocation& location : locations)
        numbers.push_back(location.number);
    return numbers;
}

// How the listing takes `pages` in turn: the offsets it asks for, and whether it ended or failed.
struct Outcome
{
    std::vector<qint64> offsets;
    bool endless = false;
    std::vector<qint64> numbers; // when it ended
};

// One listing takes all the pages. The offset is read before each add, so the offset of the page
// that ends or fails the listing is recorded too. A false from add means the listing is complete,
// and only then are the locations taken; after a failure `numbers` stays empty.
Outcome take(const std::vector<Page>& pages)
{
    MemoryLocationListing listing;
    Outcome outcome;
    for (const Page& next : pages) {
        outcome.offsets.push_back(listing.nextOffset());
        try {
            if (!listing.add(next)) {
                outcome.numbers = numbersOf(listing.takeLocations());
                return outcome;
            }
        } catch (const AvidProToolsClientError& error) {
            EXPECT_EQ(error.kind(), ProToolsClientErrorCode::invalidSDKResponse);
            EXPECT_EQ(error.message(), "Pro Tools sent a memory-location list that does not end.");
            outcome.endless = true;
            return outcome;
        }
    }
    // Reached only when add wanted more after the last page, so each case has to supply the page
    // that ends its listing.
    ADD_FAILURE() << "the listing asked for more pages than the service had";
    return outcome;
}

TEST(MemoryLocationListing, EndsWithTheServicesCountOrAnEmptyPageAndFailsWhenNothingIsNew)
{
    // A total that the few locations of a case can never reach, so the count alone cannot end the
    // listing.
    const qint64 endless = std::numeric_limits<qint32>::max();
    struct Case
    {
        const char* name;
        std::vector<Page> pages;
        std::vector<qint64> offsets;
        bool endless;
        std::vector<qint64> numbers;
    };
    // The next offset is the number of locations held so far: pages of 2, 2 and 1 are asked for at
    // 0, 2 and 4. In the overlap case location 3 is kept twice, and the second page's total of 4
    // ends the listing although the first page claimed 9.
    const Case cases[] = {
        {"one page without pagination", {page(1, 3, 0)}, {0}, false, {1, 2, 3}},
        {"an empty listing", {page(1, 0, 0)}, {0}, false, {}},
        {"pages to the total", {page(1, 2, 5), page(3, 4, 5), page(5, 5, 5)}, {0, 2, 4}, false,
            {1, 2, 3, 4, 5}},
        {"an empty page before the total", {page(1, 2, 9), page(1, 0, 9)}, {0, 2}, false, {1, 2}},
        {"a page that overlaps but brings one more", {page(1, 3, 9), page(3, 4, 4)}, {0, 3}, false,
            {1, 2, 3, 3, 4}},
        {"the same page again", {page(1, 3, endless), page(1, 3, endless)}, {0, 3}, true, {}},
        {"a page of what came before, reordered", {page(1, 4, endless), page(2, 3, endless)}, {0, 4}, true,
            {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = take(c.pages);
        EXPECT_EQ(outcome.offsets, c.offsets);
        EXPECT_EQ(outcome.endless, c.endless);
        EXPECT_EQ(outcome.numbers, c.numbers);
    }
}

TEST(MemoryLocationListing, HoldsAtMostOneHundredThousandLocations)
{
    constexpr qint64 bound = MemoryLocationListing::maxLocations;
    // Pins the number itself, so changing the constant fails here instead of quietly moving the
    // test along with it.
    ASSERT_EQ(bound, 100'000);
    for (const qint64 extra : {qint64(0), qint64(1)}) {
        SCOPED_TRACE(extra);
        std::vector<Page> pages;
        // A hundred full pages, the last running from 99,001 to 100,000. The step of 1000 divides
        // the bound, so these pages never pass it by themselves.
        for (qint64 first = 1; first <= bound; first += 1000)
            pages.push_back(page(first, first + 999, bound + extra));
        // The location over the bound comes on a page of its own, so each page is small and only
        // the sum is too large.
        if (extra)
            pages.push_back(page(bound + 1, bound + extra, bound + extra));
        const Outcome outcome = take(pages);
        EXPECT_EQ(outcome.endless, extra > 0);
        EXPECT_EQ(outcome.numbers.size(), extra ? 0u : std::size_t(bound));
    }
    // One page alone may not pass the bound either.
    EXPECT_TRUE(take({page(1, bound + 1, 0)}).endless);
}

TEST(MemoryLocationListing, CutsEachNameAsItArrives)
{
    MemoryLocationListing listing;
    Page outsized;
    // The first name is over the limit, the second is missing, and the third is exactly 1000 long.
    outsized.memoryLocations = {{1, QString(5000, u'n')}, {2, std::nullopt}, {3, QString(1000, u's')}};
    EXPECT_FALSE(listing.add(outsized));
    const std::vector<PtslJson::SDKMemoryLocation> locations = listing.takeLocations();
    ASSERT_EQ(locations.size(), 3u);
    // The cut keeps 1000 characters and adds an ellipsis, so a shortened name is 1001 long. A name
    // of exactly 1000 gets no ellipsis, and a missing name stays missing instead of becoming
    // empty.
    EXPECT_TRUE(locations[0].name == QString(1000, u'n') + QChar(0x2026));
    EXPECT_EQ(locations[1].name, std::nullopt);
    EXPECT_TRUE(locations[2].name == QString(1000, u's'));
}

} // namespace
