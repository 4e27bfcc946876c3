#pragma once

// The product's name and version, as the phone, Pro Tools, the settings, the window and the menus are told
// them, and the name of its MIDI source. Any thread.

#include <QString>

namespace rurire {

inline QString productName()
{
    return QStringLiteral("Tavi Rera Doruri");
}

// The build's version, the project's in CMake.
inline QString productVersion()
{
    return QStringLiteral(RURIRE_VERSION);
}

// The virtual MIDI source that the DAW lists.
inline QString midiSourceName()
{
    return QStringLiteral("Tavi Doruri MIDI");
}

} // namespace rurire
