#pragma once

// The display rules the header, the status views and the panels share: a pill's title and tone, and the
// armed pill. Main thread only.

#include "UI/Kit/TaviTheme.h"

#include <QString>

struct PillModel
{
    QString title;
    StatusPillTone tone = StatusPillTone::neutral;
    bool operator==(const PillModel&) const = default;
};

namespace rurire {

PillModel armedPill(bool isArmed);

} // namespace rurire
