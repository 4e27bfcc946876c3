/*
 * Holds back a view's refresh while the view cannot be seen. changed() either refreshes at once or
 * sets m_stale, and the event filter on the view and its ancestors pays the debt when one of them
 * is shown, moved or resized. Many changes while hidden thus cost one refresh.
 */
#include "UI/Kit/VisibleRefresh.h"

#include <QEvent>
#include <QWidget>

VisibleRefresh::VisibleRefresh(QWidget& view, std::function<void()> refresh)
    : QObject(&view)
    , m_view(view)
    , m_refresh(std::move(refresh))
{
    watchAncestors();
}

void VisibleRefresh::changed()
{
    if (!rurire::isOnScreen(m_view)) {
        m_stale = true;
        return;
    }
    // Cleared before the refresh, so a change noted while it runs is not wiped out afterwards.
    m_stale = false;
    m_refresh();
}

bool rurire::isOnScreen(const QWidget& widget)
{
    if (!widget.isVisible())
        return false;
    // The widget's rectangle clipped by every widget it lies in (not QWidget::visibleRegion, which also takes
    // away the widget's own opaque children, and costs a walk over the siblings of each ancestor).
    QRect shown = widget.rect();
    // A widget at y 500 in a viewport 300 high has an empty intersection and counts as off screen.
    // The parent is never null here, as a widget without one is a window and ends the loop.
    for (const QWidget* inner = &widget; !inner->isWindow() && !shown.isEmpty();
         inner = inner->parentWidget())
        shown = shown.translated(inner->pos()) & inner->parentWidget()->rect();
    return !shown.isEmpty();
}

void VisibleRefresh::watchAncestors()
{
    for (const QPointer<QWidget>& widget : m_watched) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget* widget = &m_view; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.emplace_back(widget);
    }
}

bool VisibleRefresh::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        if (m_stale && rurire::isOnScreen(m_view)) {
            // Cleared first, since the refresh may itself resize a watched widget and come back
            // here.
            m_stale = false;
            m_refresh();
        }
        break;
    default:
        break;
    }
    return false;
}
