/*
 * Builds the application menu and ties its update action to the updater. install creates the
 * actions, and CheckForUpdatesViewModel copies the updater's canCheckForUpdates value and passes
 * changes on to the action's enabled state. A click goes through the model to
 * Updater::checkForUpdates; the result comes back as checkFinished, which showOutcome turns into a
 * message box. The lambdas hold the window and the updater by reference, so their connections name
 * the same objects as context and end with them.
 */
#include "App/UpdaterCommands.h"

#include "App/Updater.h"
#include "Model/RurireProduct.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater& updater, QObject* parent)
    : QObject(parent)
{
    QObject::connect(&updater, &Updater::canCheckForUpdatesChanged, this, &CheckForUpdatesViewModel::assign);
    assign(updater.canCheckForUpdates());
}

// Emits even when the value has not changed. The call from the constructor reaches no listener
// yet, which is why install reads the value itself before it connects.
void CheckForUpdatesViewModel::assign(bool canCheck)
{
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

namespace UpdaterCommands {

namespace {

void showMessage(QMainWindow& window, const QString& title, const QString& text)
{
    // open() returns at once, so the box has to live on the heap and delete itself when closed.
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, &window);
    // Shows the text literally: markup in an outcome's message is not rendered.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

QAction* install(QMainWindow& window, Updater& updater)
{
    QMenu* menu = window.menuBar()->addMenu(rurire::productName());
    menu->setObjectName(QStringLiteral("menu.application"));
    QAction* about = menu->addAction(QStringLiteral("About Tavi Rera Doruri"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, &window, [&window] {
        showMessage(window, QStringLiteral("About Tavi Rera Doruri"),
            rurire::productName() + QLatin1Char(' ') + rurire::productVersion()
                + QStringLiteral("\nThe bridge between Tavi, Pro Tools and MIDI."));
    });

    QAction* check = menu->addAction(QStringLiteral("Check for Updates..."));
    check->setObjectName(QStringLiteral("action.checkForUpdates"));
    check->setMenuRole(QAction::ApplicationSpecificRole);
    // A child of the action, so the pointer captured below stays valid for as long as the action
    // can be triggered.
    auto* model = new CheckForUpdatesViewModel(updater, check);
    check->setEnabled(model->canCheckForUpdates());
    QObject::connect(
        model, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, check, &QAction::setEnabled);
    QObject::connect(check, &QAction::triggered, &updater, [model, &updater] {
        if (model->canCheckForUpdates())
            updater.checkForUpdates();
    });
    QObject::connect(&updater, &Updater::checkFinished, &window,
        [&window](const UpdateCheckOutcome& outcome) { showOutcome(window, outcome); });

    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Tavi Rera Doruri"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // Closing the window stops the bridge's services; the application ends with its last window.
    QObject::connect(quit, &QAction::triggered, &window, &QWidget::close);
    return check;
}

void showOutcome(QMainWindow& window, const UpdateCheckOutcome& outcome)
{
    showMessage(window, QStringLiteral("Check for Updates"), outcome.message);
}

} // namespace UpdaterCommands
