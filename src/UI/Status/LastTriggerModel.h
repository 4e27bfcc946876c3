#pragma once

// What the last-trigger panel shows for one LastTriggerStatus, and the rules of the dashboard's tiles.
// No widgets; main thread.

#include "Model/RurireModels.h"
#include "UI/Status/DashboardModel.h"

#include <QString>

#include <optional>
#include <vector>

class LastTriggerModel
{
public:
    explicit LastTriggerModel(LastTriggerStatus status)
        : m_status(std::move(status))
    {
    }

    bool isOnRecord() const { return m_status.hasTrigger(); }
    QString headerSymbol() const;
    QString triggerTitle() const;
    QString timeText() const;
    // The Pro Tools and MIDI results present, in that order; none without a trigger on record.
    std::vector<DashboardChip> resultChips() const;
    // Shown below the result chips, always in the warning tone.
    std::optional<DashboardChip> warningChip() const;

    // Only the bridge's own words count: the trigger's title, which the text quotes, is taken out first.
    static StatusPillTone resultTone(const QString& text, const QString& title);

private:
    LastTriggerStatus m_status;
};

// The trailing element of a tile's header row.
struct TileTrailing
{
    enum class Kind { none, actionBadge, pill };
    Kind kind = Kind::none;
    PillModel badge;
    bool operator==(const TileTrailing&) const = default;
};

namespace rurire {

TileTrailing metricTileTrailing(const DashboardTile& tile);
TileTrailing outputTileTrailing(const DashboardTile& tile);
// Empty for a tile without an action, which is no button.
QString metricTileToolTip(const DashboardTile& tile);
QString outputTileToolTip(const DashboardTile& tile);
// The label of a metric tile's copy button: its title in lower case.
QString metricTileCopyLabel(const DashboardTile& tile);

} // namespace rurire
