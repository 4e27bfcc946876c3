#pragma once

// The states the coordinator holds typed and publishes as words: the MIDI source's run state, the HTTP
// server's, the outputs', the last error and the last memory location, each with the one place its text
// comes from.
// Main thread, like the coordinator.

#include "Model/EnumTable.h"
#include "Model/RurireModels.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Whether the virtual MIDI source runs: not started or stopped, running, or its last start or send failed.
// X(enumerator, text): the health body's "midiStatus", the window's MIDI status.
#define RURIRE_MIDI_RUN_STATES(X)                                                                            \
    X(inactive, "Inactive")                                                                                  \
    X(active, "Active")                                                                                      \
    X(failed, "Failed")

enum class MidiRunState { RURIRE_MIDI_RUN_STATES(RURIRE_ENUMERATOR) };

// Whether the HTTP server runs: not yet started, running on its port, refused its port or failed to start,
// or stopped after running.
enum class RurireServerRunState { notStarted, running, portInUse, failed, stopped };

struct RurireServerStatus
{
    RurireServerRunState state = RurireServerRunState::notStarted;
    quint16 port = 0; // the port it listens on while running, else 0
    bool operator==(const RurireServerStatus&) const = default;
};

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

// The outputs that are on, each with its status, as the window shows them, such as "Pro Tools: Session
// Detected | MIDI: Active"; "No outputs enabled" with both off.
inline QString currentOutputStatusText(
    const RurireOutputSettings& settings, const QString& proToolsTitle, MidiRunState midi)
{
    QStringList parts;
    if (settings.proToolsEnabled)
        parts << QStringLiteral("Pro Tools: ") + proToolsTitle;
    if (settings.midiEnabled)
        parts << QStringLiteral("MIDI: ") + midiRunStateText(midi);
    return parts.isEmpty() ? QStringLiteral("No outputs enabled") : parts.join(QStringLiteral(" | "));
}

// The server status as the window shows it, such as "Running on port 5055".
inline QString httpServerStatusText(const RurireServerStatus& status)
{
    switch (status.state) {
    case RurireServerRunState::notStarted:
        return QStringLiteral("Not started");
    case RurireServerRunState::running:
        return QStringLiteral("Running on port ") + QString::number(status.port);
    case RurireServerRunState::portInUse:
        return QStringLiteral("Port in use");
    case RurireServerRunState::failed:
        return QStringLiteral("Failed");
    case RurireServerRunState::stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// The last error as the window shows it: "None" while there is none.
inline QString lastErrorText(const std::optional<QString>& lastError)
{
    return lastError.value_or(QStringLiteral("None"));
}

// The last memory location as the window shows it: "None" until a cue names one.
inline QString memoryLocationText(std::optional<qint64> location)
{
    return location ? QString::number(*location) : QStringLiteral("None");
}

} // namespace rurire
