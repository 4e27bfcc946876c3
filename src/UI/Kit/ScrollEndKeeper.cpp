#include "UI/Kit/ScrollEndKeeper.h"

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
    noteWhatIsShown();
}

void ScrollEndKeeper::noteWhatIsShown()
{
    const QScrollBar* bar = m_area.verticalScrollBar();
    m_atEnd = bar->maximum() > bar->minimum() && bar->value() == bar->maximum();
    m_anchor = nullptr;
    const QWidget* content = m_area.widget();
    if (!m_atEnd || !content)
        return;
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
    if (m_atEnd && content) {
        if (!m_anchor)
            bar->setValue(bar->maximum());
        else if (m_anchor->isVisibleTo(content))
            bar->setValue(bar->value() + topIn(content, m_anchor) - m_anchorTop);
    }
    noteWhatIsShown();
}
