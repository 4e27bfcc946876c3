#include "RemoteAPI/RurireRoutes.h"

#include "Coordinator/RurireState.h"
#include "Model/PairedDeviceStore.h"
#include "Model/RurireErrorCodes.h"
#include "Networking/RurireServer.h"
#include "ProTools/ProToolsClient.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace {

// The pairing route needs no token and its body is decoded on the main thread; a phone's is a few hundred
// bytes.
constexpr qsizetype maximumPairBodyBytes = 16384;
// What a paired phone's library or set-list sync may hold: a library of ten thousand songs is some ten
// million bytes.
constexpr qsizetype pairedSyncLimit = 32LL << 20;

// The status that each route gives a failed operation whose code has no status of its own.
constexpr int syncFailure = 400;
constexpr int songTriggerFailure = 409;
constexpr int transportTriggerFailure = 409;
constexpr int midiNoteTriggerFailure = 409;
constexpr int midiCueFailure = 400;
constexpr int proToolsFailure = 500;

HTTPResponse bareError(int status, const QString& code, const QString& message)
{
    RurireErrorResponse body;
    body.error = code;
    body.message = message;
    return HTTPResponse::json(status, body);
}

HTTPResponse bareError(RurireRefusalCode refusal, const QString& message)
{
    return bareError(refusal.status, rurire::rawValueOf(refusal.code), message);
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

HTTPResponse errorWithStatuses(const RurireState& state, RurireRefusalCode refusal, const QString& message,
    std::optional<qint64> memoryLocation = std::nullopt, std::optional<QString> songTitle = std::nullopt)
{
    return errorWithStatuses(state, refusal.status, rurire::rawValueOf(refusal.code), message, memoryLocation,
        std::move(songTitle));
}

// A failed operation's reply: its code's own status, or else the route's `routeStatus`.
HTTPResponse failureWithStatuses(const RurireState& state, int routeStatus, RurireErrorCode code,
    const QString& message, std::optional<qint64> memoryLocation = std::nullopt,
    std::optional<QString> songTitle = std::nullopt)
{
    return errorWithStatuses(state, rurire::statusOf(code, routeStatus), rurire::rawValueOf(code), message,
        memoryLocation, std::move(songTitle));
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
    reply(bareError(RurireErrorCode::badRequest, QStringLiteral("Invalid JSON body.")));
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
    {"POST", "/api/message", true, &RurireRoutes::routeMessageAsync, pairedSyncLimit},
    {"POST", "/api/setlist-sync", true, &RurireRoutes::routeSetlistSync, pairedSyncLimit},
    {"POST", "/api/song-library-sync", true, &RurireRoutes::routeSongLibrarySync, pairedSyncLimit},
    {"POST", "/api/song-trigger", true, &RurireRoutes::routeSongTriggerAsync},
    {"POST", "/api/transport-trigger", true, &RurireRoutes::routeTransportTriggerAsync},
    {"POST", "/api/midi-note-trigger", true, &RurireRoutes::routeMIDINoteTrigger},
    {"GET", "/api/memory-locations", true, &RurireRoutes::routeMemoryLocationsAsync},
    {"POST", "/api/cue", true, &RurireRoutes::routeCue},
    {"POST", "/api/cue-and-play", true, &RurireRoutes::routeCueAndPlay},
    {"POST", "/api/stop", true, &RurireRoutes::routeStop},
};

const RurireRoutes::Route* RurireRoutes::findRoute(const HTTPRequest& request)
{
    const auto found = std::find_if(std::begin(routes), std::end(routes), [&](const Route& route) {
        return request.method == QLatin1String(route.method) && request.path == QLatin1String(route.path);
    });
    return found == std::end(routes) ? nullptr : found;
}

void RurireRoutes::route(RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint,
    Reply reply, const MarkHostKnown& markHostKnown)
{
    state.logAPIRequest(request.method, request.path, remoteEndpoint);
    const Route* found = findRoute(request);
    if (!found) {
        reply(bareError(RurireErrorCode::notFound, QStringLiteral("Unknown route.")));
        return;
    }
    // Before the body is looked at, so a bad token with a bad body is still 401.
    if (found->tokenRequired) {
        if (!state.pairing().authorize(request.bearerToken(), request.path)) {
            reply(errorWithStatuses(state, RurireErrorCode::unauthorized,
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

RurireHeadPolicy RurireRoutes::headPolicy(const std::vector<PairedDevice>& pairedDevices)
{
    std::vector<QString> hashes;
    hashes.reserve(pairedDevices.size());
    for (const PairedDevice& device : pairedDevices)
        hashes.push_back(device.tokenHash);
    return [hashes = std::move(hashes)](const HTTPRequest& head) {
        RurireHeadStanding standing;
        const std::optional<QString> token = head.bearerToken();
        if (!token || token->isEmpty() || hashes.empty())
            return standing;
        QString hash;
        try {
            hash = PairedDeviceStore::hashToken(*token);
        } catch (const std::runtime_error&) {
            return standing; // without a hash no device can match
        }
        standing.pairedDevice = std::any_of(hashes.begin(), hashes.end(),
            [&](const QString& stored) { return PairedDeviceStore::hashesMatch(stored, hash); });
        if (!standing.pairedDevice)
            return standing;
        if (const Route* found = findRoute(head); found && found->pairedLimit) {
            standing.pairedSync = true;
            standing.bufferLimit = *found->pairedLimit;
        }
        return standing;
    };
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
    // A location that the request names and the session lacks is not found. A song trigger's Pro Tools leg
    // that misses its song's location fails like its other legs (409), so the code has no status of its own.
    const bool notFound = code == ProToolsClientErrorCode::memoryLocationNotFound;
    return HTTPResponse::json(notFound ? 404 : proToolsFailure, body);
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
        = state.pairing().pairDevice(hostOfEndpoint(remoteEndpoint), body->pairingCode, body->pairingDeviceId,
            body->deviceId, body->clientDeviceId, body->preferredDeviceName());
    if (!paired) {
        reply(errorWithStatuses(
            state, RurireErrorCode::invalidPairingCode, QStringLiteral("Invalid or expired pairing code.")));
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
        reply(bareError(RurireErrorCode::badRequest, QStringLiteral("Missing message type.")));
        return;
    }
    for (const auto& [type, handler] : handlers) {
        if (*message->type == QLatin1String(type)) {
            handler(state, request, remoteEndpoint, reply);
            return;
        }
    }
    reply(bareError(RurireErrorCode::unknownMessageType, QStringLiteral("Unknown message type.")));
}

namespace {

// Both syncs answer alike, once the coordinator has their result; only their texts differ. No result: the
// body did not decode.
RurireSongCache::SyncCompletion answerSync(
    RurireState& state, RurireRoutes::Reply& reply, const QString& refusal, RurireErrorCode failureCode)
{
    return [&state, reply = std::move(reply), refusal, failureCode](
               const std::optional<SetlistSyncResult>& result) {
        if (!result) {
            state.logger().error(refusal + QStringLiteral(": invalid JSON."));
            reply(bareError(RurireErrorCode::badRequest, refusal + QLatin1Char('.')));
            return;
        }
        if (result->ok)
            reply(commandSuccess(state, result->message));
        else
            reply(failureWithStatuses(
                state, syncFailure, result->errorCode.value_or(failureCode), result->message));
    };
}

} // namespace

void RurireRoutes::routeSetlistSync(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    state.songCache().syncSetlistFromJSON(request.body,
        answerSync(state, reply, QStringLiteral("Could not sync setlist from Tavi"),
            RurireErrorCode::setlistSyncFailed));
}

// The body is read when the sync's turn comes, each song converted as it is read, so a large library is never
// held twice.
void RurireRoutes::routeSongLibrarySync(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    state.songCache().syncSongLibraryFromJSON(request.body,
        answerSync(state, reply, QStringLiteral("Could not sync songs from Tavi"),
            RurireErrorCode::songLibrarySyncFailed));
}

HTTPResponse RurireRoutes::notArmed(
    RurireState& state, std::optional<qint64> memoryLocation, const std::optional<QString>& songTitle)
{
    state.commands().logCueBlockedFromAPI(memoryLocation, songTitle);
    return errorWithStatuses(state, RurireErrorCode::rurireNotArmed,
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
    state.commands().handleSongTriggerFromAPIAsync(
        *body,
        [&state, reply = std::move(reply)](const RurireCommandResult& result) {
            if (result.ok) {
                reply(commandSuccess(state, result.message, result.memoryLocation, result.songTitle));
                return;
            }
            reply(failureWithStatuses(state, songTriggerFailure,
                result.errorCode.value_or(RurireErrorCode::songTriggerFailed), result.message,
                result.memoryLocation, result.songTitle));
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
    state.commands().handleTransportTriggerFromAPIAsync(
        *body,
        [&state, reply = std::move(reply)](const RurireCommandResult& result) {
            if (result.ok)
                reply(commandSuccess(state, result.message));
            else
                reply(failureWithStatuses(state, transportTriggerFailure,
                    result.errorCode.value_or(RurireErrorCode::transportTriggerFailed), result.message));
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
    const RurireCommandResult result = state.commands().handleMIDINoteTriggerFromAPI(*body);
    if (result.ok)
        reply(commandSuccess(state, result.message, std::nullopt, result.songTitle));
    else
        reply(failureWithStatuses(state, midiNoteTriggerFailure,
            result.errorCode.value_or(RurireErrorCode::midiNoteTriggerFailed), result.message, std::nullopt,
            result.songTitle));
}

void RurireRoutes::routeMemoryLocationsAsync(
    RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    if (!state.outputSettings().proToolsEnabled) {
        reply(failureWithStatuses(state, proToolsFailure, RurireErrorCode::commandFailed,
            QStringLiteral("Memory locations require Pro Tools output to be enabled.")));
        return;
    }
    state.proTools().listMemoryLocations(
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
        const MidiTriggerResult result = state.midiSends().sendMidiTrigger(*body);
        if (result.ok) {
            reply(commandSuccess(state, result.message, body->memoryLocation, body->songTitle));
            return;
        }
        reply(failureWithStatuses(state, midiCueFailure,
            result.errorCode.value_or(RurireErrorCode::midiTriggerFailed), result.message,
            body->memoryLocation, body->songTitle));
        return;
    }
    // The Pro Tools output switch is not asked: a cue from the phone reaches Pro Tools either way.
    if (!body->memoryLocation) {
        reply(bareError(RurireErrorCode::badRequest, QStringLiteral("Missing memoryLocation.")));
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
        state.proTools().cueAndPlay(memoryLocation, songTitle, std::move(done), request.watch);
    else
        state.proTools().cue(memoryLocation, songTitle, std::move(done), request.watch);
}

void RurireRoutes::routeStop(RurireState& state, const HTTPRequest& request, const QString&, Reply& reply)
{
    state.proTools().stop(
        [&state, reply = std::move(reply)](const ProToolsClientResult& result) {
            if (!result.ok) {
                reply(proToolsFailureResponse(result));
                return;
            }
            reply(commandSuccess(state, QStringLiteral("Stop request sent.")));
        },
        request.watch);
}
