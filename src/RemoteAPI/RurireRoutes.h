#pragma once

// The remote API: the route table, the token check, and for each route the body it reads, the coordinator
// operation it runs and the status and body it answers. Main thread only, like the coordinator; replies may
// come later, from a Pro Tools completion, but always on the main thread and exactly once. The head policy
// it builds is the one part that the server thread asks.

#include "Model/PairedDevice.h"
#include "Networking/HTTPRequest.h"
#include "Networking/HTTPResponse.h"
#include "Networking/RurireHeadPolicy.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class RurireState;
struct ProToolsClientResult;

class RurireRoutes
{
public:
    using Reply = std::function<void(HTTPResponse)>;
    using MarkHostKnown = std::function<void()>;

    // Logs the request, matches it against the table, checks the device token where the route needs one,
    // then runs the route. `remoteEndpoint` is the peer as "address:port" (an IPv6 address in brackets), for
    // the log and for the pairing route, which counts refused attempts per host. A valid token calls
    // `markHostKnown`, so the server keeps room for the paired phone's host.
    static void route(RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint,
        Reply reply, const MarkHostKnown& markHostKnown);

    // What the server makes of a whole head while `pairedDevices` are paired: one that carries a paired
    // device's token is a paired device's, and on a route with a limit of its own for paired devices may hold
    // up to that limit. Built on the main thread whenever the paired devices change; the policy keeps its own
    // copy of their token hashes and is asked on the server thread.
    static RurireHeadPolicy headPolicy(const std::vector<PairedDevice>& pairedDevices);

    // The reply to a failed Pro Tools operation, carrying the result's own statuses.
    static HTTPResponse proToolsFailureResponse(const ProToolsClientResult& result);

private:
    // The state, the request, the peer as "address:port" and the reply.
    using Handler = void (*)(RurireState&, const HTTPRequest&, const QString&, Reply&);
    struct Route
    {
        const char* method;
        const char* path;
        bool tokenRequired;
        Handler handler;
        // The most a paired device's request may hold here while incomplete, for a body larger than most:
        // such a request is read on past the server's request limit while it keeps arriving, and refused or
        // cut, it is reported as a refused sync. None: the parser's limit, as for everyone without a paired
        // device's token.
        std::optional<qsizetype> pairedLimit = std::nullopt;
    };
    static const Route routes[];
    // The route that `request`'s method and path name exactly, if any.
    static const Route* findRoute(const HTTPRequest& request);

    static void routeHealth(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routePair(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeArm(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeDisarm(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeMessageAsync(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeSetlistSync(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeSongLibrarySync(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeSongTriggerAsync(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeTransportTriggerAsync(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeMIDINoteTrigger(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeMemoryLocationsAsync(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeCue(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeCueAndPlay(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);
    static void routeStop(
        RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint, Reply& reply);

    static void routeCueAsync(RurireState& state, const HTTPRequest& request, Reply& reply, bool shouldPlay);
    // The 409 of a cue or song trigger while the bridge is disarmed, after the coordinator has recorded it.
    static HTTPResponse notArmed(
        RurireState& state, std::optional<qint64> memoryLocation, const std::optional<QString>& songTitle);
};
