/*
 * Holds the colours, text sizes and fonts as plain functions. A fixed colour is a function-local
 * static, built on the first call and handed out by reference, so one colour can be made from
 * another without depending on the order in which globals are built. The helpers white, black,
 * withAlpha and over compute new colours by value. Fonts are likewise built anew per call from a
 * text style, a weight and a design, with the pixel size coming from pixelSize.
 */
#include "UI/Kit/TaviTheme.h"

namespace TaviTheme {

namespace {

QColor rgb(qreal r, qreal g, qreal b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

const QString& sansFamily()
{
    static const QString family = QStringLiteral("DejaVu Sans");
    return family;
}

const QString& monoFamily()
{
    static const QString family = QStringLiteral("DejaVu Sans Mono");
    return family;
}

} // namespace

const QColor& page()
{
    static const QColor c = Qt::black;
    return c;
}
const QColor& red()
{
    static const QColor c = rgb(0.91, 0.05, 0.04);
    return c;
}
const QColor& deepRed()
{
    static const QColor c = rgb(0.46, 0.01, 0.01);
    return c;
}
const QColor& card()
{
    static const QColor c = black(0.68);
    return c;
}
const QColor& cardStrong()
{
    static const QColor c = black(0.78);
    return c;
}
const QColor& stroke()
{
    static const QColor c = white(0.12);
    return c;
}
const QColor& muted()
{
    static const QColor c = white(0.62);
    return c;
}
const QColor& dim()
{
    static const QColor c = white(0.42);
    return c;
}
const QColor& softFill()
{
    static const QColor c = white(0.075);
    return c;
}
const QColor& dashboardGrayTop()
{
    static const QColor c = white(0.13);
    return c;
}
const QColor& dashboardGrayBottom()
{
    static const QColor c = white(0.055);
    return c;
}
const QColor& dashboardStroke()
{
    static const QColor c = white(0.16);
    return c;
}
const QColor& controlFill()
{
    static const QColor c = white(0.11);
    return c;
}
const QColor& pressedShade()
{
    static const QColor c = black(0.18);
    return c;
}
const QColor& activeFill()
{
    static const QColor c = white(0.12);
    return c;
}
const QColor& insetFill()
{
    static const QColor c = white(0.045);
    return c;
}
const QColor& redTint()
{
    // Calling red() here builds it first if needed, and a change to red() carries over to this
    // tint and to redOutline().
    static const QColor c = withAlpha(red(), 0.14);
    return c;
}
const QColor& redOutline()
{
    static const QColor c = withAlpha(red(), 0.45);
    return c;
}
const QColor& raisedShadow()
{
    static const QColor c = black(0.28);
    return c;
}
const QColor& green()
{
    static const QColor c(0x30, 0xD1, 0x58);
    return c;
}
const QColor& orange()
{
    static const QColor c(0xFF, 0x9F, 0x0A);
    return c;
}

// The neutral alpha matters for the neutral tone alone; the other tones return their opaque
// colour. Leaving out a default lets the compiler warn when a new tone is not handled.
QColor toneColor(StatusPillTone tone, qreal neutralAlpha)
{
    switch (tone) {
    case StatusPillTone::success:
        return green();
    case StatusPillTone::warning:
        return orange();
    case StatusPillTone::danger:
        return red();
    case StatusPillTone::neutral:
        break;
    }
    return white(neutralAlpha);
}

QColor withAlpha(const QColor& color, qreal alpha)
{
    QColor result = color;
    // Scales the alpha the colour already has instead of replacing it: 0.5 on a colour of alpha
    // 0.62 gives 0.31.
    result.setAlphaF(float(color.alphaF() * alpha));
    return result;
}

QColor white(qreal alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}
QColor black(qreal alpha)
{
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

QColor over(const QColor& top, const QColor& under)
{
    const float alpha = top.alphaF();
    // Each channel is weighted by the alpha of `top`; the alpha of `under` is not read, so it has
    // to be opaque. White at 0.12 over black gives 1 * 0.12 + 0 * 0.88 = 0.12 in each channel.
    auto mix = [alpha](float above, float below) { return above * alpha + below * (1 - alpha); };
    return QColor::fromRgbF(
        mix(top.redF(), under.redF()), mix(top.greenF(), under.greenF()), mix(top.blueF(), under.blueF()));
}

QColor cardOverPage()
{
    return over(card(), page());
}

int pixelSize(TaviTextStyle style)
{
    switch (style) {
    case TaviTextStyle::caption:
    case TaviTextStyle::caption2:
        return 10;
    case TaviTextStyle::subheadline:
        return 11;
    case TaviTextStyle::body:
    case TaviTextStyle::headline:
        return 13;
    case TaviTextStyle::title3:
        return 15;
    case TaviTextStyle::title2:
        return 17;
    }
    // Reached only by a value outside the enumerators, which gets the body size.
    return 13;
}

QFont font(TaviTextStyle style, QFont::Weight weight, TaviFontDesign design)
{
    // Only the monospaced design changes the family; standard and rounded both use the sans face.
    QFont f(design == TaviFontDesign::monospaced ? monoFamily() : sansFamily());
    f.setPixelSize(pixelSize(style));
    // Normal is the default weight, so a headline asked for without a weight becomes bold. Any
    // other weight is kept, which also means a headline cannot be had in Normal here.
    if (style == TaviTextStyle::headline && weight == QFont::Normal)
        weight = QFont::Bold;
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont monoDigitFont(TaviTextStyle style, QFont::Weight weight)
{
    // DejaVu Sans draws every digit with one advance, so it serves for changing numbers as it is.
    return font(style, weight);
}

QFont systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont f(sansFamily());
    // setPixelSize needs a size above zero, and a size such as 0.4 would round to 0.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

} // namespace TaviTheme
