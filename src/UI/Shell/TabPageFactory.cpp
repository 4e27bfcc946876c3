#include "UI/Shell/TabPageFactory.h"

#include "UI/Kit/AdaptiveGridLayout.h"
#include "UI/Panels/AdvancedDetailsPanel.h"
#include "UI/Panels/ControlPanel.h"
#include "UI/Panels/GlobalMIDICommandsPanel.h"
#include "UI/Panels/PairingPanel.h"
#include "UI/Panels/SongsTabView.h"
#include "UI/Status/HelpTabView.h"
#include "UI/Status/OutputsPanel.h"
#include "UI/Status/SettingsActionsPanel.h"
#include "UI/Status/StatusTabView.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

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
    grid->addWidget(new OutputsPanel(state));
    grid->addWidget(new PairingPanel(state));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    gridHost->setSizePolicy(policy);
    column->addWidget(gridHost);
    column->addWidget(new ControlPanel(state));
    column->addWidget(new SettingsActionsPanel(state));
    column->addWidget(new AdvancedDetailsPanel(state));
    return page;
}

} // namespace

namespace TabPageFactory {

QWidget* page(RurireMainTab tab, RurireState& state)
{
    switch (tab) {
    case RurireMainTab::status:
        return new StatusTabView(state);
    case RurireMainTab::songs:
        return new SongsTabView(state);
    case RurireMainTab::commands:
        return new GlobalMIDICommandsPanel(state);
    case RurireMainTab::settings:
        return settingsStack(state);
    case RurireMainTab::help:
        return new HelpTabView;
    }
    Q_UNREACHABLE();
}

} // namespace TabPageFactory
