#pragma once

// The ring that marks the control the keyboard acts on: how every painted control and list delegate draws
// it, and when it shows (only while the focus came from the keyboard). A mouse click on a control leaves
// no keyboard focus behind that would take a later key. Main thread only.

#include <QRectF>

class QApplication;
class QPainter;
class QWidget;

namespace rurire {

// Strokes a ring just inside `rect`, following its corner radius.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

// Whether `widget` has the focus and it came from the keyboard (Tab, Backtab, or an arrow key that moves
// the focus), so that its ring shows. Always false before watchKeyboardFocus.
bool hasKeyboardFocus(const QWidget& widget);

// Follows the focus and the mouse presses of the whole application while it lives; call once.
void watchKeyboardFocus(QApplication& application);

} // namespace rurire
