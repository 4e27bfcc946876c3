/*
 * Expands the coordinator's field list twice, once to copy fields through their getters and once
 * to compare two copies, so a field added to the list is covered by both.
 */
#include "support/PublishedFields.h"

PublishedFields PublishedFields::of(const RurireState& state)
{
    PublishedFields fields;
#define RURIRE_COPY_FIELD(type, name, first) fields.name = state.name();
    RURIRE_PUBLISHED_FIELDS(RURIRE_COPY_FIELD)
#undef RURIRE_COPY_FIELD
    return fields;
}

QStringList PublishedFields::changed(const PublishedFields& before, const PublishedFields& after)
{
    QStringList names;
// The # operator turns the field's name into the text reported.
#define RURIRE_COMPARE_FIELD(type, name, first)                                                              \
    if (!(before.name == after.name))                                                                        \
        names << QStringLiteral(#name);
    RURIRE_PUBLISHED_FIELDS(RURIRE_COMPARE_FIELD)
#undef RURIRE_COMPARE_FIELD
    return names;
}
