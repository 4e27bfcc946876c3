#pragma once

// A rounded dashboard tile whose whole face is a button while it has an action: clicked with the mouse,
// or with Return once focused by Tab. Without an action it is plain and has no tooltip.
// Main thread only.

#include "UI/Kit/RoundedPanel.h"

#include <functional>

class ClickableTile : public RoundedPanel
{
    Q_OBJECT
    Q_PROPERTY(bool clickable READ isClickable)

public:
    explicit ClickableTile(QWidget* parent = nullptr);

    // An empty action makes the tile plain again; the tooltip is shown only with an action.
    void setAction(std::function<void()> action, const QString& toolTip);
    bool isClickable() const { return bool(m_action); }
    // Runs the action, as a click does.
    void activate();

protected:
    // Children let the mouse through to the tile, except the given ones (a copy button, say).
    void passMouseThrough(std::initializer_list<QWidget*> keep);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_pressed = false;
};
