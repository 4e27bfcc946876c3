/*
 * Brings up a coordinator with its HTTP server in the test process and pairs a client with it over
 * HTTP. startBridge() builds the harness and finds the port that pairOverHTTP() needs. The two
 * public startPaired functions choose the outputs and share startPairedBridge(), which returns
 * nothing when the server or the pairing fails.
 */
#include "support/RemoteBridge.h"

#include "ProTools/AvidProToolsClient.h"
#include "support/BlockingClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace rurire {

quint16 startBridge(
    CoordinatorHarness& harness, bool proToolsEnabled, bool midiEnabled, RurireServerLimits limits)
{
    // Port 0 lets the system pick a free port, so the real number is read back from the server at
    // the end.
    harness.httpPort = 0;
    harness.serverLimits = limits;
    harness.storeSwitches(proToolsEnabled, midiEnabled);
    harness.build();
    RurireState& state = harness.state();
    state.serverHost().startHTTPServer();
    // The wait turns the event loop in slices of up to 10 ms instead of sleeping, so main-thread
    // work can go on. It gives up after 5 seconds.
    const QDeadlineTimer deadline(5000);
    while (!state.httpServerStatus().startsWith(QLatin1String("Running")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!state.rurireServer() || !state.httpServerStatus().startsWith(QLatin1String("Running"))) {
        std::printf("  the bridge's server did not start: %s\n", qPrintable(state.httpServerStatus()));
        return 0;
    }
    return state.rurireServer()->port();
}

std::optional<QByteArray> pairOverHTTP(CoordinatorHarness& harness, quint16 port)
{
    // Pairing is opened before its code is read for the body.
    harness.state().pairing().enablePairing();
    const QByteArray body = R"({"pairingCode":")" + harness.state().pairing().pairingCode().toUtf8()
        + R"(","clientDeviceId":"load-phone","deviceName":"Load phone"})";
    Exchange exchange;
    runWhileServing(
        [&] { exchange = exchangeOnce(port, phoneRequest("POST", "/api/pair", body, {}), true); });
    const QByteArray replyBody = exchange.reply.mid(exchange.reply.indexOf("\r\n\r\n") + 4);
    const QString token
        = QJsonDocument::fromJson(replyBody).object().value(QLatin1String("token")).toString();
    // A body that is not a JSON object gives an empty token, so it is refused here even with
    // status 200.
    if (exchange.status != 200 || token.isEmpty()) {
        std::printf("  pairing was refused: %s\n", exchange.reply.constData());
        return std::nullopt;
    }
    return token.toUtf8();
}

namespace {

std::optional<PairedBridge> startPairedBridge(
    CoordinatorHarness& harness, bool proToolsEnabled, bool midiEnabled, RurireServerLimits limits = {})
{
    PairedBridge bridge;
    bridge.port = startBridge(harness, proToolsEnabled, midiEnabled, limits);
    if (bridge.port == 0)
        return std::nullopt;
    if (midiEnabled)
        harness.state().startMidiRurire();
    std::optional<QByteArray> token = pairOverHTTP(harness, bridge.port);
    if (!token)
        return std::nullopt;
    bridge.token = *token;
    return bridge;
}

} // namespace

std::optional<PairedBridge> startPairedMidiBridge(CoordinatorHarness& harness, RurireServerLimits limits)
{
    return startPairedBridge(harness, false, true, limits);
}

std::optional<PairedBridge> startPairedProToolsBridge(
    CoordinatorHarness& harness, int servicePort, std::chrono::milliseconds exchangeLimit, bool midiEnabled)
{
    // The client and the thread switch are put into the harness before startPairedBridge() builds
    // it.
    AvidProToolsClient::Configuration configuration;
    configuration.port = servicePort;
    configuration.registerTimeout = exchangeLimit;
    configuration.commandTimeout = exchangeLimit;
    harness.otherClient = std::make_shared<AvidProToolsClient>(configuration, [](const QString&) {});
    harness.useWorkerThread = true;
    return startPairedBridge(harness, true, midiEnabled);
}

QByteArray phoneRequest(const char* method, const char* path, const QByteArray& body, const QByteArray& token)
{
    // An empty token leaves out the Authorization header, as pairing needs because it has no token
    // yet. An empty body leaves out both content headers.
    QByteArray bytes
        = QByteArray(method) + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.isEmpty())
        bytes += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty())
        bytes += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n";
    return bytes + "\r\n" + body;
}

} // namespace rurire
