#pragma once

// The states the coordinator holds typed and publishes as words: the MIDI source's run state and the last
// error, each with the one place its text comes from. Main thread, like the coordinator.

#include "Model/EnumTable.h"

#include <QString>

#include <array>
#include <optional>

// Whether the virtual MIDI source runs: not started or stopped, running, or its last start or send failed.
// X(enumerator, text): the health body's "midiStatus", the window's MIDI status.
#define RURIRE_MIDI_RUN_STATES(X)                                                                            \
    X(inactive, "Inactive")                                                                                  \
    X(active, "Active")                                                                                      \
    X(failed, "Failed")

enum class MidiRunState { RURIRE_MIDI_RUN_STATES(RURIRE_ENUMERATOR) };

namespace rurire {

struct MidiRunStateRow
{
    MidiRunState value;
    const char* text;
};
inline constexpr auto midiRunStates = RURIRE_ENUM_ROWS(MidiRunState, MidiRunStateRow, RURIRE_MIDI_RUN_STATES);
static_assert(isInDeclarationOrder(midiRunStates));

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
