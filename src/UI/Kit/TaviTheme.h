#pragma once

// The window's one palette: the theme colours, the status tones and the text styles. TaviThemeInstaller puts
// the application-wide dark look on the application. Main thread only.

#include <QColor>
#include <QFont>

// The one status tone of pills, tiles, chips, icons and detail blocks.
enum class StatusPillTone { success, warning, danger, neutral };

enum class TaviTextStyle { caption, caption2, subheadline, body, headline, title3, title2 };

enum class TaviFontDesign { standard, rounded, monospaced };

namespace TaviTheme {

// The theme colours, each built once.
// The page's ground, under the background picture and its shade.
const QColor& page();
const QColor& red();
const QColor& deepRed();
const QColor& card();
const QColor& cardStrong();
const QColor& stroke();
const QColor& muted();
const QColor& dim();
const QColor& softFill();
const QColor& dashboardGrayTop();
const QColor& dashboardGrayBottom();
const QColor& dashboardStroke();
// A raised control's fill: a secondary button, an icon button, a stepper's buttons.
const QColor& controlFill();
// Laid over a control while it is pressed.
const QColor& pressedShade();
// The fill of a control in its active state: a copied value, an output that is on.
const QColor& activeFill();
// A row or frame set into a card.
const QColor& insetFill();
// The red behind a warning or cue icon, and under the armed control.
const QColor& redTint();
// The outline of a destructive button and of the pairing code.
const QColor& redOutline();
// The shadow under a card and under the header.
const QColor& raisedShadow();

// The platform colours drawn beside the theme, in their dark-appearance values.
const QColor& green();
const QColor& orange();

// Each widget that draws a tone says how strong its neutral white is.
inline constexpr qreal pillNeutralAlpha = 0.42;
inline constexpr qreal infoTileNeutralAlpha = 0.72;
inline constexpr qreal dashboardNeutralAlpha = 0.7;

QColor toneColor(StatusPillTone tone, qreal neutralAlpha);

// The colour with its alpha multiplied by `alpha`.
QColor withAlpha(const QColor& color, qreal alpha);
QColor white(qreal alpha);
QColor black(qreal alpha);
// The opaque colour that `top` shows over the opaque `under`.
QColor over(const QColor& top, const QColor& under);
// What a card's fill shows over the page.
QColor cardOverPage();

// Lengths are device-independent pixels, so the sizes are pixel sizes.
int pixelSize(TaviTextStyle style);
QFont font(TaviTextStyle style, QFont::Weight weight = QFont::Normal,
    TaviFontDesign design = TaviFontDesign::standard);
// For numbers that change in place: a face whose digits all have one width.
QFont monoDigitFont(TaviTextStyle style, QFont::Weight weight = QFont::Normal);
QFont systemFont(qreal pixelSize, QFont::Weight weight);

} // namespace TaviTheme
