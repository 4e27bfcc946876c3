#pragma once

// The application menu: "About Tavi Rera Doruri", then "Check for Updates...", enabled exactly while the
// updater says a check may start, and "Quit". On macOS their menu roles move all three into the system's
// application menu, the update command below About, and the menu of their own then stays hidden.
// Main thread only.

#include <QObject>

class QAction;
class QMainWindow;
class Updater;
struct UpdateCheckOutcome;

class CheckForUpdatesViewModel : public QObject
{
    Q_OBJECT

public:
    // Takes the updater's current value at once, then follows it.
    explicit CheckForUpdatesViewModel(Updater& updater, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void assign(bool canCheck);

    bool m_canCheckForUpdates = false;
};

namespace UpdaterCommands {

// Adds the application menu to the window; returns the "Check for Updates..." action.
QAction* install(QMainWindow& window, Updater& updater);
// Tells the user what a check found, in plain text.
void showOutcome(QMainWindow& window, const UpdateCheckOutcome& outcome);

} // namespace UpdaterCommands
