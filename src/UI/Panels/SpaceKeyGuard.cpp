/*
 * Sees the events of the whole application through one filter on qApp and acts on
 * ShortcutOverride, which Qt sends to the focused widget before it tries the shortcuts.
 * takesSpace() decides by widget class, subclasses included.
 */
#include "UI/Panels/SpaceKeyGuard.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

SpaceKeyGuard::SpaceKeyGuard(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

SpaceKeyGuard::~SpaceKeyGuard()
{
    qApp->removeEventFilter(this);
}

bool SpaceKeyGuard::takesSpace(const QObject* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractButton*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

bool SpaceKeyGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Space with Shift or another modifier is left alone. The focus check matters because Qt
        // offers an unaccepted override to the focused widget's parents too.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier
            && watched == QApplication::focusWidget() && takesSpace(watched)) {
            // Accepting the override hands the key to the focused widget instead of the shortcut.
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
