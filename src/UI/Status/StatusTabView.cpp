/*
 * Builds the tab's widgets once, then refills them in place. refresh() takes a snapshot of the
 * coordinator, wraps it in a model and hands the hero, tiles and activity strip their parts.
 * Clicks travel the other way, through one handler that runs the chosen action on the same state.
 * The last-trigger panel is given the state itself, so refresh() leaves it out.
 */
#include "UI/Status/StatusTabView.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/AdaptiveGridLayout.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Status/ActivitySummaryStrip.h"
#include "UI/Status/DashboardActions.h"
#include "UI/Status/DashboardHeroPanel.h"
#include "UI/Status/DashboardTiles.h"
#include "UI/Status/LastTriggerPanel.h"

#include <QBoxLayout>

StatusTabView::StatusTabView(RurireState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    // Captures `this`, so it must not outlive the tab; the widgets that receive it are created
    // below the tab in the parent tree.
    const DashboardActionHandler run
        = [this](DashboardAction action) { rurire::runDashboardAction(m_state, action); };
    // The hero's callback takes no argument, so its action is fixed here, while the tiles get the
    // whole handler.
    m_hero = new DashboardHeroPanel([run] { run(DashboardAction::arm); }, this);
    m_hero->setObjectName(QStringLiteral("dash.hero"));

    auto* primary = new QWidget(this);
    auto* primaryGrid = new AdaptiveGridLayout(360, 14, 2, primary);
    primaryGrid->setContentsMargins(0, 0, 0, 0);
    m_lastTrigger = new LastTriggerPanel(state, primary);
    m_lastTrigger->setObjectName(QStringLiteral("dash.lastTrigger"));
    auto* outputs = new QWidget(primary);
    auto* outputColumn = new QVBoxLayout(outputs);
    outputColumn->setContentsMargins(0, 0, 0, 0);
    outputColumn->setSpacing(12);
    m_proTools = new OutputDashboardTile(run, outputs);
    m_proTools->setObjectName(QStringLiteral("dash.tile.proTools"));
    m_midi = new OutputDashboardTile(run, outputs);
    m_midi->setObjectName(QStringLiteral("dash.tile.midi"));
    outputColumn->addWidget(m_proTools);
    outputColumn->addWidget(m_midi);
    primaryGrid->addWidget(m_lastTrigger);
    primaryGrid->addWidget(outputs);

    auto* metrics = new QWidget(this);
    auto* metricGrid = new AdaptiveGridLayout(170, 12, 4, metrics);
    metricGrid->setContentsMargins(0, 0, 0, 0);
    // The order is the index order of metricTile() and of the model's metricTiles(): index 2 is
    // the remote tile in all three.
    const char* const names[] = {"dash.tile.device", "dash.tile.songs", "dash.tile.remote", "dash.tile.url"};
    for (std::size_t i = 0; i < m_metrics.size(); ++i) {
        m_metrics[i] = new DashboardMetricTile(run, metrics);
        m_metrics[i]->setObjectName(QLatin1String(names[i]));
        metricGrid->addWidget(m_metrics[i]);
    }

    m_activity = new ActivitySummaryStrip(this);
    m_activity->setObjectName(QStringLiteral("dash.activity"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(m_hero);
    layout->addWidget(primary);
    layout->addWidget(metrics);
    layout->addWidget(m_activity);
    // Takes up spare height, so the panels stay at the top of a tall window.
    layout->addStretch(1);

    // refresh() writes through the widget pointers, so following starts only once they are all
    // set.
    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &StatusTabView::refresh);
    refresh();
}

void StatusTabView::refresh()
{
    const DashboardModel model(DashboardSnapshot::of(m_state));
    m_hero->setHero(model.hero());
    m_proTools->setTile(model.proToolsTile());
    m_midi->setTile(model.midiTile());
    const std::vector<DashboardTile> metrics = model.metricTiles();
    // Bounded by the widgets, so the model must supply at least four tiles.
    for (std::size_t i = 0; i < m_metrics.size(); ++i)
        m_metrics[i]->setTile(metrics[i]);
    m_activity->setSummary(model.activity());
}
