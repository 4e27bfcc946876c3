#pragma once

// The soft drop shadow under a rounded widget of the kit. Main thread only.

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>

class QPainter;
class QWidget;

// A soft shadow under a rounded widget, painted by the widget's parent or by another ancestor (a widget
// cannot paint outside its own rectangle). Attach one per widget; it follows the widget's moves, size and
// visibility.
class TaviShadow final : public QObject
{
public:
    TaviShadow(QWidget* target, qreal radius, const QColor& color, qreal blur, QPointF offset);

    // Leaves the painting to `ancestor`, which calls paintShadowsOn at the end of its own paint event, so
    // the shadow reaches beyond the parent's rectangle and lies over what the ancestor paints.
    void setPaintedBy(QWidget* ancestor);
    static void paintShadowsOn(QWidget* ancestor, QPainter& painter);
    ~TaviShadow() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();
    void watch(QWidget* canvas);
    void paintUnderTarget(QPainter& painter);
    QRect shadowRect() const;

    QWidget* m_target;
    QPointer<QWidget> m_canvas;
    bool m_fixedCanvas = false;
    const QWidget* m_registeredCanvas = nullptr; // the key of this shadow among those ancestors paint
    qreal m_radius;
    QColor m_color;
    qreal m_blur;
    QPointF m_offset;
};
