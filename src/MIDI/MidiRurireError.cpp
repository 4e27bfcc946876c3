#include "MIDI/MidiRurireError.h"

MidiRurireError::MidiRurireError(Case kind, const QString& message)
    : m_case(kind)
    , m_message(message)
{
    m_what = description().toUtf8();
}

MidiRurireError MidiRurireError::backend(const QString& message)
{
    return MidiRurireError(Case::backend, message);
}

MidiRurireError MidiRurireError::notRunning()
{
    return MidiRurireError(Case::notRunning, {});
}

QString MidiRurireError::description() const
{
    if (m_case == Case::notRunning)
        return QStringLiteral("Tavi Doruri MIDI is not running.");
    return QStringLiteral("MIDI backend error: ") + m_message;
}
