/*
 * Maps a tab to a newly built widget tree; every view but the help one is handed the shared state
 * by reference. Status, songs, commands and help are one view each, while the settings page is put
 * together here from its panels.
 */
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
    // With the 18 between them, two columns of 430 need 878 of width; a narrower page puts the two
    // panels one above the other.
    auto* grid = new AdaptiveGridLayout(430, 18, 0, gridHost);
    grid->addWidget(new OutputsPanel(state));
    grid->addWidget(new PairingPanel(state));
    // One column is taller than two, so the height the host needs depends on its width, and the
    // policy declares that.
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
    // The switch has no default, so a compiler can warn when a new tab lacks a case. Passing a
    // value outside the enum is undefined behaviour here.
    Q_UNREACHABLE();
}

} // namespace TabPageFactory
