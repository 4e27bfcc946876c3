#pragma once

// The window's tabs, in their fixed order, with their titles and symbols. Main thread only.

#include <QList>
#include <QString>

#include <optional>

enum class RurireMainTab { status, songs, commands, settings, help };

namespace rurire {

QList<RurireMainTab> allMainTabs();
QString rawValue(RurireMainTab tab);
QString title(RurireMainTab tab);
QString symbolName(RurireMainTab tab);

} // namespace rurire
