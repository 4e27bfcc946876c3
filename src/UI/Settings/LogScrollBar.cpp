#include "UI/Settings/LogScrollBar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

LogScrollBar::LogScrollBar(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{
}

void LogScrollBar::setGround(const QColor& ground)
{
    m_ground = ground;
    update();
}

bool LogScrollBar::event(QEvent* event)
{
    const bool handled = QScrollBar::event(event);
    // The style takes the opacity away as it polishes a scroll bar; without it every repaint of the bar
    // would paint the list, the bar's container and whatever else lies under it first.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_OpaquePaintEvent);
    return handled;
}

void LogScrollBar::sliderChange(SliderChange change)
{
    // Between two paints only a new value or range can move the handle, and then only where it was and
    // where it goes change: the track around it stays as drawn. Any other change repaints the bar.
    if (change == SliderValueChange || change == SliderRangeChange) {
        const bool hadHandle = hasHandle(m_painted);
        m_painted.minimum = minimum();
        m_painted.maximum = maximum();
        m_painted.sliderPosition = sliderPosition();
        m_painted.sliderValue = value();
        if (hasHandle(m_painted) == hadHandle) {
            const QRect handle = handleIn(m_painted);
            if (hadHandle && handle != m_paintedHandle)
                update(QRegion(handle) | m_paintedHandle);
            return;
        }
    }
    QScrollBar::sliderChange(change);
}

void LogScrollBar::paintEvent(QPaintEvent* event)
{
    QPainter(this).fillRect(event->rect(), m_ground);
    QScrollBar::paintEvent(event);
    initStyleOption(&m_painted);
    m_paintedHandle = handleIn(m_painted);
}

QRect LogScrollBar::handleIn(const QStyleOptionSlider& option) const
{
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}
