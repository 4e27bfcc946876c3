/*
 * Gives the fixed order of the tabs and, for each one, its raw value, title and symbol name as
 * strings built at compile time. The order and the strings repeat the RURIRE_MAIN_TABS table in
 * the header, so an edit to either has to be carried over to the other.
 */
#include "UI/Shell/RurireMainTab.h"

namespace rurire {

QList<RurireMainTab> allMainTabs()
{
    return {RurireMainTab::status, RurireMainTab::songs, RurireMainTab::commands, RurireMainTab::settings,
        RurireMainTab::help};
}

// The switch has no default, so a compiler with switch warnings on can point out a newly added
// tab. A value outside the enum falls through to a null string.
QString rawValue(RurireMainTab tab)
{
    switch (tab) {
    case RurireMainTab::status:
        return QStringLiteral("status");
    case RurireMainTab::songs:
        return QStringLiteral("songs");
    case RurireMainTab::commands:
        return QStringLiteral("commands");
    case RurireMainTab::settings:
        return QStringLiteral("settings");
    case RurireMainTab::help:
        return QStringLiteral("help");
    }
    return {};
}

QString title(RurireMainTab tab)
{
    switch (tab) {
    case RurireMainTab::status:
        return QStringLiteral("Status");
    case RurireMainTab::songs:
        return QStringLiteral("Songs");
    case RurireMainTab::commands:
        return QStringLiteral("Commands");
    case RurireMainTab::settings:
        return QStringLiteral("Settings");
    case RurireMainTab::help:
        return QStringLiteral("Help");
    }
    return {};
}

// Follows the same pattern as rawValue and title.
QString symbolName(RurireMainTab tab)
{
    switch (tab) {
    case RurireMainTab::status:
        return QStringLiteral("gauge");
    case RurireMainTab::songs:
        return QStringLiteral("music.note.list");
    case RurireMainTab::commands:
        return QStringLiteral("play.circle");
    case RurireMainTab::settings:
        return QStringLiteral("gearshape");
    case RurireMainTab::help:
        return QStringLiteral("questionmark.circle");
    }
    return {};
}

} // namespace rurire
