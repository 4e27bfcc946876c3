/*
 * Builds three activity chips in an adaptive grid and refills them from an ActivitySummary.
 */
#include "UI/Status/ActivitySummaryStrip.h"

#include "UI/Kit/AdaptiveGridLayout.h"
#include "UI/Status/DashboardChips.h"

ActivitySummaryStrip::ActivitySummaryStrip(QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new AdaptiveGridLayout(220, 10, 3, this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (DashboardChipView*& item : m_items) {
        item = new DashboardChipView(DashboardChipView::Kind::activityItem, this);
        grid->addWidget(item);
    }
}

void ActivitySummaryStrip::setSummary(const ActivitySummary& summary)
{
    // The index is unchecked: items() must keep returning at least three chips, in the order they
    // stand in the strip.
    const std::vector<DashboardChip> items = summary.items();
    for (std::size_t i = 0; i < 3; ++i)
        m_items[i]->setChip(items[i]);
}
