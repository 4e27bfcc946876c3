#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// One short MIDI message: a status byte and two data bytes.
using MidiMessage = std::array<quint8, 3>;

// Whether a start makes a real attempt while the MIDI service looks missing. A start the user asks for
// always does; the start that comes with every health request may instead fail at once with the last
// attempt's message until a back-off has passed, so that a phone polling health seldom pays for an attempt.
enum class MidiStartAttempt { always, whenDue };

// The MIDI system under MidiRurireManager: clients, virtual sources on them, and sends. Handles are
// non-zero; 0 means none. Used on the main thread only.
class MidiBackend
{
public:
    using Handle = quint32;

    virtual ~MidiBackend() = default;

    // Each of these raises MidiRurireError (the backend case, with the system's message) on failure.
    virtual Handle createClient(const QString& name, MidiStartAttempt attempt) = 0;
    virtual Handle createSource(Handle client, const QString& name) = 0;
    // Publishes the message on the source at once. Must not allocate: it is on every note's path.
    virtual void send(Handle source, const MidiMessage& message) = 0;

    // Never fail; a dispose of an unknown handle does nothing.
    virtual void disposeSource(Handle source) = 0;
    virtual void disposeClient(Handle client) = 0;
};
