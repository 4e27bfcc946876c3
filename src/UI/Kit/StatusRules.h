#pragma once

// The display rules the header, the status views and the panels share: a pill's title and tone, the armed
// pill, and how a Pro Tools status reads. Main thread only.

#include "UI/Kit/TaviTheme.h"

#include <QString>

struct PillModel
{
    QString title;
    StatusPillTone tone = StatusPillTone::neutral;
    bool operator==(const PillModel&) const = default;
};

namespace rurire {

// The statuses that count as a working Pro Tools connection.
bool isReadyProToolsStatus(const QString& status);
// "Ready" for a working connection, "No Pro Tools session connected" for a lost or failed one, any other
// status as it is.
QString proToolsStatusTitle(const QString& status);
PillModel armedPill(bool isArmed);

} // namespace rurire
