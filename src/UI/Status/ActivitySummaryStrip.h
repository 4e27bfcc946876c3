#pragma once

// The bottom row of the Status tab: last action, last status and last sync. Main thread only.

#include "UI/Status/DashboardModel.h"

#include <QWidget>

class DashboardChipView;

class ActivitySummaryStrip : public QWidget
{
    Q_OBJECT

public:
    explicit ActivitySummaryStrip(QWidget* parent = nullptr);

    void setSummary(const ActivitySummary& summary);
    DashboardChipView* item(int index) const { return m_items[index]; }

private:
    DashboardChipView* m_items[3];
};
