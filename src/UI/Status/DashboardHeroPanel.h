#pragma once

// The top of the Status tab: the bridge's headline state and address, the Arm control or the armed
// pill, the enabled outputs, and the Last Action and Doruri chips. Main thread only.

#include "UI/Kit/RoundedPanel.h"
#include "UI/Status/DashboardModel.h"

#include <functional>
#include <optional>

class ActionBadge;
class ClickableTile;
class CopyValueButton;
class DashboardChipView;
class FittedLabel;
class LineLimitedLabel;
class StatusPill;

// The status dot: a small circle in the tone colour with a soft glow around it.
class GlowDot : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(StatusPillTone tone READ tone)

public:
    static constexpr int diameter = 9;
    static constexpr int glow = 6; // room for the glow on each side

    explicit GlowDot(QWidget* parent = nullptr);

    StatusPillTone tone() const { return m_tone; }
    void setTone(StatusPillTone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusPillTone m_tone = StatusPillTone::neutral;
};

class DashboardHeroPanel : public RoundedPanel
{
    Q_OBJECT

public:
    explicit DashboardHeroPanel(std::function<void()> arm, QWidget* parent = nullptr);

    void setHero(const DashboardHero& hero);

    GlowDot* dot() const { return m_dot; }
    FittedLabel* headline() const { return m_headline; }
    LineLimitedLabel* detail() const { return m_detail; }
    CopyValueButton* copyButton() const { return m_copy; }
    ClickableTile* armButton() const { return m_armButton; }
    StatusPill* armedPill() const { return m_armedPill; }
    StatusPill* outputsPill() const { return m_outputsPill; }
    DashboardChipView* chip(int index) const { return m_chips[index]; }

private:
    std::function<void()> m_arm;
    GlowDot* m_dot;
    FittedLabel* m_headline;
    LineLimitedLabel* m_detail;
    CopyValueButton* m_copy;
    ClickableTile* m_armButton;
    StatusPill* m_armedPill;
    StatusPill* m_outputsPill;
    DashboardChipView* m_chips[2];
    std::optional<DashboardHero> m_shown;
};
