/*
 * Checks note names at both ends of the MIDI range and where the octave turns, between 11 and 12.
 */
#include "Doruri/TextRules.h"

#include <gtest/gtest.h>

namespace {

TEST(MidiNoteName, NamesEveryOctaveFromCMinusTwo)
{
    EXPECT_EQ(rurire::midiNoteName(0), "C-2");
    EXPECT_EQ(rurire::midiNoteName(60), "C3");
    EXPECT_EQ(rurire::midiNoteName(61), "C#3");
    EXPECT_EQ(rurire::midiNoteName(127), "G8");
    EXPECT_EQ(rurire::midiNoteName(11), "B-2");
    EXPECT_EQ(rurire::midiNoteName(12), "C-1");
}

} // namespace
