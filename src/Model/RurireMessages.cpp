#include "Model/RurireMessages.h"

#include "Model/TextRules.h"

using rurire::json::Codec;
using rurire::json::CompactJson;
using rurire::json::CompactObjectWriter;
using rurire::json::ObjectReader;

RurireMessageType Codec<RurireMessageType>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("type")};
}

RurirePairRequest Codec<RurirePairRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("pairingCode"), r.optional<QString>("pairingDeviceId"),
        r.optional<QString>("deviceId"), r.optional<QString>("clientDeviceId"),
        r.optional<QString>("deviceName"), r.optional<QString>("displayName"), r.optional<QString>("name"),
        r.optional<QString>("userAssignedDeviceName")};
}

std::optional<QString> RurirePairRequest::preferredDeviceName() const
{
    for (const std::optional<QString>* candidate :
        {&userAssignedDeviceName, &deviceName, &displayName, &name}) {
        if (std::optional<QString> chosen = rurire::trimmedOrNone(*candidate))
            return chosen;
    }
    return std::nullopt;
}

RurireMIDITrigger Codec<RurireMIDITrigger>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<bool>("enabled"), r.optional<qint64>("note"), r.optional<QString>("noteName"),
        r.optional<qint64>("channel"), r.optional<qint64>("velocity"), r.optional<qint64>("durationMs"),
        r.optional<qint64>("duration")};
}

RurireSongSegue Codec<RurireSongSegue>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<bool>("enabled"), r.optional<QString>("title"), r.optional<RurireMIDITrigger>("midi"),
        r.optional<qint64>("durationSec"), r.optional<QString>("afterDurationGlobalCommand")};
}

RurireLibraryCue Codec<RurireLibraryCue>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("cueId"), r.optional<QString>("cueType"), r.optional<QString>("title"),
        r.optional<RurireMIDITrigger>("midi"), r.optional<qint64>("durationSec"),
        r.optional<QString>("afterDurationGlobalCommand")};
}

RurireSongLibrarySong Codec<RurireSongLibrarySong>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("songId"), r.optional<QString>("title"), r.optional<QString>("artist"),
        r.optional<qint64>("memoryLocation"), r.optional<RurireMIDITrigger>("midi"),
        r.optional<RurireSongSegue>("segue"), r.optional<QDateTime>("updatedAt")};
}

RurireSetlistSong Codec<RurireSetlistSong>::read(const QJsonValue& value)
{
    return {Codec<RurireSongLibrarySong>::read(value), ObjectReader(value).optional<qint64>("position")};
}

RurireCueRequest Codec<RurireCueRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("type"), r.optional<qint64>("memoryLocation"), r.optional<QString>("songId"),
        r.optional<QString>("songTitle"), r.optional<RurireMIDITrigger>("midi")};
}

RurireSongTriggerRequest Codec<RurireSongTriggerRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("type"), r.optional<QString>("setlistId"), r.optional<QString>("songId"),
        r.optional<QString>("songTitle"), r.optional<qint64>("memoryLocation"),
        r.optional<RurireMIDITrigger>("midi")};
}

RurireTransportTriggerRequest Codec<RurireTransportTriggerRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("type"), r.optional<QString>("action")};
}

RurireMIDINoteTriggerRequest Codec<RurireMIDINoteTriggerRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("type"), r.optional<qint64>("note"), r.optional<QString>("noteName"),
        r.optional<qint64>("channel"), r.optional<qint64>("velocity"), r.optional<qint64>("durationMs"),
        r.optional<QString>("label")};
}

RurireSetlistSyncRequest Codec<RurireSetlistSyncRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("type"), r.optional<QString>("setlistId"), r.optional<QString>("setlistName"),
        r.optional<QString>("bandName"), r.optional<std::vector<RurireSetlistSong>>("songs")};
}

RurireSongLibrarySyncRequest Codec<RurireSongLibrarySyncRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {r.optional<QString>("type"), r.optional<QString>("libraryId"), r.optional<QString>("bandId"),
        r.optional<QString>("bandName"), r.optional<std::vector<RurireLibraryCue>>("cues"),
        r.optional<std::vector<RurireSongLibrarySong>>("songs")};
}

// Every writer below sets its members in key order, as CompactObjectWriter requires.

CompactJson Codec<RurireHealthResponse>::write(const RurireHealthResponse& value)
{
    return CompactObjectWriter()
        .set("armed", value.armed)
        .set("currentSession", value.currentSession)
        .set("currentSessionPath", value.currentSessionPath)
        .set("dawMode", value.dawMode.rawValue())
        .set("httpPort", value.httpPort)
        .set("lastCommand", value.lastCommand)
        .set("lastError", value.lastError)
        .set("lastMemoryLocation", value.lastMemoryLocation)
        .set("localIPAddress", value.localIPAddress)
        .set("midiStatus", value.midiStatus)
        .set("ok", value.ok)
        .set("pairingEnabled", value.pairingEnabled)
        .set("playbackStatus", value.playbackStatus)
        .set("proToolsStatus", value.proToolsStatus)
        .set("requiresPairing", value.requiresPairing)
        .set("rurireName", value.rurireName)
        .set("version", value.version);
}

CompactJson Codec<RurireArmResponse>::write(const RurireArmResponse& value)
{
    return CompactObjectWriter()
        .set("armed", value.armed)
        .set("message", value.message)
        .set("ok", value.ok)
        .set("playbackStatus", value.playbackStatus)
        .set("proToolsStatus", value.proToolsStatus);
}

CompactJson Codec<RurireMemoryLocationsResponse>::write(const RurireMemoryLocationsResponse& value)
{
    return CompactObjectWriter()
        .set("memoryLocations", value.memoryLocations)
        .set("message", value.message)
        .set("ok", value.ok)
        .set("playbackStatus", value.playbackStatus)
        .set("proToolsStatus", value.proToolsStatus);
}

CompactJson Codec<RurireCommandResponse>::write(const RurireCommandResponse& value)
{
    return CompactObjectWriter()
        .set("memoryLocation", value.memoryLocation)
        .set("message", value.message)
        .set("ok", value.ok)
        .set("playbackStatus", value.playbackStatus)
        .set("proToolsStatus", value.proToolsStatus)
        .set("songTitle", value.songTitle);
}

CompactJson Codec<RurireErrorResponse>::write(const RurireErrorResponse& value)
{
    return CompactObjectWriter()
        .set("error", value.error)
        .set("memoryLocation", value.memoryLocation)
        .set("message", value.message)
        .set("ok", value.ok)
        .set("playbackStatus", value.playbackStatus)
        .set("proToolsStatus", value.proToolsStatus)
        .set("songTitle", value.songTitle);
}

CompactJson Codec<RurirePairResponse>::write(const RurirePairResponse& value)
{
    return CompactObjectWriter()
        .set("ok", value.ok)
        .set("rurireName", value.rurireName)
        .set("rurireUrl", value.rurireUrl)
        .set("token", value.token);
}
