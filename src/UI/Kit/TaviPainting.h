#pragma once

// Drawing helpers that every painter of the kit shares: rounded boxes and capsules with their outline,
// stretched pictures, gradients, and text that shrinks to a floor and then elides. Main thread only.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace rurire {

// Fills the rounded rectangle and strokes its outline centred on the edge (the stroke stays inside
// `rect`). A zero outline width or a clear colour draws no outline. Each look is drawn once, no larger than
// its corners where the fill allows, into a shared picture and copied from there on.
void paintRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill,
    const QColor& outline, qreal outlineWidth = 1.0);
// The same with fully rounded ends.
void paintCapsule(QPainter& painter, const QRectF& rect, const QBrush& fill, const QColor& outline,
    qreal outlineWidth = 1.0);

// Copies `image` over `target`, given in the image's pixels, `ratio` of which make one of the painter's
// units: the image's row and column at `straight` are repeated to fill what `target` has beyond the
// image's size, the rest lands pixel for pixel.
void paintStretched(
    QPainter& painter, const QRect& target, const QImage& image, QPoint straight, qreal ratio);

// A gradient brush in the unit square of whatever it fills: (0,0) to (0,1) is top to bottom,
// (0,0) to (1,1) top-leading to bottom-trailing. Stops are spread evenly.
QBrush unitGradient(QPointF from, QPointF to, std::initializer_list<QColor> colors);

// The width of `text` on one line in `font`, measured once for each text and font.
qreal textWidth(const QFont& font, const QString& text);
// The font shrunk (down to `minimumScale` of its size) until `text` fits in `width` on one line.
QFont fittedFont(const QFont& font, const QString& text, qreal width, qreal minimumScale);
// Draws `text` on one line in `rect`: shrunk as above, then elided at the right.
void paintFittedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
    const QColor& color, qreal minimumScale, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace rurire
