#pragma once

// The looks the dashboard's panels share. Main thread only.

#include <QtGlobal>

class RoundedPanel;

namespace rurire {

// The tiles' gradient from the dashboard's top grey (top-leading) to its bottom grey (bottom-trailing),
// outlined in the dashboard stroke.
void styleDashboardTile(RoundedPanel& panel, qreal radius);

} // namespace rurire
