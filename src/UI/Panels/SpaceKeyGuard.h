#pragma once

// Keeps the window's Space shortcut from firing while a focused control takes Space itself: a text
// field gets its space, a focused button or switch is pressed. Without it, Space typed into a field or
// on a focused "Cue" button would stop Pro Tools mid-show. Main thread only.

#include <QObject>

class SpaceKeyGuard : public QObject
{
    Q_OBJECT

public:
    // Watches the whole application while it lives.
    explicit SpaceKeyGuard(QObject* parent = nullptr);
    ~SpaceKeyGuard() override;

    // Whether a plain Space belongs to `focusWidget` rather than to a shortcut.
    static bool takesSpace(const QObject* focusWidget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
