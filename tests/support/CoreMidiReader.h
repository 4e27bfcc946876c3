#pragma once

// Built and run on macOS only: CMake builds the tests that include this only on APPLE, labelled coremidi.
// No machine that tests this project day to day runs macOS, so this has not run yet; it asks RtMidi for
// nothing the JACK reader does not. The reader on CoreMIDI, where the bridge's virtual source is an
// endpoint of its own, listed under the source's name alone. Its callback runs on CoreMIDI's thread.

#include "MIDI/RtMidiBackend.h"
#include "support/MidiReader.h"

#include <memory>
#include <string>

inline const std::string coreMidiSourceName = "Tavi Doruri MIDI";

inline std::shared_ptr<MidiBackend> coreMidiBackend()
{
    return std::make_shared<RtMidiBackend>(RtMidiBackend::Api::coreMidi);
}

class CoreMidiReader : public MidiReader
{
public:
    CoreMidiReader()
        : MidiReader(RtMidi::MACOSX_CORE, coreMidiSourceName)
    {
    }
};
