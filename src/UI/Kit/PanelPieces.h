#pragma once

// Small pieces the panels share: the divider line and the soft box that holds instructions. Main thread.

class QVBoxLayout;
class QWidget;

namespace rurire {

// A one-point horizontal line in the theme's stroke colour.
QWidget* makeDivider(QWidget* parent = nullptr);
// A soft rounded box (padding 12) whose layout the caller fills.
QWidget* makeSoftBox(QVBoxLayout*& layout, int spacing, int radius = 12, QWidget* parent = nullptr);

} // namespace rurire
