/*
 * Gives a panel the dashboard tile's fill, corner radius and outline; a caller that wants another
 * outline sets it afterwards.
 */
#include "UI/Status/DashboardStyle.h"

#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

namespace rurire {

void styleDashboardTile(RoundedPanel& panel, qreal radius)
{
    panel.setFill(
        unitGradient({0, 0}, {1, 1}, {TaviTheme::dashboardGrayTop(), TaviTheme::dashboardGrayBottom()}));
    panel.setRadius(radius);
    panel.setOutline(TaviTheme::dashboardStroke());
}

} // namespace rurire
