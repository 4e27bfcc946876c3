/*
 * Replaces the scroll bars of the Fusion style with thin arrowless ones and leaves the other
 * controls to Fusion through QProxyStyle. One calculation, scrollHandle, turns the bar's range,
 * page step and position into a place along the track. subControlRect builds the handle and the
 * two page areas from it, and drawComplexControl asks subControlRect for the handle, so what is
 * painted and what the mouse hits stay the same. Nothing is stored between calls: the geometry is
 * worked out afresh from the style option.
 */
#include "UI/Kit/TaviStyle.h"

#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

// The handle's place along the bar, in the bar's own coordinates.
struct ScrollHandle
{
    int start = 0;
    int length = 0;
};

// The handle takes the share of the track that one page takes of the whole content. With a track
// of 200, a range of 900 and a page step of 100 that is 200 * 100 / 1000 = 20, raised to the
// minimum of 32; the remaining 168 is the room it travels, so position 450 puts it at 84.
ScrollHandle scrollHandle(const QStyleOptionSlider& bar)
{
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const int track = horizontal ? bar.rect.width() : bar.rect.height();
    // 64 bits, because the difference of two int limits can overflow an int. A range of zero or
    // less skips the division and leaves a handle as long as the track.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int length = track;
    if (range > 0) {
        const int pageStep = qMax(bar.pageStep, 0);
        const int shown = int(qint64(track) * pageStep / (range + pageStep));
        // The lower bound is cut to the track as well, since std::clamp needs its low bound not to
        // exceed its high one on a bar shorter than the minimum handle.
        length = std::clamp(shown, qMin(TaviStyle::scrollHandleMinLength, track), track);
    }
    const int start = QStyle::sliderPositionFromValue(
        bar.minimum, bar.maximum, bar.sliderPosition, track - length, bar.upsideDown);
    return {start, length};
}

// The stretch of the bar from `start`, `length` long, across its whole breadth.
QRect along(const QStyleOptionSlider& bar, int start, int length)
{
    const QRect& r = bar.rect;
    // visualRect mirrors the stretch in a right-to-left layout; a vertical bar has nothing to
    // mirror.
    if (bar.orientation == Qt::Horizontal)
        return QStyle::visualRect(bar.direction, r, QRect(r.left() + start, r.top(), length, r.height()));
    return QRect(r.left(), r.top() + start, r.width(), length);
}

// The capsule drawn inside a stretch of the bar: a little in from its sides, so the bar reads thin.
QRectF capsuleIn(const QRect& stretch, Qt::Orientation orientation)
{
    constexpr qreal inset = 2;
    const QRectF r(stretch);
    return orientation == Qt::Horizontal ? r.adjusted(1, inset, -1, -inset)
                                         : r.adjusted(inset, 1, -inset, -1);
}

} // namespace

TaviStyle::TaviStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int TaviStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return scrollHandleMinLength;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// The page before the handle, the handle and the page after it meet without gap or overlap: 84, 32
// and 84 on a track of 200.
QRect TaviStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
    SubControl subControl, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const ScrollHandle handle = scrollHandle(*bar);
    const int track = bar->orientation == Qt::Horizontal ? bar->rect.width() : bar->rect.height();
    switch (subControl) {
    case SC_ScrollBarGroove:
        return bar->rect;
    case SC_ScrollBarSlider:
        return along(*bar, handle.start, handle.length);
    case SC_ScrollBarSubPage:
        return along(*bar, 0, handle.start);
    case SC_ScrollBarAddPage:
        return along(*bar, handle.start + handle.length, track - handle.start - handle.length);
    default:
        // No arrow buttons and no first or last buttons: the handle and the pages fill the bar.
        return {};
    }
}

void TaviStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    rurire::paintCapsule(
        *painter, capsuleIn(bar->rect, bar->orientation), TaviTheme::softFill(), Qt::transparent, 0);
    // A bar with nothing to scroll, or a disabled one, shows only its groove.
    if (bar->maximum > bar->minimum && (bar->state & State_Enabled)) {
        const bool onHandle = bar->activeSubControls & SC_ScrollBarSlider;
        // withAlpha multiplies, so the resting handle is fainter than dim(): 0.42 * 0.6 is about
        // 0.25. Hovering raises it to dim() and pressing to muted().
        QColor color = TaviTheme::withAlpha(TaviTheme::dim(), 0.6);
        if (onHandle && (bar->state & State_Sunken))
            color = TaviTheme::muted();
        else if (onHandle && (bar->state & State_MouseOver))
            color = TaviTheme::dim();
        const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        rurire::paintCapsule(*painter, capsuleIn(handle, bar->orientation), color, Qt::transparent, 0);
    }
    painter->restore();
}
