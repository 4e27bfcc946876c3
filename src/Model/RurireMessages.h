#pragma once

// The JSON bodies of the remote-control API.
//
// Request bodies are only read, with rurire::json::decodeBytes<T>(body): every member is optional (missing
// and null both give no value), members with other names are ignored, and one member of the wrong type at
// any depth, or a body that is not a JSON object, gives no record at all. Defaults, trimming and range
// checks belong to the operations that read the records.
//
// Response bodies are only written, with rurire::json::encode(response), straight to the compact text the
// server sends (see CompactObjectWriter): optional members without a value are left out, never written as
// null.

#include "Model/RurireModels.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#define RURIRE_DECLARE_JSON_READER(Type)                                                                     \
    template <> struct rurire::json::Codec<Type>                                                             \
    {                                                                                                        \
        static Type read(const QJsonValue& value);                                                           \
    };

#define RURIRE_DECLARE_JSON_WRITER(Type)                                                                     \
    template <> struct rurire::json::Codec<Type>                                                             \
    {                                                                                                        \
        static rurire::json::CompactJson write(const Type& value);                                           \
    };

// ---- Requests -------------------------------------------------------------------------------------------

// The first look at a body posted to "/api/message".
struct RurireMessageType
{
    std::optional<QString> type;

    bool operator==(const RurireMessageType&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireMessageType)

// A pairing request; it carries no message type.
struct RurirePairRequest
{
    std::optional<QString> pairingCode;
    std::optional<QString> pairingDeviceId;
    std::optional<QString> deviceId;
    std::optional<QString> clientDeviceId;
    std::optional<QString> deviceName;
    std::optional<QString> displayName;
    std::optional<QString> name;
    std::optional<QString> userAssignedDeviceName;

    // The first of userAssignedDeviceName, deviceName, displayName and name that is not blank, trimmed.
    std::optional<QString> preferredDeviceName() const;
    bool operator==(const RurirePairRequest&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurirePairRequest)

// A MIDI trigger as the phone sends it. `duration` is a second name for the length, meant only when
// `durationMs` is missing.
struct RurireMIDITrigger
{
    std::optional<bool> enabled;
    std::optional<qint64> note;
    std::optional<QString> noteName;
    std::optional<qint64> channel;
    std::optional<qint64> velocity;
    std::optional<qint64> durationMs;
    std::optional<qint64> duration;

    bool operator==(const RurireMIDITrigger&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireMIDITrigger)

struct RurireSongSegue
{
    std::optional<bool> enabled;
    std::optional<QString> title;
    std::optional<RurireMIDITrigger> midi;
    std::optional<qint64> durationSec;
    // Free text, mapped by rurire::normalizedGlobalCommandAction.
    std::optional<QString> afterDurationGlobalCommand;

    bool operator==(const RurireSongSegue&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireSongSegue)

struct RurireLibraryCue
{
    std::optional<QString> cueId;
    std::optional<QString> cueType;
    std::optional<QString> title;
    std::optional<RurireMIDITrigger> midi;
    std::optional<qint64> durationSec;
    std::optional<QString> afterDurationGlobalCommand; // free text

    bool operator==(const RurireLibraryCue&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireLibraryCue)

// One song of a library sync.
struct RurireSongLibrarySong
{
    std::optional<QString> songId;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<qint64> memoryLocation;
    std::optional<RurireMIDITrigger> midi;
    std::optional<RurireSongSegue> segue;
    std::optional<QDateTime> updatedAt; // ISO-8601 with whole seconds, "Z" or a numeric offset

    bool operator==(const RurireSongLibrarySong&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireSongLibrarySong)

// One song of a set-list sync: a library song plus its place in the set list.
struct RurireSetlistSong : RurireSongLibrarySong
{
    std::optional<qint64> position;

    bool operator==(const RurireSetlistSong&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireSetlistSong)

// Every body below also carries `type`, its message type on "/api/message". It is decoded (so it must be
// text when present) but only RurireMessageType is acted on.

struct RurireCueRequest
{
    std::optional<QString> type;
    std::optional<qint64> memoryLocation;
    std::optional<QString> songId;
    std::optional<QString> songTitle;
    std::optional<RurireMIDITrigger> midi;

    bool operator==(const RurireCueRequest&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireCueRequest)

struct RurireSongTriggerRequest
{
    std::optional<QString> type;
    std::optional<QString> setlistId;
    std::optional<QString> songId;
    std::optional<QString> songTitle;
    std::optional<qint64> memoryLocation;
    std::optional<RurireMIDITrigger> midi;

    bool operator==(const RurireSongTriggerRequest&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireSongTriggerRequest)

struct RurireTransportTriggerRequest
{
    std::optional<QString> type;
    std::optional<QString> action; // free text, mapped by rurire::normalizedGlobalCommandAction

    bool operator==(const RurireTransportTriggerRequest&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireTransportTriggerRequest)

struct RurireMIDINoteTriggerRequest
{
    std::optional<QString> type;
    std::optional<qint64> note;
    std::optional<QString> noteName;
    std::optional<qint64> channel;
    std::optional<qint64> velocity;
    std::optional<qint64> durationMs;
    std::optional<QString> label;

    bool operator==(const RurireMIDINoteTriggerRequest&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireMIDINoteTriggerRequest)

struct RurireSetlistSyncRequest
{
    std::optional<QString> type;
    std::optional<QString> setlistId;
    std::optional<QString> setlistName;
    std::optional<QString> bandName;
    std::optional<std::vector<RurireSetlistSong>> songs;

    bool operator==(const RurireSetlistSyncRequest&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireSetlistSyncRequest)

struct RurireSongLibrarySyncRequest
{
    std::optional<QString> type;
    std::optional<QString> libraryId;
    std::optional<QString> bandId;
    std::optional<QString> bandName;
    std::optional<std::vector<RurireLibraryCue>> cues;
    std::optional<std::vector<RurireSongLibrarySong>> songs;

    bool operator==(const RurireSongLibrarySyncRequest&) const = default;
};
RURIRE_DECLARE_JSON_READER(RurireSongLibrarySyncRequest)

namespace rurire {

// Reads a library sync as its Codec does, but hands each song to `takeSong` as it is read instead of keeping
// it: the result's `songs` is an empty list when the body had one, absent when it had none.
RurireSongLibrarySyncRequest readSongLibrarySync(
    const QJsonValue& value, const std::function<void(RurireSongLibrarySong&&)>& takeSong);

} // namespace rurire

// ---- Responses ------------------------------------------------------------------------------------------

struct RurireHealthResponse
{
    bool ok = true;
    QString rurireName;
    QString version;
    bool armed = false;
    DAWMode dawMode = DAWMode::proTools;
    QString localIPAddress;
    quint16 httpPort = 0;
    QString proToolsStatus;
    QString midiStatus;
    QString currentSession;
    std::optional<QString> currentSessionPath;
    std::optional<QString> playbackStatus;
    std::optional<QString> lastCommand;
    std::optional<qint64> lastMemoryLocation;
    std::optional<QString> lastError;
    bool requiresPairing = true;
    bool pairingEnabled = false;
};
RURIRE_DECLARE_JSON_WRITER(RurireHealthResponse)

struct RurireArmResponse
{
    bool ok = true;
    bool armed = false;
    QString message;
    std::optional<QString> proToolsStatus;
    std::optional<QString> playbackStatus;
};
RURIRE_DECLARE_JSON_WRITER(RurireArmResponse)

struct RurireMemoryLocationsResponse
{
    bool ok = true;
    QString message;
    std::vector<MemoryLocation> memoryLocations; // written as [] when empty
    std::optional<QString> proToolsStatus;
    std::optional<QString> playbackStatus;
};
RURIRE_DECLARE_JSON_WRITER(RurireMemoryLocationsResponse)

// The success answer of the command routes.
struct RurireCommandResponse
{
    bool ok = true;
    QString message;
    std::optional<qint64> memoryLocation;
    std::optional<QString> songTitle;
    std::optional<QString> proToolsStatus;
    std::optional<QString> playbackStatus;
};
RURIRE_DECLARE_JSON_WRITER(RurireCommandResponse)

// The one failure answer of the API.
struct RurireErrorResponse
{
    bool ok = false;
    QString error; // upper snake case, such as "BAD_REQUEST"
    QString message;
    std::optional<qint64> memoryLocation;
    std::optional<QString> songTitle;
    std::optional<QString> proToolsStatus;
    std::optional<QString> playbackStatus;
};
RURIRE_DECLARE_JSON_WRITER(RurireErrorResponse)

struct RurirePairResponse
{
    bool ok = true;
    QString token;
    QString rurireName;
    QString rurireUrl;
};
RURIRE_DECLARE_JSON_WRITER(RurirePairResponse)
