/*
 * Measures and paints a rounded button with an optional icon and a title that shrinks when room is
 * short. The painter is stateless: the size hints and paint share the constants and title font
 * above them, and a Look carries everything one paint needs. The widget keeps its title in the
 * base button's text, builds a Look from its current state on each paint, and runs its action
 * through the clicked signal.
 */
#include "UI/Kit/TaviButton.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal padV = 11;
constexpr qreal padH = 13;
constexpr qreal iconBox = 18;
constexpr qreal spacing = 8;
constexpr qreal minimumHeight = 42;
constexpr qreal radius = 12;
constexpr qreal titleMinimumScale = 0.78;

QFont titleFont()
{
    return TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold);
}

// The gap counts as part of the icon: 18 + 8 = 26 with one, 0 without, so a lone title is centred
// exactly.
qreal iconWidth(bool hasIcon)
{
    return hasIcon ? iconBox + spacing : 0;
}

} // namespace

QSize TaviButtonPainter::sizeHint(const QString& title, bool hasIcon)
{
    const QFontMetricsF metrics(titleFont());
    const qreal width = padH + iconWidth(hasIcon) + std::ceil(rurire::textWidth(titleFont(), title)) + padH;
    // The padding adds 22, so the height passes 42 only when the font is taller than 20.
    const qreal height = qMax(minimumHeight, padV + metrics.height() + padV);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize TaviButtonPainter::minimumSizeHint(bool hasIcon)
{
    const QFontMetricsF metrics(titleFont());
    // Room for one wide letter and an ellipsis is the least a layout may leave. The height does
    // not depend on the title, so an empty one serves to get it.
    const qreal width = padH + iconWidth(hasIcon) + metrics.horizontalAdvance(QStringLiteral("W…")) + padH;
    return QSize(int(std::ceil(width)), sizeHint(QString(), hasIcon).height());
}

QColor TaviButtonPainter::fill(TaviButtonStyle style)
{
    switch (style) {
    case TaviButtonStyle::primary:
        return TaviTheme::withAlpha(TaviTheme::red(), 0.92);
    case TaviButtonStyle::secondary:
        return TaviTheme::controlFill();
    case TaviButtonStyle::destructive:
        return TaviTheme::withAlpha(TaviTheme::deepRed(), 0.95);
    case TaviButtonStyle::stop:
        return TaviTheme::red();
    }
    // Reached only by a value outside the enumerators, which then looks like a secondary button.
    return TaviTheme::controlFill();
}

QColor TaviButtonPainter::outline(TaviButtonStyle style)
{
    switch (style) {
    case TaviButtonStyle::primary:
    case TaviButtonStyle::stop:
        return TaviTheme::white(0.18);
    case TaviButtonStyle::secondary:
        return TaviTheme::stroke();
    case TaviButtonStyle::destructive:
        return TaviTheme::redOutline();
    }
    return TaviTheme::stroke();
}

void TaviButtonPainter::paint(QPainter& painter, const QRectF& rect, const Look& look)
{
    // The saved state also covers the opacity set below, which would otherwise dim whatever the
    // caller paints next, such as the rest of a list row.
    painter.save();
    // Disabled buttons are dimmed as a whole; a press darkens the fill a little.
    if (!look.enabled)
        painter.setOpacity(0.45);
    rurire::paintRoundedBox(painter, rect, radius, fill(look.style), outline(look.style));
    if (look.pressed)
        rurire::paintRoundedBox(painter, rect, radius, TaviTheme::pressedShade(), Qt::transparent, 0);

    const bool hasIcon = !look.systemImage.isEmpty();
    const QRectF inner = rect.adjusted(padH, padV, -padH, -padV);
    const qreal titleSpace = qMax<qreal>(0, inner.width() - iconWidth(hasIcon));
    const QFont fitted = rurire::fittedFont(titleFont(), look.title, titleSpace, titleMinimumScale);
    const qreal titleWidth = qMin(titleSpace, rurire::textWidth(fitted, look.title));
    const qreal contentWidth = iconWidth(hasIcon) + titleWidth;
    // Icon and title are centred as one group. In a rect 200 wide from 0, inner is 174 wide; with
    // an icon and a title of 60 the content is 26 + 60 = 86, so the icon starts at 13 + 44 = 57
    // and the title at 83.
    qreal x = inner.left() + (inner.width() - contentWidth) / 2;
    if (hasIcon) {
        const QFont iconFont = TaviTheme::font(TaviTextStyle::body, QFont::DemiBold);
        TaviIcons::paintSymbol(painter, QRectF(x, inner.top(), iconBox, inner.height()), look.systemImage,
            iconFont.pixelSize() * 1.1, Qt::white);
        x += iconBox + spacing;
    }
    // The call takes the unfitted font and the same minimum scale as the measurement above, so
    // both must change together. The extra 1 is slack over the measured width.
    rurire::paintFittedText(painter, QRectF(x, inner.top(), titleWidth + 1, inner.height()), look.title,
        titleFont(), Qt::white, titleMinimumScale);
    if (look.focused)
        rurire::paintFocusRing(painter, rect, radius);
    painter.restore();
}

TaviButton::TaviButton(const QString& title, const QString& systemImage, TaviButtonStyle style,
    bool fillsWidth, std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , m_systemImage(systemImage)
    , m_style(style)
    , m_fillsWidth(fillsWidth)
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Maximum lets the layout squeeze the button down to minimumSizeHint but not stretch it past
    // sizeHint.
    setSizePolicy(fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    // An empty function is left unconnected, because calling one throws.
    if (action)
        QObject::connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void TaviButton::setTitle(const QString& title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
}

QSize TaviButton::sizeHint() const
{
    return TaviButtonPainter::sizeHint(text(), !m_systemImage.isEmpty());
}

QSize TaviButton::minimumSizeHint() const
{
    return TaviButtonPainter::minimumSizeHint(!m_systemImage.isEmpty());
}

void TaviButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TaviButtonPainter::paint(painter, QRectF(rect()),
        {text(), m_systemImage, m_style, isEnabled(), isDown(), rurire::hasKeyboardFocus(*this)});
}
