/*
 * Builds a secondary TaviButton with fixed wording and moves the caller's callback into it, so
 * whatever `reset` refers to must stay valid while the button can be clicked.
 */
#include "UI/Kit/ResetDefaultsButton.h"

#include "UI/Kit/TaviButton.h"

#include <utility>

namespace rurire {

TaviButton* makeResetGlobalMidiDefaultsButton(std::function<void()> reset, QWidget* parent)
{
    auto* button = new TaviButton(QStringLiteral("Reset Global MIDI Defaults"),
        QStringLiteral("arrow.counterclockwise"), TaviButtonStyle::secondary, false, std::move(reset),
        parent);
    button->setToolTip(QStringLiteral("Restores the default bridge-level MIDI command notes."));
    return button;
}

} // namespace rurire
