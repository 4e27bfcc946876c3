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
// non-zero; 0 means none. Clients and sources are made and disposed of on the manager's service runner
// (calls that may wait on the MIDI server); sends and checks run on the main thread.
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

    // Raises MidiRurireError::serverLost when the server behind the source is seen to be gone; never waits.
    // A system that cannot tell does nothing.
    virtual void checkServer(Handle) { }

    // Never fail; a dispose of an unknown handle does nothing.
    virtual void disposeSource(Handle source) = 0;
    virtual void disposeClient(Handle client) = 0;
};
