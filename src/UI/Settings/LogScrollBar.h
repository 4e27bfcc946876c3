#pragma once

// The log list's scroll bar, opaque in the list's ground so that its repaint stays inside it. Main thread
// only.

#include <QColor>
#include <QRect>
#include <QScrollBar>
#include <QStyleOptionSlider>

// A scroll repaints the bar only when the handle moves by a pixel: over a long log that is one step in many.
class LogScrollBar final : public QScrollBar
{
public:
    explicit LogScrollBar(QWidget* parent);

    void setGround(const QColor& ground);

protected:
    bool event(QEvent* event) override;
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static bool hasHandle(const QStyleOptionSlider& option) { return option.maximum > option.minimum; }
    QRect handleIn(const QStyleOptionSlider& option) const;

    QColor m_ground = Qt::black;
    QStyleOptionSlider m_painted; // the bar as last painted
    QRect m_paintedHandle;
};
