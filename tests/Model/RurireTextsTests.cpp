/*
 * Checks the exact text built from songs, segues, cues and output results for display. Titles come
 * first, with their fallbacks, then the multi-line details that combine a title, a MIDI trigger
 * and optional extras, and last the joining of several output messages into one. The inputs are
 * small records made by shared helpers and changed step by step.
 */
#include "Model/RurireTexts.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

using namespace rurire;

namespace {

TEST(RurireTexts, TitlesAreTrimmedAndFallBackToTheirPlaceholders)
{
    struct Case
    {
        const char* name;
        std::optional<QString> title;
        std::optional<QString> songTitle;
        QString song; // cleanSongTitle(title)
        QString segue; // cleanSegueTitle(title, songTitle)
    };
    // A blank title counts as missing. The segue then borrows the trimmed song title, so " Opener
    // " gives "Opener Segue". A song called "None" equals the placeholder and is treated as having
    // no title, which leaves plain "Segue".
    const std::vector<Case> cases = {
        {"own title", QStringLiteral(" Into Ballad\n"), QStringLiteral("Opener"), "Into Ballad",
            "Into Ballad"},
        {"blank title, song's title", QStringLiteral(" \t"), QStringLiteral(" Opener "), "None",
            "Opener Segue"},
        {"no title, song's title", std::nullopt, QStringLiteral("Opener"), "None", "Opener Segue"},
        {"no title, blank song", std::nullopt, QStringLiteral("  "), "None", "Segue"},
        {"no title, no song", std::nullopt, std::nullopt, "None", "Segue"},
        {"a song named None", std::nullopt, QStringLiteral("None"), "None", "Segue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanSongTitle(c.title), c.song);
        EXPECT_EQ(cleanSegueTitle(c.title, c.songTitle), c.segue);
    }
}

TEST(RurireTexts, DetailLinesDescribeEachTrigger)
{
    MidiTrigger named = noteTrigger(36, 10, 90, 250);
    // The spaces around the name show that a stored note name is printed untrimmed.
    named.noteName = QStringLiteral(" Kick ");
    CachedSongTrigger song = cachedSong("s", "Opener", 4, noteTrigger(60, 1, 127, std::nullopt, false));
    const CachedSongTrigger stored200 = cachedSong("t", "Loud", std::nullopt, noteTrigger(200, 1, 127));
    EXPECT_EQ(midiDetailsText(cachedSong("u", "Bare")), "No MIDI trigger assigned");
    EXPECT_EQ(midiDetailsText(song), "Disabled, C3 / 60, Ch 1, Vel 127, 100ms\nPro Tools Memory Location: 4");
    // Dividing the note by 12 gives the octave plus 2, and the remainder gives the pitch: 200 is
    // 16 * 12 + 8, hence G# in octave 14. Values above 127 are still described. A trigger without
    // a duration reads 100ms.
    EXPECT_EQ(midiDetailsText(stored200), "G#14 / 200, Ch 1, Vel 127, 100ms");
    EXPECT_EQ(
        midiDetailsText(cachedSong("v", "Named", std::nullopt, named)), " Kick  / 36, Ch 10, Vel 90, 250ms");

    EXPECT_EQ(segueDetailsText(song), "Segue off");
    song.segue = CachedSongSegue{false, std::nullopt, noteTrigger(62), std::nullopt, std::nullopt};
    // A disabled segue reads the same as none at all, even when it has a MIDI trigger.
    EXPECT_EQ(segueDetailsText(song), "Segue off");
    song.segue = CachedSongSegue{true, std::nullopt, std::nullopt, 8, GlobalCommandAction::fadeOut};
    // Without a trigger the length of 8 seconds and the follow-up command are left out too.
    EXPECT_EQ(segueDetailsText(song), "Segue MIDI is not configured");
    // This trigger is disabled, yet the expected segue text has no "Disabled" prefix, unlike the
    // song's own details.
    song.segue->midi = noteTrigger(62, 1, 100, std::nullopt, false);
    EXPECT_EQ(segueDetailsText(song),
        "Opener Segue\nD3 / 62, Ch 1, Vel 100, 100ms\nSegue Length: 8s\nAfter Duration: Fade Out");
    song.segue = CachedSongSegue{true, QStringLiteral("Into Ballad"), named, std::nullopt, std::nullopt};
    EXPECT_EQ(segueDetailsText(song), "Into Ballad\n Kick  / 36, Ch 10, Vel 90, 250ms");

    // The cue type is matched without its outer spaces or letter case, so " Intro " selects the
    // intro wording.
    EXPECT_EQ(cueDetailsText(libraryCue("cue-1", " Intro ", "Count-in")), "Intro MIDI is not configured");
    EXPECT_EQ(cueDetailsText(libraryCue("cue-1", "cue", "Hit")), "Cue MIDI is not configured");
    EXPECT_EQ(cueDetailsText(libraryCue("cue-1", "cue", " Hit ", noteTrigger(38, 10, 80, std::nullopt, false),
                  4, GlobalCommandAction::stop)),
        " Hit \nD1 / 38, Ch 10, Vel 80, 100ms\nDuration: 4s\nAfter Duration: Stop");
}

TEST(RurireTexts, CombinedMessagesKeepThePartsThatSaySomething)
{
    EXPECT_EQ(combinedOutputMessage({std::nullopt, QStringLiteral("  ")}), "No output handled this request.");
    EXPECT_EQ(combinedOutputMessage({}), "No output handled this request.");
    // Blank parts are dropped, but a part that is kept is not trimmed. The remaining parts are
    // joined by one space.
    EXPECT_EQ(combinedOutputMessage({QStringLiteral(" a "), std::nullopt}), " a ");
    EXPECT_EQ(combinedOutputMessage({QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("b")}), "a b");
}

} // namespace
