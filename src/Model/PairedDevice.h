#pragma once

#include "Model/RurireModels.h"

#include <QDateTime>
#include <QString>

// A phone that has paired with the bridge. Only lastSeenAt changes after pairing.
struct PairedDevice
{
    QString deviceId;
    QString deviceName; // never empty
    QString tokenHash; // SHA-256 of the device token, 64 lower-case hex digits
    QDateTime pairedAt;
    QDateTime lastSeenAt;

    QString id() const { return deviceId; }
    bool operator==(const PairedDevice&) const = default;
};
RURIRE_DECLARE_JSON_CODEC(PairedDevice)
