#include "UI/Shell/TabPageFactory.h"

#include "Coordinator/RurireState.h"
#include "UI/Commands/GlobalMIDICommandsPanel.h"
#include "UI/Help/HelpTabView.h"
#include "UI/Kit/AdaptiveGridLayout.h"
#include "UI/Settings/AdvancedDetailsPanel.h"
#include "UI/Settings/ControlPanel.h"
#include "UI/Settings/OutputsPanel.h"
#include "UI/Settings/PairingPanel.h"
#include "UI/Settings/SettingsActionsPanel.h"
#include "UI/Songs/SongsTabView.h"
#include "UI/Status/StatusTabView.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

// An empty page for a view that is not built yet.
QWidget* placeholder(const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("placeholder.") + QLatin1String(name));
    return page;
}

// One line per view: each returns a new widget for the coordinator.
QWidget* statusTabView(RurireState& state)
{
    return new StatusTabView(state);
}
QWidget* songsTabView(RurireState& state)
{
    return new SongsTabView(state);
}
QWidget* globalMIDICommandsPanel(RurireState& state)
{
    return new GlobalMIDICommandsPanel(state);
}
QWidget* helpTabView(RurireState&)
{
    return new HelpTabView;
}
QWidget* outputsPanel(RurireState& state)
{
    return new OutputsPanel(state);
}
QWidget* pairingPanel(RurireState& state)
{
    return new PairingPanel(state);
}
QWidget* controlPanel(RurireState& state)
{
    return new ControlPanel(state);
}
QWidget* settingsActionsPanel(RurireState& state)
{
    return new SettingsActionsPanel(state);
}
QWidget* advancedDetailsPanel(RurireState& state, RurireLogger&)
{
    return new AdvancedDetailsPanel(state);
}

// Outputs and pairing side by side when two 430-wide columns fit, then the control panel, the actions
// and the advanced details, 18 apart.
QWidget* settingsStack(RurireState& state)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settings.stack"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto* gridHost = new QWidget(page);
    gridHost->setObjectName(QStringLiteral("settings.grid"));
    auto* grid = new AdaptiveGridLayout(430, 18, 0, gridHost);
    grid->addWidget(outputsPanel(state));
    grid->addWidget(pairingPanel(state));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    gridHost->setSizePolicy(policy);
    column->addWidget(gridHost);
    column->addWidget(controlPanel(state));
    column->addWidget(settingsActionsPanel(state));
    column->addWidget(advancedDetailsPanel(state, state.logger()));
    return page;
}

} // namespace

namespace TabPageFactory {

QWidget* page(RurireMainTab tab, RurireState& state)
{
    switch (tab) {
    case RurireMainTab::status:
        return statusTabView(state);
    case RurireMainTab::songs:
        return songsTabView(state);
    case RurireMainTab::commands:
        return globalMIDICommandsPanel(state);
    case RurireMainTab::settings:
        return settingsStack(state);
    case RurireMainTab::help:
        return helpTabView(state);
    }
    return placeholder("none");
}

} // namespace TabPageFactory
