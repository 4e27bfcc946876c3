/*
 * Paints one symbol on a rounded box, and wraps that drawing in a fixed-size button. The button
 * stores only its symbol; the pressed and focused states are read afresh at each paint and passed
 * to the painter, which keeps no state of its own.
 */
#include "UI/Kit/IconButton.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QPainter>

namespace {

constexpr qreal radius = 10;

} // namespace

void IconButtonPainter::paint(QPainter& painter, const QRectF& rect, const Look& look)
{
    rurire::paintRoundedBox(painter, rect, radius, TaviTheme::controlFill(), TaviTheme::stroke());
    // Goes over the fill but under the symbol, so a press darkens or tints the box and leaves the
    // symbol white.
    if (look.pressed)
        rurire::paintRoundedBox(painter, rect, radius, TaviTheme::pressedShade(), Qt::transparent, 0);
    const QFont body = TaviTheme::font(TaviTextStyle::body, QFont::DemiBold);
    TaviIcons::paintSymbol(painter, rect, look.symbol, body.pixelSize() * 1.15, Qt::white);
    if (look.focused)
        rurire::paintFocusRing(painter, rect, radius);
}

IconButton::IconButton(const QString& symbol, QWidget* parent)
    : KitButton(parent)
    , m_symbol(symbol)
{
    // Reached by Tab but not by click, the kind of control after whose click KeyboardFocusWatcher
    // clears a focus left elsewhere.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void IconButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    IconButtonPainter::paint(painter, QRectF(rect()), {m_symbol, isDown(), rurire::hasKeyboardFocus(*this)});
}
