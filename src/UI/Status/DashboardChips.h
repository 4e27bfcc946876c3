#pragma once

// The dashboard's chips: the hero's two chips, the activity strip's three items and the last-trigger
// panel's result chips. Each shows a DashboardChip: an icon tile beside a title and a value.
// Main thread only.

#include "UI/Kit/RoundedPanel.h"
#include "UI/Status/DashboardModel.h"

#include <optional>

class FittedLabel;
class LineLimitedLabel;
class QLabel;
class ToneIcon;

class DashboardChipView : public RoundedPanel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString value READ value)

public:
    enum class Kind {
        heroChip, // on the hero panel: upper-case title, dark fill, one-line value
        activityItem, // in the activity strip: one-line value
        triggerResult, // in the last-trigger panel: the dashboard icon, a value of two lines, a toned outline
    };

    explicit DashboardChipView(Kind kind, QWidget* parent = nullptr);

    void setChip(const DashboardChip& chip);
    const DashboardChip& chip() const; // an empty chip until one is set
    QString title() const { return chip().title; }
    QString value() const { return chip().value; }
    ToneIcon* icon() const { return m_icon; }

private:
    Kind m_kind;
    std::optional<DashboardChip> m_shown;
    ToneIcon* m_icon;
    QLabel* m_title;
    FittedLabel* m_oneLine = nullptr;
    LineLimitedLabel* m_lines = nullptr;
};
