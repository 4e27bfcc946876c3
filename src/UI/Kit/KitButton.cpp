#include "UI/Kit/KitButton.h"

#include <QKeyEvent>

namespace rurire {

bool takePressKey(QKeyEvent& event, const std::function<void()>& press)
{
    const bool returnKey = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    if (!returnKey || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (!event.isAutoRepeat())
        press();
    event.accept();
    return true;
}

} // namespace rurire

void KitButton::keyPressEvent(QKeyEvent* event)
{
    if (rurire::takePressKey(*event, [this] { click(); }))
        return;
    // A button pressed by Space would press on the key's release; the key goes to what is around instead.
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
