/*
 * Draws the switch and sets up the checkable button around it. The drawing is a static function of
 * its inputs alone, and paintEvent merely feeds it the button's state.
 */
#include "UI/Kit/ToggleSwitch.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QPainter>

void ToggleSwitchPainter::paint(QPainter& painter, const QRectF& rect, bool on, bool enabled, bool focused)
{
    painter.save();
    if (!enabled)
        painter.setOpacity(0.45);
    // The track keeps its own size, centred in `rect`: in the 44 by 28 widget it starts at (3, 3).
    // The 18 pixel knob then has its left edge at 5 when off and at 41 - 2 - 18 = 21 when on.
    const QRectF track(rect.center().x() - width / 2.0, rect.center().y() - height / 2.0, width, height);
    rurire::paintCapsule(painter, track, on ? TaviTheme::red() : TaviTheme::white(0.16), TaviTheme::stroke());
    const qreal knob = height - 4;
    const qreal x = on ? track.right() - 2 - knob : track.left() + 2;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (focused)
        rurire::paintFocusRing(painter, track.adjusted(-ringMargin, -ringMargin, ringMargin, ringMargin),
            height / 2.0 + ringMargin);
    painter.restore();
}

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : KitButton(parent)
{
    setCheckable(true);
    // Focus comes by the Tab key only; a click toggles the switch without taking it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ToggleSwitchPainter::paint(
        painter, QRectF(rect()), isChecked(), isEnabled(), rurire::hasKeyboardFocus(*this));
}
