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
        notRunning // a send while the source is stopped
    };

    static MidiRurireError backend(const QString& message);
    static MidiRurireError notRunning();

    Case kind() const { return m_case; }
    // The MIDI system's own message; empty for notRunning.
    const QString& backendMessage() const { return m_message; }
    // "MIDI backend error: <message>" or "Tavi Doruri MIDI is not running."
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    MidiRurireError(Case kind, const QString& message);

    Case m_case;
    QString m_message;
    QByteArray m_what;
};
