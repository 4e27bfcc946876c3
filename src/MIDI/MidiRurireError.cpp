/*
 * Builds each kind of MIDI error through its own factory and words it once, on construction, from
 * the case and the texts stored with it.
 */
#include "MIDI/MidiRurireError.h"

MidiRurireError::MidiRurireError(Case kind, const QString& message, const QString& refusal)
    : m_case(kind)
    , m_message(message)
    , m_refusal(refusal)
{
    // Made last, since description() reads the members set above; what() can then hand out a
    // pointer without allocating, valid as long as this object lives.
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

MidiRurireError MidiRurireError::starting()
{
    return MidiRurireError(Case::starting, {});
}

MidiRurireError MidiRurireError::notAnswering(const QString& what)
{
    return MidiRurireError(Case::notAnswering, what);
}

MidiRurireError MidiRurireError::serverLost(const QString& what)
{
    return MidiRurireError(Case::serverLost, what);
}

MidiRurireError MidiRurireError::valueOutOfRange(const QString& what, int value, int highest)
{
    // The message stays empty because the whole sentence goes in as the refusal; "channel", 17 and
    // 16 give "MIDI channel 17 cannot be sent: the highest MIDI channel is 16."
    return MidiRurireError(Case::valueOutOfRange, {},
        QStringLiteral("MIDI %1 %2 cannot be sent: the highest MIDI %1 is %3.")
            .arg(what, QString::number(value), QString::number(highest)));
}

QString MidiRurireError::description() const
{
    switch (m_case) {
    case Case::notRunning:
        return QStringLiteral("Tavi Doruri MIDI is not running.");
    case Case::starting:
        return QStringLiteral("Tavi Doruri MIDI is still starting.");
    case Case::notAnswering:
        return m_message.isEmpty() ? QStringLiteral("The MIDI server does not answer.") : m_message;
    case Case::serverLost:
        return m_message;
    case Case::valueOutOfRange:
        return m_refusal;
    case Case::backend:
        // Goes on to the return after the switch, which adds the prefix.
        break;
    }
    return QStringLiteral("MIDI backend error: ") + m_message;
}
