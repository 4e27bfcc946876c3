/*
 * Maps the armed flag to a pill: danger when armed, neutral when disarmed.
 */
#include "UI/Kit/StatusRules.h"

namespace rurire {

PillModel armedPill(bool isArmed)
{
    return isArmed ? PillModel{QStringLiteral("Armed"), StatusPillTone::danger}
                   : PillModel{QStringLiteral("Disarmed"), StatusPillTone::neutral};
}

} // namespace rurire
