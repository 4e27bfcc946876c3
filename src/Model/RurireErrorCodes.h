#pragma once

// The error codes of the remote API: each one's text, the "error" of an error body, and the HTTP status it is
// answered with. Any thread; the table is constant.

#include "Model/EnumTable.h"

#include <QString>

#include <array>
#include <optional>

// X(enumerator, text, status), in declaration order. The status is the code's own where every route that
// answers the code answers it so; ofRoute where it is the status of the route that answers it (a failed leg
// of a song trigger is 409, a failed MIDI cue 400, a failed Pro Tools call 500).
#define RURIRE_ERROR_CODES(X)                                                                                \
    X(badRequest, "BAD_REQUEST", 400)                                                                        \
    X(notFound, "NOT_FOUND", 404)                                                                            \
    X(unauthorized, "UNAUTHORIZED", 401)                                                                     \
    X(internalError, "INTERNAL_ERROR", 500)                                                                  \
    X(invalidPairingCode, "INVALID_PAIRING_CODE", 401)                                                       \
    X(unknownMessageType, "UNKNOWN_MESSAGE_TYPE", 404)                                                       \
    X(rurireNotArmed, "RURIRE_NOT_ARMED", 409)                                                               \
    X(missingSongs, "MISSING_SONGS", ofRoute)                                                                \
    X(setlistSyncFailed, "SETLIST_SYNC_FAILED", ofRoute)                                                     \
    X(missingLibraryItems, "MISSING_LIBRARY_ITEMS", ofRoute)                                                 \
    X(songLibrarySyncFailed, "SONG_LIBRARY_SYNC_FAILED", ofRoute)                                            \
    X(missingSongId, "MISSING_SONG_ID", ofRoute)                                                             \
    X(noOutputsEnabled, "NO_OUTPUTS_ENABLED", ofRoute)                                                       \
    X(noMemoryLocation, "NO_MEMORY_LOCATION", ofRoute)                                                       \
    X(songNotFound, "SONG_NOT_FOUND", 404)                                                                   \
    X(songTriggerFailed, "SONG_TRIGGER_FAILED", ofRoute)                                                     \
    X(unknownTransportAction, "UNKNOWN_TRANSPORT_ACTION", ofRoute)                                           \
    X(unsupportedProToolsTransportAction, "UNSUPPORTED_PROTOOLS_TRANSPORT_ACTION", ofRoute)                  \
    X(globalCommandDisabled, "GLOBAL_COMMAND_DISABLED", ofRoute)                                             \
    X(invalidGlobalMidiCommand, "INVALID_GLOBAL_MIDI_COMMAND", ofRoute)                                      \
    X(globalMidiSendFailed, "GLOBAL_MIDI_SEND_FAILED", ofRoute)                                              \
    X(transportTriggerFailed, "TRANSPORT_TRIGGER_FAILED", ofRoute)                                           \
    X(midiOutputDisabled, "MIDI_OUTPUT_DISABLED", ofRoute)                                                   \
    X(invalidMidiNote, "INVALID_MIDI_NOTE", ofRoute)                                                         \
    X(invalidMidiChannel, "INVALID_MIDI_CHANNEL", ofRoute)                                                   \
    X(invalidMidiVelocity, "INVALID_MIDI_VELOCITY", ofRoute)                                                 \
    X(invalidMidiDuration, "INVALID_MIDI_DURATION", ofRoute)                                                 \
    X(invalidMidiTrigger, "INVALID_MIDI_TRIGGER", ofRoute)                                                   \
    X(noMidiNote, "NO_MIDI_NOTE", 409)                                                                       \
    X(midiSendFailed, "MIDI_SEND_FAILED", ofRoute)                                                           \
    X(midiNoteTriggerFailed, "MIDI_NOTE_TRIGGER_FAILED", ofRoute)                                            \
    X(midiTriggerFailed, "MIDI_TRIGGER_FAILED", ofRoute)                                                     \
    X(proToolsNotRunning, "PRO_TOOLS_NOT_RUNNING", ofRoute)                                                  \
    X(sdkConnectionFailed, "SDK_CONNECTION_FAILED", ofRoute)                                                 \
    X(sdkRegistrationFailed, "SDK_REGISTRATION_FAILED", ofRoute)                                             \
    X(memoryLocationNotFound, "MEMORY_LOCATION_NOT_FOUND", ofRoute)                                          \
    X(commandFailed, "COMMAND_FAILED", ofRoute)                                                              \
    X(invalidSDKResponse, "INVALID_SDK_RESPONSE", ofRoute)

enum class RurireErrorCode { RURIRE_ERROR_CODES(RURIRE_ENUMERATOR) };

struct RurireErrorCodeRow
{
    RurireErrorCode value;
    const char* text;
    std::optional<int> status;
};

namespace rurire {

inline constexpr std::optional<int> ofRoute = std::nullopt;

inline constexpr auto errorCodeRows
    = RURIRE_ENUM_ROWS(RurireErrorCode, RurireErrorCodeRow, RURIRE_ERROR_CODES);
static_assert(isInDeclarationOrder(errorCodeRows));

inline QString rawValueOf(RurireErrorCode code)
{
    return QLatin1String(rowOf(errorCodeRows, code).text);
}

// The status of a reply carrying `code`: the code's own, else `routeStatus`, the status that the route
// answering it gives its failures.
inline int statusOf(RurireErrorCode code, int routeStatus)
{
    return rowOf(errorCodeRows, code).status.value_or(routeStatus);
}

} // namespace rurire

// A code with a status of its own, for a refusal that has no route status to fall back on (an unknown route,
// a refused token, a body that does not decode). Made only from a constant, so a code that takes its route's
// status is refused when compiled.
struct RurireRefusalCode
{
    consteval RurireRefusalCode(RurireErrorCode code)
        : code(code)
        , status(rurire::rowOf(rurire::errorCodeRows, code).status.value())
    {
    }

    RurireErrorCode code;
    int status;
};
