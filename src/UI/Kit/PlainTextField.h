#pragma once

// A one-line text field with no border, bezel or fill of its own, for fields that sit inside a box the
// caller draws; reached by the keyboard it wears the focus ring. Main thread only.

#include <QColor>
#include <QFont>
#include <QString>

class QLineEdit;

namespace rurire {

// The field in `font` and `color`, with its placeholder in the theme's placeholder colour.
QLineEdit* makePlainTextField(const QString& placeholder, const QFont& font, const QColor& color);

} // namespace rurire
