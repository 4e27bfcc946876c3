#pragma once

// A widget that paints a rounded fill and outline behind its children, optionally with a soft shadow;
// the base of the cards, panels and tiles. Its frame is drawn once per size and look and then copied, and
// setting the look it already has repaints nothing. Main thread only.

#include <QBrush>
#include <QColor>
#include <QWidget>

class TaviShadow;

class RoundedPanel : public QWidget
{
    Q_OBJECT

public:
    explicit RoundedPanel(QWidget* parent = nullptr);

    void setFill(const QBrush& fill);
    void setRadius(qreal radius);
    void setOutline(const QColor& color, qreal width = 1.0);
    // Once per panel: the shadow is painted by the parent under this panel.
    TaviShadow* addShadow(const QColor& color, qreal blur, QPointF offset);

    const QBrush& fill() const { return m_fill; }
    const QColor& outlineColor() const { return m_outline; }
    qreal outlineWidth() const { return m_outlineWidth; }
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_fill;
    qreal m_radius = 12;
    QColor m_outline;
    qreal m_outlineWidth = 1.0;
};
