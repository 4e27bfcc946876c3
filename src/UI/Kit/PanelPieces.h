#pragma once

// Small pieces the panels share: the divider line, the soft box that holds instructions and the spacer that
// keeps a row's two ends apart. Main thread.

class QBoxLayout;
class QVBoxLayout;
class QWidget;

namespace rurire {

// A one-point horizontal line in the theme's stroke colour.
QWidget* makeDivider(QWidget* parent = nullptr);
// A soft rounded box (padding 12) whose layout the caller fills.
QWidget* makeSoftBox(QVBoxLayout*& layout, int spacing, int radius = 12, QWidget* parent = nullptr);
// A spacer that takes the rest of the row and is never shorter than `minimumLength`, with the row's
// spacing on both sides of it as around any other item (a layout gives a spacer none of its own).
void addSpacer(QBoxLayout& row, int minimumLength);

} // namespace rurire
