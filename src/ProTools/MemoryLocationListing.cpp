/*
 * Collects the pages of a memory-location listing, judging each page before taking it in. A page
 * passes the size bound, then must bring at least one number missing from the sorted
 * m_listedNumbers, and only then joins both lists. Locations keep the order of arrival, repeats
 * included, while the number list exists to spot a service that sends the same page again.
 */
#include "ProTools/MemoryLocationListing.h"

#include "ProTools/AvidProToolsClientError.h"
#include "ProTools/PtslText.h"

#include <algorithm>

AvidProToolsClientError MemoryLocationListing::endlessListing()
{
    return AvidProToolsClientError(ProToolsClientErrorCode::invalidSDKResponse,
        QStringLiteral("Pro Tools sent a memory-location list that does not end."));
}

bool MemoryLocationListing::add(PtslJson::GetMemoryLocationsResponse page)
{
    std::vector<PtslJson::SDKMemoryLocation>& received = page.memoryLocations;
    if (received.empty())
        return false;
    // Subtracting keeps the sum from overflowing, and the difference is never negative as this
    // check holds the list within the bound. With 99,990 listed, a page of 10 passes and one of 11
    // throws.
    if (qsizetype(received.size()) > maxLocations - qsizetype(m_locations.size()))
        throw endlessListing();

    // The check above keeps the page within maxLocations, as std::clamp needs its low bound not
    // above its high one. A total of 0 with 50 received reserves 50.
    if (m_locations.empty()) {
        // Room for every location the service says there are, within the bound: no list grows by copying.
        const qsizetype expected
            = qsizetype(std::clamp<qint64>(page.total, qint64(received.size()), maxLocations));
        m_locations.reserve(std::size_t(expected));
        m_listedNumbers.reserve(std::size_t(expected));
    }

    std::vector<qint64> numbers;
    numbers.reserve(received.size());
    for (const PtslJson::SDKMemoryLocation& location : received)
        numbers.push_back(location.number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const bool bringsNew = std::any_of(numbers.begin(), numbers.end(), [this](qint64 number) {
        return !std::binary_search(m_listedNumbers.begin(), m_listedNumbers.end(), number);
    });
    if (!bringsNew)
        throw endlessListing();
    // The insert returns the first new element, which is where the two sorted runs meet for the
    // merge. The order must hold for the next page's binary search.
    const auto middle = m_listedNumbers.insert(m_listedNumbers.end(), numbers.begin(), numbers.end());
    std::inplace_merge(m_listedNumbers.begin(), middle, m_listedNumbers.end());
    m_listedNumbers.erase(std::unique(m_listedNumbers.begin(), m_listedNumbers.end()), m_listedNumbers.end());

    // Counts repeats too, since the offset is a position in the service's list and not a number of
    // distinct locations.
    m_nextOffset += qint64(received.size());
    for (PtslJson::SDKMemoryLocation& location : received) {
        if (location.name)
            location.name = PtslText::bounded(*location.name);
        m_locations.push_back(std::move(location));
    }
    // With a total of 250 and pages of 100, the offsets 100 and 200 ask for more and 250 ends the
    // listing.
    return m_nextOffset < page.total;
}
