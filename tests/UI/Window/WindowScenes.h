#pragma once

// The states of the window that the pictures (tools/Screenshots.cpp) show and the layout tests check, in
// the order a user meets them: every tab at the default and at the minimum window size with a cached
// library, a paired device, a played song and one error; the Songs tab filtered to "Needs MIDI"; the
// keyboard's focus on a song's button, on a button and a switch of Settings and on a stepper; a command's
// editor open; Output Setup open; pairing open; the log; disarmed with both outputs off; the
// server's port taken. Each state builds on the ones before it. Main thread only.

#include "Model/PairedDevice.h"
#include "Model/RurireModels.h"
#include "UI/Shell/RurireMainTab.h"
#include "UI/Shell/RurireWindowServices.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class MainWindowView;
class RurireState;

namespace WindowScenes {

inline constexpr QSize defaultSize{1100, 720};
inline constexpr QSize minimumSize{900, 640};

// What the coordinator's clock reads, so that times read the same on every run.
QDateTime now();
CachedSongLibrary library();
PairedDevice device();
// Writes the library and the device where a coordinator whose stores live in `folder` reads them.
void writeFiles(const QString& folder);

// A song played from the phone and one error, on a coordinator built on those files with both outputs on.
// `settle` returns once `done` holds or gives up, running whatever the Pro Tools work needs meanwhile.
bool playSong(RurireState& state, const std::function<bool(const std::function<bool()>& done)>& settle);

// Window services that start nothing: the scenes show the window only.
std::unique_ptr<RurireWindowServices> noServices();

// A free port held for the object's life, listened on at every address as the bridge's server would, so
// that a server pointed at it finds it taken. The bridge's own port is never touched.
class TakenPort
{
public:
    TakenPort();
    ~TakenPort();
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;

    quint16 port() const { return m_port; } // 0: none could be held

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

struct Scene
{
    QString name; // the picture's file name, without ".png"
    RurireMainTab tab;
    QSize size; // the picture's window size
    // Run after the tab is selected and the window has its size.
    std::function<void(RurireState&, MainWindowView&)> apply = {};
    // The scene starts the server on a coordinator whose port another program holds.
    bool needsTakenPort = false;
};

std::vector<Scene> scenes();

// Shows the scene's tab in the window at `size` and applies the scene, then lets the layouts settle.
void show(const Scene& scene, RurireState& state, MainWindowView& window, QSize size);

} // namespace WindowScenes
