#pragma once

// Which keys press the control that the keyboard has focused, and the base of the kit's painted buttons
// that follows that rule: plain Return or Enter (the keypad's too) presses, once per key press; Space
// never does, so that it is free to stop the show and never starts anything. Main thread only.

#include <QAbstractButton>

#include <functional>

class QKeyEvent;

namespace rurire {

// Takes plain Return or Enter: runs `press` once for a key press, not for the repeats of a held key, and
// accepts the event. False, leaving the event alone, for any other key or with a modifier held.
bool takePressKey(QKeyEvent& event, const std::function<void()>& press);

} // namespace rurire

class KitButton : public QAbstractButton
{
    Q_OBJECT

public:
    using QAbstractButton::QAbstractButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
