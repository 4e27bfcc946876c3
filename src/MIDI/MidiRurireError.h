#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// What starting the virtual MIDI source or sending on it raises.
class MidiRurireError : public std::exception
{
public:
    enum class Case {
        backend, // the MIDI system refused; carries its message
        notRunning, // a send while the source is stopped
        starting, // a send while the source is still being made
        notAnswering, // the MIDI server took longer than the start's limit, or still does, or stands still
        serverLost, // the MIDI server went away or was replaced; carries what was seen
        valueOutOfRange // a note, channel or velocity that MIDI cannot carry; nothing was sent
    };

    static MidiRurireError backend(const QString& message);
    static MidiRurireError notRunning();
    static MidiRurireError starting();
    // `what` says what was seen; without it the description is the general one.
    static MidiRurireError notAnswering(const QString& what = {});
    static MidiRurireError serverLost(const QString& what);
    // `what` names the value ("note", "channel", "velocity"); `highest` is the largest MIDI can carry.
    static MidiRurireError valueOutOfRange(const QString& what, int value, int highest);

    Case kind() const { return m_case; }
    // The MIDI system's own message, or what was seen of a lost or still server; empty for the other cases.
    const QString& backendMessage() const { return m_message; }
    // "MIDI backend error: <message>", "Tavi Doruri MIDI is not running.", "Tavi Doruri MIDI is still
    // starting.", "The MIDI server does not answer." or what was seen of a server that stands still (e.g.
    // "The JACK server is not answering: it has stopped completing its cycles."), what was seen of a lost
    // server (e.g. "The JACK server has gone away.") or, for a value out of range, e.g. "MIDI note 128 cannot
    // be sent: the highest MIDI note is 127."
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    MidiRurireError(Case kind, const QString& message, const QString& refusal = {});

    Case m_case;
    QString m_message;
    QString m_refusal;
    QByteArray m_what;
};
