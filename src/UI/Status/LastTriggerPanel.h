#pragma once

// The dashboard's last-trigger panel: what the last song, command or note did, with one chip per output
// that took part and its warning, or a waiting block before the first trigger. It reads only the
// coordinator's lastTriggerStatus. Main thread only.

#include "Model/RurireModels.h"
#include "UI/Kit/RoundedPanel.h"

#include <optional>

class FittedLabel;
class RurireState;
class StatusPill;
class ToneIcon;
class DashboardChipView;

class LastTriggerPanel : public RoundedPanel
{
    Q_OBJECT
    Q_PROPERTY(QString triggerTitle READ triggerTitle)
    Q_PROPERTY(QString timeText READ timeText)

public:
    explicit LastTriggerPanel(RurireState& state, QWidget* parent = nullptr);

    // Shows `status`; the same status again changes nothing.
    void showStatus(const LastTriggerStatus& status);

    QString triggerTitle() const;
    QString timeText() const;
    ToneIcon* headerIcon() const { return m_headerIcon; }
    QWidget* waitingBlock() const { return m_waiting; }
    // The two cells of the result grid, filled in order (Pro Tools before MIDI), and the warning chip.
    DashboardChipView* resultChip(int index) const { return index == 0 ? m_firstResult : m_secondResult; }
    DashboardChipView* warningChip() const { return m_warning; }

private:
    void refresh();

    RurireState& m_state;
    std::optional<LastTriggerStatus> m_shown;
    ToneIcon* m_headerIcon;
    FittedLabel* m_title;
    StatusPill* m_time;
    QWidget* m_chips;
    DashboardChipView* m_firstResult;
    DashboardChipView* m_secondResult;
    DashboardChipView* m_warning;
    QWidget* m_waiting;
};
