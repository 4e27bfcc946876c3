/*
 * Carries out a dashboard click on the coordinator: nothing, arming, or switching one output on
 * and recording that as the last command.
 */
#include "UI/Status/DashboardActions.h"

#include "Coordinator/RurireState.h"

namespace rurire {

void runDashboardAction(RurireState& state, DashboardAction action)
{
    // A copy of the whole settings is edited and written back, so enabling one output leaves the
    // other as it was.
    RurireOutputSettings settings = state.outputSettings();
    switch (action) {
    case DashboardAction::none:
        return;
    case DashboardAction::arm:
        state.armFromDashboard();
        return;
    case DashboardAction::enableProTools:
        settings.proToolsEnabled = true;
        state.setOutputSettings(settings);
        state.setLastCommand(QStringLiteral("Enable Pro Tools Output"));
        return;
    case DashboardAction::enableMidi:
        settings.midiEnabled = true;
        state.setOutputSettings(settings);
        state.setLastCommand(QStringLiteral("Enable MIDI Output"));
        return;
    }
}

} // namespace rurire
