#pragma once

// The dashboard's writes to the coordinator, run on the main thread when the user clicks.

#include "UI/Status/DashboardModel.h"

class RurireState;

namespace rurire {

void runDashboardAction(RurireState& state, DashboardAction action);

} // namespace rurire
