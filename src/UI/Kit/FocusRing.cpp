#include "UI/Kit/FocusRing.h"

#include "UI/Kit/TaviTheme.h"

#include <QPainter>

namespace rurire {

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius)
{
    constexpr qreal width = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(TaviTheme::white(0.92), width));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2;
    const qreal r = qMax<qreal>(0, radius - inset);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), r, r);
    painter.restore();
}

} // namespace rurire
