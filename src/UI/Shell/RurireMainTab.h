#pragma once

// The window's tabs, in their fixed order, with their titles and symbols. Main thread only.

#include "Model/EnumTable.h"

#include <QString>

#include <array>

enum class RurireMainTab { status, songs, commands, settings, help };

struct RurireMainTabRow
{
    RurireMainTab value;
    const char* rawValue; // names the tab's button, "tab." + the raw value
    const char* title;
    const char* symbolName;
};

namespace rurire {

// In the order the tab bar shows them.
inline constexpr std::array<RurireMainTabRow, 5> mainTabRows{{
    {RurireMainTab::status, "status", "Status", "gauge"},
    {RurireMainTab::songs, "songs", "Songs", "music.note.list"},
    {RurireMainTab::commands, "commands", "Commands", "play.circle"},
    {RurireMainTab::settings, "settings", "Settings", "gearshape"},
    {RurireMainTab::help, "help", "Help", "questionmark.circle"},
}};

inline QString rawValueOf(RurireMainTab tab)
{
    return QLatin1String(rowOf(mainTabRows, tab).rawValue);
}

inline QString titleOf(RurireMainTab tab)
{
    return QLatin1String(rowOf(mainTabRows, tab).title);
}

inline QString symbolNameOf(RurireMainTab tab)
{
    return QLatin1String(rowOf(mainTabRows, tab).symbolName);
}

} // namespace rurire
