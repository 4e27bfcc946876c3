/*
 * Measures and paints a capsule with a dot and a bold caption title. The painter's sizeHint and
 * paint work from the same padding constants and font, so a change to one layout must be made in
 * the other. The widget holds only a title and a tone and hands both to the painter on each paint.
 * Its setters all go through set, which decides whether a layout pass or a repaint is needed.
 */
#include "UI/Kit/StatusPill.h"

#include "UI/Kit/TaviPainting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal dot = 7;
constexpr qreal spacing = 7;
constexpr qreal padV = 7;
constexpr qreal padH = 10;

QFont pillFont()
{
    return TaviTheme::font(TaviTextStyle::caption, QFont::Bold);
}

} // namespace

QSize StatusPillPainter::sizeHint(const QString& title)
{
    const QFontMetricsF metrics(pillFont());
    // A title 40.2 wide gives 10 + 7 + 7 + 40.2 + 10 = 74.2, rounded up to 75, so the title has
    // its full width at the hinted size.
    const qreal width = padH + dot + spacing + metrics.horizontalAdvance(title) + padH;
    const qreal height = padV + qMax(dot, metrics.height()) + padV;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void StatusPillPainter::paint(
    QPainter& painter, const QRectF& rect, const QString& title, StatusPillTone tone)
{
    const QColor color = TaviTheme::toneColor(tone, TaviTheme::pillNeutralAlpha);
    rurire::paintCapsule(painter, rect, TaviTheme::withAlpha(color, 0.18), TaviTheme::withAlpha(color, 0.5));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QRectF dotRect(rect.left() + padH, rect.center().y() - dot / 2, dot, dot);
    painter.drawEllipse(dotRect);
    painter.restore();
    const QRectF textRect(dotRect.right() + spacing, rect.top(),
        rect.right() - padH - dotRect.right() - spacing, rect.height());
    rurire::paintFittedText(painter, textRect, title, pillFont(), Qt::white, 1.0);
}

StatusPill::StatusPill(const QString& title, StatusPillTone tone, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_tone(tone)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPill::setTitle(const QString& title)
{
    set(title, m_tone);
}

void StatusPill::setTone(StatusPillTone tone)
{
    set(m_title, tone);
}

void StatusPill::set(const QString& title, StatusPillTone tone)
{
    if (title == m_title && tone == m_tone)
        return;
    // The tone plays no part in sizeHint, so only a new title asks the layout for another size.
    const bool resized = title != m_title;
    m_title = title;
    m_tone = tone;
    if (resized)
        updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    return StatusPillPainter::sizeHint(m_title);
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    StatusPillPainter::paint(painter, QRectF(rect()), m_title, m_tone);
}
