/*
 * Turns a rounded panel into a button while it holds an action. setAction switches the tooltip,
 * focus, cursor and accessible description together. A left press just sets m_pressed, and a
 * release inside the tile then calls activate(), as a press key does directly.
 */
#include "UI/Status/ClickableTile.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/KitButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

ClickableTile::ClickableTile(QWidget* parent)
    : RoundedPanel(parent)
{
}

void ClickableTile::setAction(std::function<void()> action, const QString& toolTip)
{
    m_action = std::move(action);
    // Read from m_action, as the parameter has been moved from.
    const bool clickable = bool(m_action);
    setToolTip(clickable ? toolTip : QString());
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleDescription(clickable ? toolTip : QString());
    // A press begun before the action was removed must not click on release.
    if (!clickable)
        m_pressed = false;
}

void ClickableTile::activate()
{
    // The action may replace itself (arming removes the Arm action): run a copy.
    if (const std::function<void()> action = m_action)
        action();
}

void ClickableTile::passMouseThrough(std::initializer_list<QWidget*> keep)
{
    // The search is recursive but covers only children that exist now, so call this after building
    // the contents.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (std::find(keep.begin(), keep.end(), child) == keep.end())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void ClickableTile::mousePressEvent(QMouseEvent* event)
{
    m_pressed = isClickable() && event->button() == Qt::LeftButton;
    event->setAccepted(m_pressed);
}

void ClickableTile::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click
        = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, which may change the tile.
    m_pressed = false;
    if (click)
        activate();
}

void ClickableTile::paintEvent(QPaintEvent* event)
{
    RoundedPanel::paintEvent(event);
    if (rurire::hasKeyboardFocus(*this)) {
        QPainter painter(this);
        // A radius of 1000 on a 60 by 34 tile becomes 17, a full capsule.
        rurire::paintFocusRing(painter, QRectF(rect()), qMin(radius(), qMin(width(), height()) / 2.0));
    }
}

void ClickableTile::keyPressEvent(QKeyEvent* event)
{
    if (isClickable() && rurire::takePressKey(*event, [this] { activate(); }))
        return;
    RoundedPanel::keyPressEvent(event);
}
