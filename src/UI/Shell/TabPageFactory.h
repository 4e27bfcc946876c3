#pragma once

// Builds the content of each tab and of each panel of the Settings tab, afresh every time a tab is
// shown, so a tab that is left loses its view state. Main thread only.

#include "UI/Shell/RurireMainTab.h"

class QWidget;
class RurireState;

namespace TabPageFactory {

// The page of a tab; the caller owns it.
QWidget* page(RurireMainTab tab, RurireState& state);

} // namespace TabPageFactory
