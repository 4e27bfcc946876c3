#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// One short MIDI message: a status byte and two data bytes.
using MidiMessage = std::array<quint8, 3>;

// The MIDI system under MidiRurireManager: clients, virtual sources on them, and sends. Handles are
// non-zero; 0 means none. Clients and sources are made and disposed of on the manager's service runner
// (calls that may wait on the MIDI server); sends and checks run on the main thread.
// The backend tries whenever it is asked and says whether the MIDI service looks missing; the manager
// chooses when a start is worth a real attempt.
class MidiBackend
{
public:
    using Handle = quint32;

    virtual ~MidiBackend() = default;

    // Each of these raises MidiRurireError (the backend case, with the system's message) on failure.
    virtual Handle createClient(const QString& name) = 0;
    virtual Handle createSource(Handle client, const QString& name) = 0;
    // Publishes the message on the source at once. Must not allocate: it is on every note's path.
    virtual void send(Handle source, const MidiMessage& message) = 0;

    // Raises MidiRurireError::serverLost when the server behind the source is seen to be gone; never waits.
    // A system that cannot tell does nothing.
    virtual void checkServer(Handle) { }

    // A look at the system, cheap enough for every start, on the service runner: true when the MIDI service
    // is not where it listens, so that an attempt would only fail. A system that cannot tell says false.
    virtual bool serviceLooksMissing() const { return false; }

    // Never fail; a dispose of an unknown handle does nothing.
    virtual void disposeSource(Handle source) = 0;
    virtual void disposeClient(Handle client) = 0;
};
