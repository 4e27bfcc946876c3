#pragma once

// The window's tabs, in their fixed order, with their titles and symbols. Main thread only.

#include "Model/EnumTable.h"

#include <QString>

#include <array>

// In the order the tab bar shows them: X(enumerator, raw value, title, symbol name). The raw value names the
// tab's button, "tab." + the raw value.
#define RURIRE_MAIN_TABS(X)                                                                                  \
    X(status, "status", "Status", "gauge")                                                                   \
    X(songs, "songs", "Songs", "music.note.list")                                                            \
    X(commands, "commands", "Commands", "play.circle")                                                       \
    X(settings, "settings", "Settings", "gearshape")                                                         \
    X(help, "help", "Help", "questionmark.circle")

enum class RurireMainTab { RURIRE_MAIN_TABS(RURIRE_ENUMERATOR) };

struct RurireMainTabRow
{
    RurireMainTab value;
    const char* rawValue;
    const char* title;
    const char* symbolName;
};

namespace rurire {

inline constexpr auto mainTabRows = RURIRE_ENUM_ROWS(RurireMainTab, RurireMainTabRow, RURIRE_MAIN_TABS);
static_assert(isInDeclarationOrder(mainTabRows));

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
