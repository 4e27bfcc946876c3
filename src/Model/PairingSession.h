#pragma once

#include <QDateTime>
#include <QString>

// An open pairing window. It lives in memory only, so every start of the bridge begins with pairing off.
struct PairingSession
{
    static constexpr qint64 lifetimeSeconds = 300;

    QString pairingCode; // six decimal digits, leading zeros kept
    QString pairingDeviceId; // upper-case UUID text
    QDateTime expiresAt; // opening time plus lifetimeSeconds

    bool operator==(const PairingSession&) const = default;
};
