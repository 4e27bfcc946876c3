/*
 * Keeps a fill, a corner radius and an outline, and paints them as one box over the widget's whole
 * rectangle. Each setter compares before it stores, and asks for a repaint only on a real change.
 */
#include "UI/Kit/RoundedPanel.h"

#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviShadow.h"

#include <QPainter>

RoundedPanel::RoundedPanel(QWidget* parent)
    : QWidget(parent)
{
}

void RoundedPanel::setFill(const QBrush& fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    update();
}

void RoundedPanel::setRadius(qreal radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    update();
}

void RoundedPanel::setOutline(const QColor& color, qreal width)
{
    if (m_outline == color && m_outlineWidth == width)
        return;
    m_outline = color;
    m_outlineWidth = width;
    update();
}

// Call after setRadius: the shadow is given the radius held now, and setRadius passes no later
// value on to it.
TaviShadow* RoundedPanel::addShadow(const QColor& color, qreal blur, QPointF offset)
{
    return new TaviShadow(this, m_radius, color, blur, offset);
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    rurire::paintRoundedBox(painter, QRectF(rect()), m_radius, m_fill, m_outline, m_outlineWidth);
}
