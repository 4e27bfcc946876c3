/*
 * Checks how the backend picks its MIDI API from an environment variable and what it reports when
 * the API is unknown or not built in. The choice is made when the backend is created, but a bad
 * one shows up as an error when a client is requested.
 */
#include "MIDI/MidiRurireError.h"
#include "MIDI/RtMidiBackend.h"
#include "support/Printers.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(RtMidiBackendApi, ComesFromTheEnvironmentOrIsThePlatformsOwn)
{
    using Api = RtMidiBackend::Api;
    struct Case
    {
        std::optional<QByteArray> value;
        // Without a value, the name in the variable matched no API.
        std::optional<Api> expected;
    };
    // Letter case is ignored, but spaces are not trimmed, so " jack" is unknown.
    const Case cases[] = {
        {std::nullopt, RtMidiBackend::nativeApi()},
        {"", RtMidiBackend::nativeApi()},
        {"alsa", Api::alsa},
        {"jack", Api::jack},
        {"JACK", Api::jack},
        {"coremidi", Api::coreMidi},
        {"CoreMIDI", Api::coreMidi},
        {"pulse", std::nullopt},
        {" jack", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value->constData() : "(unset)");
        const ScopedEnvironment environment(RtMidiBackend::apiVariable, c.value);
        EXPECT_EQ(RtMidiBackend::fromEnvironment()->api(), c.expected);
    }
}

TEST(RtMidiBackendApi, UnknownOrMissingApiFailsTheClientAndSaysWhy)
{
    {
        const ScopedEnvironment environment(RtMidiBackend::apiVariable, QByteArray("pulse"));
        try {
            // Creating the backend does not throw; createClient does, and its message quotes the
            // rejected name.
            RtMidiBackend::fromEnvironment()->createClient(QStringLiteral("Probe"));
            ADD_FAILURE() << "an unknown API made a client";
        } catch (const MidiRurireError& error) {
            EXPECT_EQ(error.description(),
                "MIDI backend error: TAVI_RURIRE_MIDI_API names no known MIDI API: "
                "\"pulse\" (use alsa, jack or coremidi).");
        }
    }
#ifndef Q_OS_MACOS
    // Without this check RtMidi would quietly open another API than the one asked for.
    try {
        RtMidiBackend(RtMidiBackend::Api::coreMidi).createClient(QStringLiteral("Probe"));
        ADD_FAILURE() << "CoreMIDI made a client on a system without it";
    } catch (const MidiRurireError& error) {
        EXPECT_EQ(error.description(), "MIDI backend error: RtMidi on this system has no coremidi support.");
    }
#endif
}

} // namespace
