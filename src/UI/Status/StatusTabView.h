#pragma once

// The Status tab: the hero panel, the last trigger beside the two output tiles, the four metric tiles and
// the activity strip. It re-reads the coordinator on every change and writes only on a click (Arm,
// Enable Pro Tools, Enable MIDI). Main thread only.

#include <QWidget>

#include <array>

class ActivitySummaryStrip;
class DashboardHeroPanel;
class DashboardMetricTile;
class LastTriggerPanel;
class OutputDashboardTile;
class RurireState;

class StatusTabView : public QWidget
{
    Q_OBJECT

public:
    explicit StatusTabView(RurireState& state, QWidget* parent = nullptr);

    DashboardHeroPanel* hero() const { return m_hero; }
    LastTriggerPanel* lastTrigger() const { return m_lastTrigger; }
    OutputDashboardTile* proToolsTile() const { return m_proTools; }
    OutputDashboardTile* midiTile() const { return m_midi; }
    // Device, Songs, Remote, Doruri URL.
    DashboardMetricTile* metricTile(int index) const { return m_metrics[index]; }
    ActivitySummaryStrip* activity() const { return m_activity; }

private:
    void refresh();

    RurireState& m_state;
    DashboardHeroPanel* m_hero;
    LastTriggerPanel* m_lastTrigger;
    OutputDashboardTile* m_proTools;
    OutputDashboardTile* m_midi;
    std::array<DashboardMetricTile*, 4> m_metrics;
    ActivitySummaryStrip* m_activity;
};
