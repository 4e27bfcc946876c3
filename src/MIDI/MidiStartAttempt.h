#pragma once

// Whether a start of the virtual MIDI source makes a real attempt while the MIDI service looks missing;
// chosen on the main thread, honoured by MidiRurireManager's start job.

// A start the user asks for always does; the start that comes with every health request may instead fail
// at once with the last attempt's error until a back-off has passed, so that a phone polling health seldom
// pays for an attempt.
enum class MidiStartAttempt { always, whenDue };
