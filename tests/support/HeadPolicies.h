#pragma once

// Head policies for tests that start a server: one for the server's own tests in the routes' stead, and the
// routes' own with its raised limits scaled down. Built on the main thread, asked on the server thread.

#include "Model/PairedDevice.h"
#include "Networking/RurireHeadPolicy.h"

#include <QByteArray>

#include <functional>
#include <vector>

namespace rurire {

// A head whose bearer token is `token` is a paired device's, and its POST to "/api/song-library-sync" a
// paired sync that may hold `syncLimit`; every other head earns what any head does.
RurireHeadPolicy pairedTokenPolicy(const QByteArray& token, qsizetype syncLimit = 32LL << 20);

// The routes' policy with every limit that a paired device's head earns made `limit`, so that a test's
// refused sync needs less than the real limit; as the coordinator takes it, from the paired devices.
std::function<RurireHeadPolicy(const std::vector<PairedDevice>& pairedDevices)> routesWithPairedLimit(
    qsizetype limit);

} // namespace rurire
