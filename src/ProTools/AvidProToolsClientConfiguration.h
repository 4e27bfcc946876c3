#pragma once

// Where the scripting client finds the service, how it names itself, and its time limits. Fixed when the
// client is built; read by the client and its connection on the Pro Tools worker.

#include "Model/RurireProduct.h"

#include <QString>

#include <chrono>

// Production uses the defaults; tests shorten the time limits and point the client at a fake service.
struct AvidProToolsClientConfiguration
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 31416;
    QString companyName = QStringLiteral("Tavi");
    QString applicationName = rurire::productName();
    std::chrono::milliseconds registerTimeout = std::chrono::seconds(120);
    std::chrono::milliseconds commandTimeout = std::chrono::seconds(30);
    // After a play or stop toggle the transport is read at once, then every pollInterval until pollWindow
    // has passed.
    std::chrono::milliseconds pollInterval = std::chrono::milliseconds(200);
    std::chrono::milliseconds pollWindow = std::chrono::milliseconds(2000);
};
