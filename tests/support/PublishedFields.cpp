#include "support/PublishedFields.h"

// Each field once: its name and its getter share the member's name.
#define RURIRE_PUBLISHED_FIELDS(X)                                                                           \
    X(localIPAddress)                                                                                        \
    X(httpServerStatus)                                                                                      \
    X(selectedDAWMode)                                                                                       \
    X(proToolsStatus)                                                                                        \
    X(midiStatus)                                                                                            \
    X(currentSessionName)                                                                                    \
    X(currentSessionPath)                                                                                    \
    X(playbackStatus)                                                                                        \
    X(lastCommand)                                                                                           \
    X(lastMemoryLocation)                                                                                    \
    X(lastMIDISongTitle)                                                                                     \
    X(lastMIDINote)                                                                                          \
    X(lastMIDIChannel)                                                                                       \
    X(lastMIDIVelocity)                                                                                      \
    X(lastError)                                                                                             \
    X(isArmed)                                                                                               \
    X(memoryLocationInput)                                                                                   \
    X(pairingSession)                                                                                        \
    X(pairingExpiresAtText)                                                                                  \
    X(pairingPayloadJSON)                                                                                    \
    X(pairedDevices)                                                                                         \
    X(cachedSongLibrary)                                                                                     \
    X(globalMidiCommands)                                                                                    \
    X(globalMidiCommandStatus)                                                                               \
    X(outputSettings)                                                                                        \
    X(lastTriggerStatus)

PublishedFields PublishedFields::of(const RurireState& state)
{
    PublishedFields fields;
#define RURIRE_COPY_FIELD(name) fields.name = state.name();
    RURIRE_PUBLISHED_FIELDS(RURIRE_COPY_FIELD)
#undef RURIRE_COPY_FIELD
    return fields;
}

QStringList PublishedFields::changed(const PublishedFields& before, const PublishedFields& after)
{
    QStringList names;
#define RURIRE_COMPARE_FIELD(name)                                                                           \
    if (!(before.name == after.name))                                                                        \
        names << QStringLiteral(#name);
    RURIRE_PUBLISHED_FIELDS(RURIRE_COMPARE_FIELD)
#undef RURIRE_COMPARE_FIELD
    return names;
}

QStringList PublishedFields::names(RurireState::Fields fields)
{
    QStringList names;
#define RURIRE_NAME_FIELD(name)                                                                              \
    if (fields.testFlag(RurireState::Field::name))                                                           \
        names << QStringLiteral(#name);
    RURIRE_PUBLISHED_FIELDS(RURIRE_NAME_FIELD)
#undef RURIRE_NAME_FIELD
    return names;
}
