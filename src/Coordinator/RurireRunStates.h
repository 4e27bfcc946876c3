#pragma once

// The states the coordinator holds typed and publishes as words: the MIDI source's run state and the last
// error, each with the one place its text comes from. Main thread, like the coordinator.

#include "Model/EnumTable.h"

#include <QString>

#include <array>
#include <optional>

// Whether the virtual MIDI source runs: not started or stopped, running, or its last start or send failed.
enum class MidiRunState { inactive, active, failed };

namespace rurire {

struct MidiRunStateRow
{
    MidiRunState value;
    const char* text; // the health body's "midiStatus", the window's MIDI status
};
inline constexpr std::array<MidiRunStateRow, 3> midiRunStates = {{
    {MidiRunState::inactive, "Inactive"},
    {MidiRunState::active, "Active"},
    {MidiRunState::failed, "Failed"},
}};

inline QString midiRunStateText(MidiRunState state)
{
    return QLatin1String(rowOf(midiRunStates, state).text);
}

// The last error as the window shows it: "None" while there is none.
inline QString lastErrorText(const std::optional<QString>& lastError)
{
    return lastError.value_or(QStringLiteral("None"));
}

} // namespace rurire
