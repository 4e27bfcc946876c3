#include "RemoteAPI/RurireRoutes.h"

#include "Coordinator/RurireState.h"
#include "Networking/RurireServer.h"
#include "ProTools/ProToolsClient.h"

#include <algorithm>
#include <iterator>

namespace {

// The pairing route needs no token and its body is decoded on the main thread; a phone's is a few hundred
// bytes.
constexpr qsizetype maximumPairBodyBytes = 16384;

HTTPResponse bareError(int status, const QString& code, const QString& message)
{
    RurireErrorResponse body;
    body.error = code;
    body.message = message;
    return HTTPResponse::json(status, body);
}

// An error carrying the coordinator's current statuses, read now, after the route's operation.
HTTPResponse errorWithStatuses(const RurireState& state, int status, const QString& code,
    const QString& message, std::optional<qint64> memoryLocation = std::nullopt,
    std::optional<QString> songTitle = std::nullopt)
{
    RurireErrorResponse body;
    body.error = code;
    body.message = message;
    body.memoryLocation = memoryLocation;
    body.songTitle = std::move(songTitle);
    body.proToolsStatus = state.proToolsStatus().title;
    body.playbackStatus = state.playbackStatus();
    return HTTPResponse::json(status, body);
}

HTTPResponse commandSuccess(const RurireState& state, const QString& message,
    std::optional<qint64> memoryLocation = std::nullopt, std::optional<QString> songTitle = std::nullopt)
{
    RurireCommandResponse body;
    body.message = message;
    body.memoryLocation = memoryLocation;
    body.songTitle = std::move(songTitle);
    body.proToolsStatus = state.proToolsStatus().title;
    body.playbackStatus = state.playbackStatus();
    return HTTPResponse::json(200, body);
}

void refuseInvalidJSONBody(RurireRoutes::Reply& reply)
{
    reply(bareError(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("Invalid JSON body.")));
}

// The body as T, or no value once a 400 "Invalid JSON body." has been sent.
template <typename T> std::optional<T> decodeOrRefuse(const HTTPRequest& request, RurireRoutes::Reply& reply)
{
    std::optional<T> body = request.decodeJSON<T>();
    if (!body)
        refuseInvalidJSONBody(reply);
    return body;
}

// The host the server counts the peer under, from the server's "address:port" or "[address]:port".
QString hostOfEndpoint(const QString& remoteEndpoint)
{
    QString address = remoteEndpoint.left(remoteEndpoint.lastIndexOf(QLatin1Char(':')));
    if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
        address = address.mid(1, address.size() - 2);
    return rurire::connectionHostOf(address).value_or(remoteEndpoint);
}

HTTPResponse armed(const RurireState& state, const QString& message)
{
    RurireArmResponse body;
    body.armed = true;
    body.message = message;
    body.proToolsStatus = state.proToolsStatus().title;
    body.playbackStatus = state.playbackStatus();
    return HTTPResponse::json(200, body);
}

} // namespace

// Matched on the exact upper-cased method and the exact path; nothing else matches.
const RurireRoutes::Route RurireRoutes::routes[] = {
    {"GET", "/api/health", false, &RurireRoutes::routeHealth},
    {"POST", "/api/pair", false, &RurireRoutes::routePair},
    {"POST", "/api/arm", true, &RurireRoutes::routeArm},
    {"POST", "/api/disarm", true, &RurireRoutes::routeDisarm},
    {"POST", "/api/message", true, &RurireRoutes::routeMessageAsync},
    {"POST", "/api/setlist-sync", true, &RurireRoutes::routeSetlistSync},
    {"POST", "/api/song-library-sync", true, &RurireRoutes::routeSongLibrarySync},
    {"POST", "/api/song-trigger", true, &RurireRoutes::routeSongTriggerAsync},
    {"POST", "/api/transport-trigger", true, &RurireRoutes::routeTransportTriggerAsync},
    {"POST", "/api/midi-note-trigger", true, &RurireRoutes::routeMIDINoteTrigger},
    {"GET", "/api/memory-locations", true, &RurireRoutes::routeMemoryLocationsAsync},
    {"POST", "/api/cue", true, &RurireRoutes::routeCue},
    {"POST", "/api/cue-and-play", true, &RurireRoutes::routeCueAndPlay},
    {"POST", "/api/stop", true, &RurireRoutes::routeStop},
};

void RurireRoutes::route(RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint,
    Reply reply, const MarkHostKnown& markHostKnown)
{
    state.logAPIRequest(request.method, request.path, remoteEndpoint);
    const auto found = std::find_if(std::begin(routes), std::end(routes), [&](const Route& route) {
        return request.method == QLatin1String(route.method) && request.path == QLatin1String(route.path);
    });
    if (found == std::end(routes)) {
        reply(bareError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Unknown route.")));
        return;
    }
    // Before the body is looked at, so a bad token with a bad body is still 401.
    if (found->tokenRequired) {
        if (!state.authorize(request.bearerToken(), request.path)) {
            reply(errorWithStatuses(state, 401, QStringLiteral("UNAUTHORIZED"),
                QStringLiteral("This device is not paired with Tavi Rera Doruri.")));
            return;
        }
        markHostKnown();
    } else if (found->handler == &RurireRoutes::routePair) {
        // A phone that has just paired is known from then on, as if it had shown its new token.
        reply = [reply = std::move(reply), markHostKnown](HTTPResponse response) {
            if (response.statusCode == 200)
                markHostKnown();
            reply(std::move(response));
        };
    }
    found->handler(state, request, remoteEndpoint, reply);
}

HTTPResponse RurireRoutes::proToolsFailureResponse(const ProToolsClientResult& result)
{
    const ProToolsClientErrorCode code = result.errorCode.value_or(ProToolsClientErrorCode::commandFailed);
    RurireErrorResponse body;
    body.error = rurire::rawValueOf(code);
    body.message = result.message;
    body.memoryLocation = result.memoryLocation;
    body.proToolsStatus = result.status;
    body.playbackStatus = result.playbackStatus;
    return HTTPResponse::json(code == ProToolsClientErrorCode::memoryLocationNotFound ? 404 : 500, body);
}

void RurireRoutes::routeHealth(RurireState& state, const HTTPRequest&, const QString&, Reply& reply)
{
    reply(HTTPResponse::json(200, state.healthFromAPI()));
    // The reply carries the statuses from before the refresh, so it goes first.
    state.refreshProToolsStatusForHealth();
}

// Anyone may call this route, token or not: a body no phone would send is refused before it is decoded, and
// refused attempts are counted per host.
void RurireRoutes::routePair(
    RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply)
{
    if (request.body.size() > maximumPairBodyBytes) {
        refuseInvalidJSONBody(reply);
        return;
    }
    const std::optional<RurirePairRequest> body = decodeOrRefuse<RurirePairRequest>(request, reply);
    if (!body)
        return;
    const std::optional<RurirePairResponse> paired
        = state.pairDevice(hostOfEndpoint(remoteEndpoint), body->pairingCode, body->pairingDeviceId,
            body->deviceId, body->clientDeviceId, body->preferredDeviceName());
    if (!paired) {
        reply(errorWithStatuses(state, 401, QStringLiteral("INVALID_PAIRING_CODE"),
            QStringLiteral("Invalid or expired pairing code.")));
        return;
    }
    reply(HTTPResponse::json(200, *paired));
}

void RurireRoutes::routeArm(RurireState& state, const HTTPRequest&, const QString&, Reply& reply)
{
    state.armFromAPI();
    reply(armed(state, QStringLiteral("Doruri armed.")));
}

// The phone cannot disarm the bridge: a reconnecting phone must find it armed.
void RurireRoutes::routeDisarm(RurireState& state, const HTTPRequest&, const QString&, Reply& reply)
{
    state.ignoreDisarmFromAPI();
    reply(armed(state, QStringLiteral("Doruri stays armed.")));
}

// The message's type picks the route; that route then reads the whole body as its own record.
void RurireRoutes::routeMessageAsync(
    RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply)
{
    static const std::pair<const char*, Handler> handlers[] = {
        {"song_trigger", &RurireRoutes::routeSongTriggerAsync},
        {"transport_trigger", &RurireRoutes::routeTransportTriggerAsync},
        {"song_selected", &RurireRoutes::routeCue},
        {"setlist_sync", &RurireRoutes::routeSetlistSync},
        {"song_library_sync", &RurireRoutes::routeSongLibrarySync},
        {"midi_note_trigger", &RurireRoutes::routeMIDINoteTrigger},
    };
    const std::optional<RurireMessageType> message = request.decodeJSON<RurireMessageType>();
    if (!message || !message->type) {
        reply(bareError(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("Missing message type.")));
        return;
    }
    for (const auto& [type, handler] : handlers) {
        if (*message->type == QLatin1String(type)) {
            handler(state, request, remoteEndpoint, reply);
            return;
        }
    }
    reply(bareError(404, QStringLiteral("UNKNOWN_MESSAGE_TYPE"), QStringLiteral("Unknown message type.")));
}

namespace {

// Both syncs answer alike, once the coordinator has their result; only their texts differ. No result: the
// body did not decode.
RurireState::SyncCompletion answerSync(
    RurireState& state, RurireRoutes::Reply& reply, const QString& refusal, const QString& failureCode)
{
    return [&state, reply = std::move(reply), refusal, failureCode](
               const std::optional<SetlistSyncResult>& result) {
        if (!result) {
            state.logger().error(refusal + QStringLiteral(": invalid JSON."));
            reply(bareError(400, QStringLiteral("BAD_REQUEST"), refusal + QLatin1Char('.')));
            return;
        }
        if (result->ok)
            reply(commandSuccess(state, result->message));
        else
            reply(errorWithStatuses(state, 400, result->errorCode.value_or(failureCode), result->message));
    };
}

} // namespace

void RurireRoutes::routeSetlistSync(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    state.syncSetlistFromJSON(request.body,
        answerSync(state, reply, QStringLiteral("Could not sync setlist from Tavi"),
            QStringLiteral("SETLIST_SYNC_FAILED")));
}

// The body is read when the sync's turn comes, each song converted as it is read, so a large library is never
// held twice.
void RurireRoutes::routeSongLibrarySync(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    state.syncSongLibraryFromJSON(request.body,
        answerSync(state, reply, QStringLiteral("Could not sync songs from Tavi"),
            QStringLiteral("SONG_LIBRARY_SYNC_FAILED")));
}

HTTPResponse RurireRoutes::notArmed(
    RurireState& state, std::optional<qint64> memoryLocation, const std::optional<QString>& songTitle)
{
    state.logCueBlockedFromAPI(memoryLocation, songTitle);
    return errorWithStatuses(state, 409, QStringLiteral("RURIRE_NOT_ARMED"),
        QStringLiteral("Doruri must be armed before cueing playback."), memoryLocation, songTitle);
}

// A song trigger only cues; it never starts playback.
void RurireRoutes::routeSongTriggerAsync(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    const std::optional<RurireSongTriggerRequest> body
        = decodeOrRefuse<RurireSongTriggerRequest>(request, reply);
    if (!body)
        return;
    if (!state.isArmed()) {
        reply(notArmed(state, body->memoryLocation, body->songTitle));
        return;
    }
    state.handleSongTriggerFromAPIAsync(
        *body,
        [&state, reply = std::move(reply)](const RurireCommandResult& result) {
            if (result.ok) {
                reply(commandSuccess(state, result.message, result.memoryLocation, result.songTitle));
                return;
            }
            const QString code = result.errorCode.value_or(QStringLiteral("SONG_TRIGGER_FAILED"));
            reply(errorWithStatuses(state, code == QLatin1String("SONG_NOT_FOUND") ? 404 : 409, code,
                result.message, result.memoryLocation, result.songTitle));
        },
        request.watch);
}

void RurireRoutes::routeTransportTriggerAsync(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    const std::optional<RurireTransportTriggerRequest> body
        = decodeOrRefuse<RurireTransportTriggerRequest>(request, reply);
    if (!body)
        return;
    state.handleTransportTriggerFromAPIAsync(
        *body,
        [&state, reply = std::move(reply)](const RurireCommandResult& result) {
            if (result.ok)
                reply(commandSuccess(state, result.message));
            else
                reply(errorWithStatuses(state, 409,
                    result.errorCode.value_or(QStringLiteral("TRANSPORT_TRIGGER_FAILED")), result.message));
        },
        request.watch);
}

void RurireRoutes::routeMIDINoteTrigger(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    const std::optional<RurireMIDINoteTriggerRequest> body
        = decodeOrRefuse<RurireMIDINoteTriggerRequest>(request, reply);
    if (!body)
        return;
    const RurireCommandResult result = state.handleMIDINoteTriggerFromAPI(*body);
    if (result.ok)
        reply(commandSuccess(state, result.message, std::nullopt, result.songTitle));
    else
        reply(errorWithStatuses(state, 409,
            result.errorCode.value_or(QStringLiteral("MIDI_NOTE_TRIGGER_FAILED")), result.message,
            std::nullopt, result.songTitle));
}

void RurireRoutes::routeMemoryLocationsAsync(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    if (!state.outputSettings().proToolsEnabled) {
        reply(errorWithStatuses(state, 500, QStringLiteral("COMMAND_FAILED"),
            QStringLiteral("Memory locations require Pro Tools output to be enabled.")));
        return;
    }
    state.listMemoryLocationsFromAPIAsync(
        [&state, reply = std::move(reply)](const ProToolsClientResult& result) {
            if (!result.ok) {
                reply(proToolsFailureResponse(result));
                return;
            }
            RurireMemoryLocationsResponse body;
            body.message = result.message;
            body.memoryLocations = result.memoryLocations;
            body.proToolsStatus = state.proToolsStatus().title;
            body.playbackStatus = state.playbackStatus();
            reply(HTTPResponse::json(200, body));
        },
        request.watch);
}

void RurireRoutes::routeCue(RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    routeCueAsync(state, request, reply, false);
}

void RurireRoutes::routeCueAndPlay(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    routeCueAsync(state, request, reply, true);
}

void RurireRoutes::routeCueAsync(
    RurireState& state, const HTTPRequest& request, Reply& reply, bool shouldPlay)
{
    const std::optional<RurireCueRequest> body = decodeOrRefuse<RurireCueRequest>(request, reply);
    if (!body)
        return;
    if (!state.isArmed()) {
        reply(notArmed(state, body->memoryLocation, body->songTitle));
        return;
    }
    // In MIDI mode cue and cue-and-play are the same: the request's own note, Pro Tools untouched.
    if (state.selectedDAWMode() == DAWMode::midi) {
        const MidiTriggerResult result = state.sendMidiTrigger(*body);
        if (result.ok) {
            reply(commandSuccess(state, result.message, body->memoryLocation, body->songTitle));
            return;
        }
        const QString code = result.errorCode.value_or(QStringLiteral("MIDI_TRIGGER_FAILED"));
        reply(errorWithStatuses(state, code == QLatin1String("NO_MIDI_NOTE") ? 409 : 400, code,
            result.message, body->memoryLocation, body->songTitle));
        return;
    }
    // The Pro Tools output switch is not asked: a cue from the phone reaches Pro Tools either way.
    if (!body->memoryLocation) {
        reply(bareError(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("Missing memoryLocation.")));
        return;
    }
    const qint64 memoryLocation = *body->memoryLocation;
    const std::optional<QString> songTitle = body->songTitle;
    auto done = [&state, reply = std::move(reply), memoryLocation, songTitle, shouldPlay](
                    const ProToolsClientResult& result) {
        if (!result.ok) {
            reply(proToolsFailureResponse(result));
            return;
        }
        reply(commandSuccess(state,
            shouldPlay ? QStringLiteral("Cue and play request sent.") : QStringLiteral("Cue request sent."),
            memoryLocation, songTitle));
    };
    if (shouldPlay)
        state.cueAndPlayFromAPIAsync(memoryLocation, songTitle, std::move(done), request.watch);
    else
        state.cueFromAPIAsync(memoryLocation, songTitle, std::move(done), request.watch);
}

void RurireRoutes::routeStop(RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    state.stopFromAPIAsync(
        [&state, reply = std::move(reply)](const ProToolsClientResult& result) {
            if (!result.ok) {
                reply(proToolsFailureResponse(result));
                return;
            }
            reply(commandSuccess(state, QStringLiteral("Stop request sent.")));
        },
        request.watch);
}
