#pragma once

// The memory-location listing as its pages arrive, and the bounds that end a listing the service would never
// finish: a page that brings no location not already listed, or more locations than any session holds.
// Used by the scripting client on the Pro Tools thread.

#include "ProTools/PtslJson.h"

#include <vector>

class AvidProToolsClientError;

class MemoryLocationListing
{
public:
    static constexpr qsizetype maxLocations = 100'000;

    // Where the next page starts: the number of locations received so far.
    qint64 nextOffset() const { return m_nextOffset; }

    // Adds one page, its names cut as every name from Pro Tools is; true when the page's pagination says
    // that more locations remain, so that the next page is to be asked for. An empty page ends the listing.
    // Throws an AvidProToolsClientError when the page brings no number not already listed, or when the
    // locations would pass maxLocations: such a service would keep the listing going for good.
    bool add(PtslJson::GetMemoryLocationsResponse page);

    // Every location received, in the service's order.
    std::vector<PtslJson::SDKMemoryLocation> takeLocations() { return std::move(m_locations); }

    // The failure of a listing that does not end.
    static AvidProToolsClientError endlessListing();

private:
    std::vector<PtslJson::SDKMemoryLocation> m_locations;
    std::vector<qint64> m_listedNumbers; // sorted, without repeats
    qint64 m_nextOffset = 0;
};
