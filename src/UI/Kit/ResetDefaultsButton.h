#pragma once

// The button that restores the default global MIDI commands, alike on the Commands tab and among the
// settings' actions. Main thread only.

#include <functional>

class QWidget;
class TaviButton;

namespace rurire {

// "Reset Global MIDI Defaults" with its icon and tooltip; a click calls `reset`.
TaviButton* makeResetGlobalMidiDefaultsButton(std::function<void()> reset, QWidget* parent = nullptr);

} // namespace rurire
