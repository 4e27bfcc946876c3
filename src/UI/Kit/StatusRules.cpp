#include "UI/Kit/StatusRules.h"

#include <QStringList>

namespace rurire {

bool isReadyProToolsStatus(const QString& status)
{
    static const QStringList ready
        = {QStringLiteral("Pro Tools Connected"), QStringLiteral("Session Detected"),
            QStringLiteral("Connected"), QStringLiteral("Healthy"), QStringLiteral("Ready"),
            QStringLiteral("Cued"), QStringLiteral("Playing"), QStringLiteral("Stopped")};
    return ready.contains(status);
}

QString proToolsStatusTitle(const QString& status)
{
    static const QStringList notConnected = {QStringLiteral("Disconnected"),
        QStringLiteral("Pro Tools Not Running"), QStringLiteral("No Session Open"),
        QStringLiteral("Command Failed"), QStringLiteral("Invalid SDK Response"), QStringLiteral("Failed"),
        QStringLiteral("SDK Connection Failed")};
    if (isReadyProToolsStatus(status))
        return QStringLiteral("Ready");
    if (notConnected.contains(status))
        return QStringLiteral("No Pro Tools session connected");
    return status;
}

PillModel armedPill(bool isArmed)
{
    return isArmed ? PillModel{QStringLiteral("Armed"), StatusPillTone::danger}
                   : PillModel{QStringLiteral("Disarmed"), StatusPillTone::neutral};
}

} // namespace rurire
