#pragma once

// An RtMidiIn client on the JACK server that scripts/test starts (JACK_DEFAULT_SERVER names it), which
// connects to the bridge's virtual source and keeps what arrives. Its callback runs on JACK's thread; the
// test reads on the main thread.

#include "MIDI/RtMidiBackend.h"
#include "support/MidiReader.h"
#include "support/ScopedEnvironment.h"

#include <memory>
#include <string>

inline const std::string sourcePortName = "Tavi Doruri MIDI Client:Tavi Doruri MIDI";

inline std::shared_ptr<MidiBackend> jackBackend()
{
    return std::make_shared<RtMidiBackend>(RtMidiBackend::Api::jack);
}

inline std::string serverName()
{
    return qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER") ? qgetenv("JACK_DEFAULT_SERVER").toStdString()
                                                            : std::string("default");
}

// The reader on JACK, where the source is the client's port.
class JackReader : public MidiReader
{
public:
    JackReader()
        : MidiReader(RtMidi::UNIX_JACK, sourcePortName)
    {
    }
};

// Points this process's JACK clients where no server is, for one scope: a JACK server's name and a PipeWire
// remote that nothing serves.
class ScopedNoJackServer
{
public:
    static constexpr const char* name = "tavi-test-no-such-server";

private:
    ScopedEnvironment m_jack{"JACK_DEFAULT_SERVER", QByteArray(name)};
    ScopedEnvironment m_pipeWire{"PIPEWIRE_REMOTE", QByteArray(name)};
};

// What SetUp says when no server answers.
inline std::string noServerHint()
{
    return "No JACK server is reachable under the name \"" + serverName()
        + "\". scripts/test starts one; by hand: jackd --no-realtime -n NAME -d dummy -r 48000 -p 128 & "
          "and export JACK_DEFAULT_SERVER=NAME.";
}
