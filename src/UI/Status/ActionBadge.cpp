/*
 * Measures and draws the action badge. The static painter needs just a QPainter, a rectangle, a
 * title and a tone, so the widget's paintEvent forwards to it. Measuring and painting share the
 * paddings, spacing, font and arrow size; change one side alone and the title may no longer fit
 * the hinted size.
 */
#include "UI/Status/ActionBadge.h"

#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal padH = 10;
constexpr qreal padV = 7;
constexpr qreal spacing = 6;

QFont badgeFont()
{
    return TaviTheme::font(TaviTextStyle::caption, QFont::Bold);
}

qreal arrowSide()
{
    return TaviTheme::pixelSize(TaviTextStyle::caption) * 1.1;
}

} // namespace

QSize ActionBadgePainter::sizeHint(const QString& title)
{
    const QFontMetricsF metrics(badgeFont());
    // With a title 30 wide and an arrow of 12.1, this is 10 + 30 + 6 + 12.1 + 10 = 68.1, rounded
    // up to 69 so that no fraction is cut off.
    const qreal width = padH + metrics.horizontalAdvance(title) + spacing + arrowSide() + padH;
    const qreal height = padV + qMax(metrics.height(), arrowSide()) + padV;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void ActionBadgePainter::paint(
    QPainter& painter, const QRectF& rect, const QString& title, StatusPillTone tone)
{
    const QColor color = TaviTheme::toneColor(tone, TaviTheme::dashboardNeutralAlpha);
    rurire::paintCapsule(painter, rect, TaviTheme::withAlpha(color, 0.22), TaviTheme::withAlpha(color, 0.45));
    const QRectF content = rect.adjusted(padH, padV, -padH, -padV);
    const QRectF arrow(content.right() - arrowSide(), content.top(), arrowSide(), content.height());
    // In that 69-wide badge the arrow starts at 46.9, which leaves 46.9 - 6 - 10 = 30.9 for the
    // title.
    const QRectF text(content.left(), rect.top(), arrow.left() - spacing - content.left(), rect.height());
    rurire::paintFittedText(painter, text, title, badgeFont(), Qt::white, 1.0);
    TaviIcons::paintSymbol(painter, arrow, QStringLiteral("arrow.right"), arrowSide(), Qt::white);
}

void ActionBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ActionBadgePainter::paint(painter, QRectF(rect()), title(), tone());
}
