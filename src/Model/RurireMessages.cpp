/*
 * Turns the JSON of remote requests into structs, and response structs into compact JSON. The
 * readers ask for each member as optional and judge no values, so whoever handles a request
 * decides what it must contain. Larger requests are built from the smaller codecs: a MIDI trigger
 * sits inside segues, cues and songs, and a setlist song extends a library song. The song library
 * sync can also hand its songs over one at a time, and its codec is a thin layer on that form.
 */
#include "Model/RurireMessages.h"

#include "Model/TextRules.h"

using rurire::json::Codec;
using rurire::json::CompactJson;
using rurire::json::CompactObjectWriter;
using rurire::json::ObjectReader;

// Reads the type alone; whatever else the body holds is not looked at.
RurireMessageType Codec<RurireMessageType>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.type = r.optional<QString>("type")};
}

// The four name members are kept apart here, and preferredDeviceName chooses between them later.
RurirePairRequest Codec<RurirePairRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.pairingCode = r.optional<QString>("pairingCode"),
        .pairingDeviceId = r.optional<QString>("pairingDeviceId"),
        .deviceId = r.optional<QString>("deviceId"),
        .clientDeviceId = r.optional<QString>("clientDeviceId"),
        .deviceName = r.optional<QString>("deviceName"),
        .displayName = r.optional<QString>("displayName"),
        .name = r.optional<QString>("name"),
        .userAssignedDeviceName = r.optional<QString>("userAssignedDeviceName")};
}

std::optional<QString> RurirePairRequest::preferredDeviceName() const
{
    // The order is the precedence: the first name that trimmedOrNone gives a value for wins, so
    // deviceName counts only when userAssignedDeviceName yields nothing. The list holds pointers
    // because an initializer list of the optionals themselves would copy all four.
    for (const std::optional<QString>* candidate :
        {&userAssignedDeviceName, &deviceName, &displayName, &name}) {
        if (std::optional<QString> chosen = rurire::trimmedOrNone(*candidate))
            return chosen;
    }
    return std::nullopt;
}

// No MIDI range is applied in this method: note, channel and velocity are asked for as 64-bit
// integers. Both durationMs and duration are passed on, with no choice made between them.
RurireMIDITrigger Codec<RurireMIDITrigger>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.enabled = r.optional<bool>("enabled"),
        .note = r.optional<qint64>("note"),
        .noteName = r.optional<QString>("noteName"),
        .channel = r.optional<qint64>("channel"),
        .velocity = r.optional<qint64>("velocity"),
        .durationMs = r.optional<qint64>("durationMs"),
        .duration = r.optional<qint64>("duration")};
}

RurireSongSegue Codec<RurireSongSegue>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.enabled = r.optional<bool>("enabled"),
        .title = r.optional<QString>("title"),
        .midi = r.optional<RurireMIDITrigger>("midi"),
        .durationSec = r.optional<qint64>("durationSec"),
        .afterDurationGlobalCommand = r.optional<QString>("afterDurationGlobalCommand")};
}

// Has the members of a segue, but with cueId and cueType in place of enabled.
RurireLibraryCue Codec<RurireLibraryCue>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.cueId = r.optional<QString>("cueId"),
        .cueType = r.optional<QString>("cueType"),
        .title = r.optional<QString>("title"),
        .midi = r.optional<RurireMIDITrigger>("midi"),
        .durationSec = r.optional<qint64>("durationSec"),
        .afterDurationGlobalCommand = r.optional<QString>("afterDurationGlobalCommand")};
}

// A member added here is read for setlist songs too, because their codec starts with this one.
RurireSongLibrarySong Codec<RurireSongLibrarySong>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.songId = r.optional<QString>("songId"),
        .title = r.optional<QString>("title"),
        .artist = r.optional<QString>("artist"),
        .memoryLocation = r.optional<qint64>("memoryLocation"),
        .midi = r.optional<RurireMIDITrigger>("midi"),
        .segue = r.optional<RurireSongSegue>("segue"),
        .updatedAt = r.optional<QDateTime>("updatedAt")};
}

RurireSetlistSong Codec<RurireSetlistSong>::read(const QJsonValue& value)
{
    // Both parts read the same JSON object, so position stands beside songId and title, not in an
    // object of its own.
    return {Codec<RurireSongLibrarySong>::read(value), ObjectReader(value).optional<qint64>("position")};
}

RurireCueRequest Codec<RurireCueRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.type = r.optional<QString>("type"),
        .memoryLocation = r.optional<qint64>("memoryLocation"),
        .songId = r.optional<QString>("songId"),
        .songTitle = r.optional<QString>("songTitle"),
        .midi = r.optional<RurireMIDITrigger>("midi")};
}

// The members of a cue request plus setlistId. A song may be named by songId, songTitle or
// memoryLocation, and this reader neither demands one nor ranks them.
RurireSongTriggerRequest Codec<RurireSongTriggerRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.type = r.optional<QString>("type"),
        .setlistId = r.optional<QString>("setlistId"),
        .songId = r.optional<QString>("songId"),
        .songTitle = r.optional<QString>("songTitle"),
        .memoryLocation = r.optional<qint64>("memoryLocation"),
        .midi = r.optional<RurireMIDITrigger>("midi")};
}

// The action stays text, so an unknown one has to be dealt with after decoding.
RurireTransportTriggerRequest Codec<RurireTransportTriggerRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.type = r.optional<QString>("type"), .action = r.optional<QString>("action")};
}

// The note's members lie at the top level of this request, not under midi as in the song requests,
// and there is no enabled member.
RurireMIDINoteTriggerRequest Codec<RurireMIDINoteTriggerRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.type = r.optional<QString>("type"),
        .note = r.optional<qint64>("note"),
        .noteName = r.optional<QString>("noteName"),
        .channel = r.optional<qint64>("channel"),
        .velocity = r.optional<qint64>("velocity"),
        .durationMs = r.optional<qint64>("durationMs"),
        .label = r.optional<QString>("label")};
}

// The songs are decoded into one vector before the request is returned, unlike those of the
// library sync below.
RurireSetlistSyncRequest Codec<RurireSetlistSyncRequest>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.type = r.optional<QString>("type"),
        .setlistId = r.optional<QString>("setlistId"),
        .setlistName = r.optional<QString>("setlistName"),
        .bandName = r.optional<QString>("bandName"),
        .songs = r.optional<std::vector<RurireSetlistSong>>("songs")};
}

// Collects the songs that readSongLibrarySync hands out, so that both ways of reading share one
// list of members.
RurireSongLibrarySyncRequest Codec<RurireSongLibrarySyncRequest>::read(const QJsonValue& value)
{
    std::vector<RurireSongLibrarySong> songs;
    RurireSongLibrarySyncRequest request = rurire::readSongLibrarySync(
        value, [&](RurireSongLibrarySong&& song) { songs.push_back(std::move(song)); });
    // An engaged songs is the mark that the member was read. Without this test, a request lacking
    // it would get an empty list instead of none, and the two could no longer be told apart.
    if (request.songs)
        request.songs = std::move(songs);
    return request;
}

namespace rurire {

// Songs go to takeSong while this call runs and are not kept in the result, where songs is either
// none or an empty vector; a caller that needs their number must count them itself. The other
// members, cues included, are read before the first song is handed over, but the caller sees them
// only on return.
RurireSongLibrarySyncRequest readSongLibrarySync(
    const QJsonValue& value, const std::function<void(RurireSongLibrarySong&&)>& takeSong)
{
    const ObjectReader r(value);
    RurireSongLibrarySyncRequest request{.type = r.optional<QString>("type"),
        .libraryId = r.optional<QString>("libraryId"),
        .bandId = r.optional<QString>("bandId"),
        .bandName = r.optional<QString>("bandName"),
        .cues = r.optional<std::vector<RurireLibraryCue>>("cues"),
        .songs = std::nullopt};
    if (r.each<RurireSongLibrarySong>("songs", takeSong))
        request.songs.emplace();
    return request;
}

} // namespace rurire

// Every writer below sets its members in key order, so that CompactObjectWriter never has to move one.

CompactJson Codec<RurireHealthResponse>::write(const RurireHealthResponse& value)
{
    // A new member belongs at its sorted place, not at the end. A key precedes a longer one that
    // begins with it, as currentSession does currentSessionPath. The mode is written as its raw
    // text, not as an enumerator's number.
    return CompactObjectWriter()
        .set("armed", value.armed)
        .set("currentSession", value.currentSession)
        .set("currentSessionPath", value.currentSessionPath)
        .set("dawMode", rurire::rawValueOf(value.dawMode))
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
    // The key memoryLocations sorts before message, since m comes before s in their third letters.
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

// Writes the members of a command response with error in front, so a client can read the shared
// ones alike from both. The HTTP status is not part of the body.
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

// The token goes out just as the struct holds it; no hashing happens here, whereas a PairedDevice
// has room for the hash only.
CompactJson Codec<RurirePairResponse>::write(const RurirePairResponse& value)
{
    return CompactObjectWriter()
        .set("ok", value.ok)
        .set("rurireName", value.rurireName)
        .set("rurireUrl", value.rurireUrl)
        .set("token", value.token);
}
