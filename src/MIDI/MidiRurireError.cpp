#include "MIDI/MidiRurireError.h"

MidiRurireError::MidiRurireError(Case kind, const QString& message, const QString& refusal)
    : m_case(kind)
    , m_message(message)
    , m_refusal(refusal)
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

MidiRurireError MidiRurireError::valueOutOfRange(const QString& what, int value, int highest)
{
    return MidiRurireError(Case::valueOutOfRange, {},
        QStringLiteral("MIDI %1 %2 cannot be sent: the highest MIDI %1 is %3.")
            .arg(what, QString::number(value), QString::number(highest)));
}

QString MidiRurireError::description() const
{
    switch (m_case) {
    case Case::notRunning:
        return QStringLiteral("Tavi Doruri MIDI is not running.");
    case Case::valueOutOfRange:
        return m_refusal;
    case Case::backend:
        break;
    }
    return QStringLiteral("MIDI backend error: ") + m_message;
}
