/*
 * Measures and paints a tile with a tinted icon at the left and two lines of text, the value above
 * the title. The fonts and spacings here feed both the size calculations and the painting, so a
 * change to one of them moves both together. InfoTile holds the current content and passes it to
 * the stateless painter at each paint.
 */
#include "UI/Kit/InfoTile.h"

#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal padding = 10;
constexpr qreal iconBox = 28;
constexpr qreal spacing = 10;
constexpr qreal lineGap = 2;

QFont valueFont()
{
    return TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold);
}
QFont titleFont()
{
    return TaviTheme::font(TaviTextStyle::caption);
}

// Height of the two text lines with the gap between them; paint() uses it again to centre the pair
// against the icon.
qreal textHeight()
{
    return QFontMetricsF(valueFont()).height() + lineGap + QFontMetricsF(titleFont()).height();
}

} // namespace

// The taller of icon and text decides: a text height of 24 gives 10 + 28 + 10 = 48, one of 40
// gives 60. It does not depend on the content, so tiles share one height.
int InfoTilePainter::height()
{
    return int(std::ceil(padding + qMax(iconBox, textHeight()) + padding));
}

void InfoTilePainter::paint(QPainter& painter, const QRectF& rect, const QString& title, const QString& value,
    const QString& systemImage, StatusPillTone tone)
{
    rurire::paintRoundedBox(painter, rect, 12, TaviTheme::softFill(), TaviTheme::stroke());
    const QColor color = TaviTheme::toneColor(tone, TaviTheme::infoTileNeutralAlpha);
    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    const QRectF icon(inner.left(), inner.center().y() - iconBox / 2, iconBox, iconBox);
    rurire::paintRoundedBox(painter, icon, 8, TaviTheme::withAlpha(color, 0.14), Qt::transparent, 0);
    TaviIcons::paintSymbol(painter, icon, systemImage,
        TaviTheme::font(TaviTextStyle::body, QFont::DemiBold).pixelSize() * 1.1, color);

    // In a tile 200 wide starting at 0, the icon spans 10 to 38, the text starts at 48 and has 142
    // left before the right padding.
    const qreal x = icon.right() + spacing;
    const qreal top = inner.center().y() - textHeight() / 2;
    const qreal width = inner.right() - x;
    const qreal valueHeight = QFontMetricsF(valueFont()).height();
    rurire::paintFittedText(painter, QRectF(x, top, width, valueHeight), value, valueFont(), Qt::white, 0.78);
    rurire::paintFittedText(painter,
        QRectF(x, top + valueHeight + lineGap, width, QFontMetricsF(titleFont()).height()), title,
        titleFont(), TaviTheme::muted(), 1.0);
}

InfoTile::InfoTile(const QString& title, const QString& value, const QString& systemImage,
    StatusPillTone tone, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_value(value)
    , m_systemImage(systemImage)
    , m_tone(tone)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The title stays as constructed. Passing the content already shown returns early and schedules no
// repaint.
void InfoTile::set(const QString& value, const QString& systemImage, StatusPillTone tone)
{
    if (value == m_value && systemImage == m_systemImage && tone == m_tone)
        return;
    m_value = value;
    m_systemImage = systemImage;
    m_tone = tone;
    update();
}

// Wide enough for the longer of the two lines, rounded up so that a fraction of a pixel is not cut
// off.
QSize InfoTile::sizeHint() const
{
    const qreal text = qMax(QFontMetricsF(valueFont()).horizontalAdvance(m_value),
        QFontMetricsF(titleFont()).horizontalAdvance(m_title));
    return QSize(int(std::ceil(padding + iconBox + spacing + text + padding)), InfoTilePainter::height());
}

QSize InfoTile::minimumSizeHint() const
{
    // Leaves 30 for the text whatever its length: 10 + 28 + 10 + 30 + 10 = 88 wide.
    return QSize(int(padding + iconBox + spacing + 30 + padding), InfoTilePainter::height());
}

void InfoTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    InfoTilePainter::paint(painter, QRectF(rect()), m_title, m_value, m_systemImage, m_tone);
}
