#include "UI/Kit/StatusRules.h"

#include "Model/EnumTable.h"

namespace rurire {

namespace {

struct ProToolsStatusKindRow
{
    ProToolsStatusKind value;
    const char* title; // none: the status's own title
};
constexpr std::array<ProToolsStatusKindRow, 4> proToolsStatusKinds = {{
    {ProToolsStatusKind::connected, "Ready"},
    {ProToolsStatusKind::disconnected, "No Pro Tools session connected"},
    {ProToolsStatusKind::failed, "No Pro Tools session connected"},
    {ProToolsStatusKind::other, nullptr},
}};
static_assert(isInDeclarationOrder(proToolsStatusKinds));

} // namespace

QString proToolsStatusTitle(ProToolsStatusKind kind, const QString& title)
{
    const char* shown = rowOf(proToolsStatusKinds, kind).title;
    return shown ? QString(QLatin1String(shown)) : title;
}

PillModel armedPill(bool isArmed)
{
    return isArmed ? PillModel{QStringLiteral("Armed"), StatusPillTone::danger}
                   : PillModel{QStringLiteral("Disarmed"), StatusPillTone::neutral};
}

} // namespace rurire
