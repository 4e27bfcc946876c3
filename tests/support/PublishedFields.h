#pragma once

// A copy of every published field of the coordinator, taken on the main thread, so that a test can say
// which fields an operation changed and whether the views were told.

#include "Coordinator/RurireState.h"

#include <QStringList>

struct PublishedFields
{
#define RURIRE_COPIED_FIELD(type, name, first) type name{first};
    RURIRE_PUBLISHED_FIELDS(RURIRE_COPIED_FIELD)
#undef RURIRE_COPIED_FIELD

    static PublishedFields of(const RurireState& state);
    // The names of the fields that differ, in declaration order.
    static QStringList changed(const PublishedFields& before, const PublishedFields& after);
    bool operator==(const PublishedFields&) const = default;
};
