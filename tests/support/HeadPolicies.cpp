/*
 * Builds policies as closures that hold token, limit and routes' policy by value, so they can be
 * asked after the building call returns.
 */
#include "support/HeadPolicies.h"

#include "RemoteAPI/RurireRoutes.h"

namespace rurire {

RurireHeadPolicy pairedTokenPolicy(const QByteArray& token, qsizetype syncLimit)
{
    return [token = QString::fromUtf8(token), syncLimit](const HTTPRequest& head) {
        RurireHeadStanding standing;
        standing.pairedDevice = head.bearerToken() == token;
        // A GET with the right token counts as a paired device but keeps the default bufferLimit.
        if (standing.pairedDevice && head.method == QLatin1String("POST")
            && head.path == QLatin1String("/api/song-library-sync")) {
            standing.pairedSync = true;
            standing.bufferLimit = syncLimit;
        }
        return standing;
    };
}

std::function<RurireHeadPolicy(const std::vector<PairedDevice>& pairedDevices)> routesWithPairedLimit(
    qsizetype limit)
{
    return [limit](const std::vector<PairedDevice>& pairedDevices) {
        return [routes = RurireRoutes::headPolicy(pairedDevices), limit](const HTTPRequest& head) {
            RurireHeadStanding standing = routes(head);
            // Heads that the routes don't class as a paired sync keep the routes' own limit.
            if (standing.pairedSync)
                standing.bufferLimit = limit;
            return standing;
        };
    };
}

} // namespace rurire
