#pragma once

// The dashboard's tiles: the four metric tiles (Device, Songs, Remote, Doruri URL) and the two output
// tiles (Pro Tools, MIDI). Each shows a DashboardTile and hands its action to the caller on a click.
// Main thread only.

#include "UI/Status/ClickableTile.h"
#include "UI/Status/DashboardModel.h"

#include <functional>

class ActionBadge;
class CopyValueButton;
class FittedLabel;
class LineLimitedLabel;
class QLabel;
class StatusPill;
class ToneIcon;

// Runs a tile's action; the view that owns the tiles decides what it does.
using DashboardActionHandler = std::function<void(DashboardAction)>;

// What both kinds of tile share: the gradient face, the tone icon, the title and the action.
class DashboardTileView : public ClickableTile
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString value READ value)
    Q_PROPERTY(QString detail READ detail)

public:
    void setTile(const DashboardTile& tile);
    const DashboardTile& tile() const { return m_tile; }
    QString title() const { return m_tile.title; }
    QString value() const { return m_tile.value; }
    QString detail() const { return m_tile.detail; }
    ToneIcon* icon() const { return m_icon; }
    ActionBadge* badge() const { return m_badge; }

protected:
    DashboardTileView(DashboardActionHandler handler, const QFont& titleFont, QWidget* parent);

    // Shows the parts each kind of tile draws its own way.
    virtual void showContent(const DashboardTile& tile) = 0;
    virtual QString toolTipFor(const DashboardTile& tile) const = 0;

    QLabel* titleLabel() const { return m_title; }

private:
    DashboardActionHandler m_handler;
    DashboardTile m_tile;
    bool m_shown = false;
    ToneIcon* m_icon;
    QLabel* m_title;
    ActionBadge* m_badge;
};

class DashboardMetricTile : public DashboardTileView
{
    Q_OBJECT

public:
    explicit DashboardMetricTile(DashboardActionHandler handler, QWidget* parent = nullptr);

    CopyValueButton* copyButton() const { return m_copy; }

private:
    void showContent(const DashboardTile& tile) override;
    QString toolTipFor(const DashboardTile& tile) const override;

    FittedLabel* m_value;
    LineLimitedLabel* m_detail;
    CopyValueButton* m_copy;
};

class OutputDashboardTile : public DashboardTileView
{
    Q_OBJECT

public:
    explicit OutputDashboardTile(DashboardActionHandler handler, QWidget* parent = nullptr);

    StatusPill* pill() const { return m_pill; }

private:
    void showContent(const DashboardTile& tile) override;
    QString toolTipFor(const DashboardTile& tile) const override;

    FittedLabel* m_detail;
    StatusPill* m_pill;
    FittedLabel* m_value;
};
