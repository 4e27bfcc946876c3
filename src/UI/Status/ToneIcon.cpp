/*
 * Paints a rounded box and a symbol from a single tone colour, using fainter versions of it for
 * fill and outline. The style is fixed at construction; the setters change only symbol and tone,
 * and paintEvent() works out the colour anew each time.
 */
#include "UI/Status/ToneIcon.h"

#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"

#include <QPainter>

ToneIcon::Style ToneIcon::dashboard(qreal size)
{
    // A size of 40 gives a symbol of 18.4 pixels, while the radius stays 10 at every size.
    return {.size = size, .radius = 10, .symbolPixels = size * 0.46, .fillAlpha = 0.14, .outlineAlpha = 0.26};
}

ToneIcon::Style ToneIcon::chip()
{
    return {.size = 24,
        .radius = 7,
        .symbolPixels = qreal(TaviTheme::pixelSize(TaviTextStyle::caption)) * 1.1,
        .fillAlpha = 0.12,
        .outlineAlpha = 0};
}

ToneIcon::ToneIcon(const Style& style, const QString& symbol, StatusPillTone tone, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_symbol(symbol)
    , m_tone(tone)
{
    const int side = qRound(style.size);
    setFixedSize(side, side);
}

void ToneIcon::setSymbol(const QString& symbol)
{
    // An unchanged value schedules no repaint, so callers may set it on every refresh.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void ToneIcon::setTone(StatusPillTone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

void ToneIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = TaviTheme::toneColor(m_tone, TaviTheme::dashboardNeutralAlpha);
    const QRectF box(rect());
    // With an outlineAlpha of 0, as in chip(), the outline gets a transparent colour and zero
    // width.
    rurire::paintRoundedBox(painter, box, m_style.radius, TaviTheme::withAlpha(color, m_style.fillAlpha),
        m_style.outlineAlpha > 0 ? TaviTheme::withAlpha(color, m_style.outlineAlpha)
                                 : QColor(Qt::transparent),
        m_style.outlineAlpha > 0 ? 1.0 : 0.0);
    TaviIcons::paintSymbol(painter, box, m_symbol, m_style.symbolPixels, color);
}
