#pragma once

// The display rules the header, the status views and the panels share: a pill's title and tone, the armed
// pill, and how a Pro Tools status reads. Main thread only.

#include "ProTools/ProToolsClient.h"
#include "UI/Kit/TaviTheme.h"

#include <QString>

struct PillModel
{
    QString title;
    StatusPillTone tone = StatusPillTone::neutral;
    bool operator==(const PillModel&) const = default;
};

namespace rurire {

// "Ready" for a working connection, "No Pro Tools session connected" for none or a failed one, any other
// status by its own title.
QString proToolsStatusTitle(ProToolsStatusKind kind, const QString& title);
PillModel armedPill(bool isArmed);

} // namespace rurire
