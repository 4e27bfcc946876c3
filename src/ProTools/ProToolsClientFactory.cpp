#include "ProTools/ProToolsClientFactory.h"

#include "Model/RurireLogger.h"
#include "ProTools/AvidProToolsClient.h"
#include "ProTools/StubProToolsClient.h"

namespace ProToolsClientFactory {

std::shared_ptr<ProToolsClient> makeDefaultClient(RurireLogger* logger)
{
    const char* variable = "TAVI_RURIRE_PROTOOLS_CLIENT";
    if (qEnvironmentVariableIsSet(variable)
        && qEnvironmentVariable(variable).toLower() == QLatin1String("stub")) {
        if (logger)
            logger->info(
                QStringLiteral("Using stub Pro Tools client from TAVI_RURIRE_PROTOOLS_CLIENT=stub."));
        return std::make_shared<StubProToolsClient>();
    }
    if (logger)
        logger->info(QStringLiteral("Using real Pro Tools Scripting SDK client."));
    // For the process tests, which must not take the service's port from a simulator or another run beside
    // them. The host stays the loopback address.
    AvidProToolsClient::Configuration configuration;
    bool valid = false;
    const uint port = qEnvironmentVariable("TAVI_RURIRE_PROTOOLS_PORT").toUInt(&valid);
    if (valid && port > 0 && port <= 65535)
        configuration.port = int(port);
    return std::make_shared<AvidProToolsClient>(logger, std::move(configuration));
}

} // namespace ProToolsClientFactory
