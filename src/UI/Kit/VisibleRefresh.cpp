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
    if (!isOnScreen()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_refresh();
}

bool VisibleRefresh::isOnScreen() const
{
    if (!m_view.isVisible())
        return false;
    // The view's rectangle clipped by every widget it lies in (not QWidget::visibleRegion, which also takes
    // away the view's own opaque children).
    QRect shown = m_view.rect();
    for (const QWidget* widget = &m_view; !widget->isWindow() && !shown.isEmpty();
         widget = widget->parentWidget())
        shown = shown.translated(widget->pos()) & widget->parentWidget()->rect();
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
        if (m_stale && isOnScreen()) {
            m_stale = false;
            m_refresh();
        }
        break;
    default:
        break;
    }
    return false;
}
