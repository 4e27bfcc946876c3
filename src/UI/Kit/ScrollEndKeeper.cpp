#include "UI/Kit/ScrollEndKeeper.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <limits>

namespace {

int topIn(const QWidget* content, const QWidget* widget)
{
    return widget->mapTo(content, QPoint()).y();
}

} // namespace

ScrollEndKeeper::ScrollEndKeeper(QScrollArea& area)
    : QObject(&area)
    , m_area(area)
{
    QScrollBar* bar = area.verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, this, &ScrollEndKeeper::noteWhatIsShown);
    // The range changes once the content has taken its new size, with every widget in its new place, and
    // before the bar's value is bounded by the new range.
    QObject::connect(bar, &QScrollBar::rangeChanged, this, &ScrollEndKeeper::follow);
    // Where the pointer is when it comes onto a control or presses it, before what that press changes: a
    // widget shown in a layout moves its siblings at once.
    QCoreApplication::instance()->installEventFilter(this);
    noteWhatIsShown();
}

bool ScrollEndKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::MouseButtonPress)
        return false;
    const QWidget* content = m_area.widget();
    if (watched->isWidgetType() && content && content->isAncestorOf(static_cast<QWidget*>(watched)))
        noteWhatIsShown();
    return false;
}

void ScrollEndKeeper::noteWhatIsShown()
{
    const QScrollBar* bar = m_area.verticalScrollBar();
    m_atEnd = bar->maximum() > bar->minimum() && bar->value() == bar->maximum();
    m_anchor = nullptr;
    QWidget* content = m_area.widget();
    if (!content)
        return;
    if (!m_atEnd) {
        const QWidget* viewport = m_area.viewport();
        const QPoint pointer = viewport->mapFromGlobal(QCursor::pos());
        if (!viewport->isVisible() || !viewport->rect().contains(pointer))
            return;
        m_anchor = content->childAt(content->mapFrom(viewport, pointer));
        if (m_anchor)
            m_anchorTop = topIn(content, m_anchor);
        return;
    }
    // Every widget whose top lies below a growth above the view moves down with it; the nearest one to the
    // view's top lies above any growth inside the view.
    int nearest = std::numeric_limits<int>::max();
    for (QWidget* widget : content->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(content))
            continue;
        const int top = topIn(content, widget);
        if (top >= bar->value() && top < nearest) {
            nearest = top;
            m_anchor = widget;
        }
    }
    m_anchorTop = nearest;
}

void ScrollEndKeeper::follow()
{
    QScrollBar* bar = m_area.verticalScrollBar();
    const QWidget* content = m_area.widget();
    if (content && m_atEnd && !m_anchor)
        bar->setValue(bar->maximum());
    else if (content && m_anchor && m_anchor->isVisibleTo(content))
        bar->setValue(bar->value() + topIn(content, m_anchor) - m_anchorTop);
    noteWhatIsShown();
}
