#pragma once

// The ring that marks the control the keyboard acts on, drawn the same way by every painted control and
// by list delegates. Main thread only.

#include <QRectF>

class QPainter;

namespace rurire {

// Strokes a ring just inside `rect`, following its corner radius.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

} // namespace rurire
