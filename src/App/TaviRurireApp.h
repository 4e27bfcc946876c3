#pragma once

// The application: builds the one coordinator from the real stores, the MIDI output, the address lookup
// and the Pro Tools client factory, then the window, the menu and the updater, and tears them down in
// order when the window has closed. Main thread only.

#include <QObject>

#include <memory>

class MainWindowView;
class QApplication;
class RurireSettings;
class RurireState;
class SingleInstance;
class Updater;

// Brings the main window forward: after launch and when a later launch asks for it.
class TaviRurireAppDelegate : public QObject
{
    Q_OBJECT

public:
    static constexpr int bringForwardDelayMs = 400;

    explicit TaviRurireAppDelegate(MainWindowView& window, QObject* parent = nullptr);

    // Schedules bringMainWindowForward 0.4 s from now.
    void applicationDidFinishLaunching();
    void bringMainWindowForward();

private:
    MainWindowView& m_window;
};

class TaviRurireApp
{
public:
    // The whole program: returns the exit code.
    static int run(int argc, char** argv);

    // The coordinator with the real parts; starts nothing.
    static std::unique_ptr<RurireState> makeCoordinator();

private:
    // Qt's offscreen platform when there is no display, with one line saying so.
    static void chooseOffscreenPlatformWithoutDisplay();
};
