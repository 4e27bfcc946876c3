/*
 * Pins down the text helpers with fixed inputs and results: note names, trimming, cutting to a
 * length, whole numbers, UUID text and the order of titles.
 */
#include "Model/TextRules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace rurire;

namespace {

TEST(MidiNoteName, NamesEveryOctaveFromCMinusTwo)
{
    // The octave is the note number divided by 12, less 2, and the remainder picks the name: 60 is
    // 5 times 12 with 0 left, so C3, and 127 is 10 times 12 with 7 left, so G8.
    EXPECT_EQ(midiNoteName(0), "C-2");
    EXPECT_EQ(midiNoteName(11), "B-2");
    EXPECT_EQ(midiNoteName(12), "C-1");
    EXPECT_EQ(midiNoteName(60), "C3");
    EXPECT_EQ(midiNoteName(61), "C#3");
    EXPECT_EQ(midiNoteName(127), "G8");
}

TEST(Trim, RemovesUnicodeWhiteSpaceAndLineBreaks)
{
    EXPECT_EQ(trimmed(QString::fromUtf16(u"\u00A0\u3000 Song\t\r\n\u2028")), "Song");
    EXPECT_EQ(trimmed(QStringLiteral("  two  words ")), "two  words");
    // Text with nothing left after trimming counts as no text, just like an absent value.
    EXPECT_EQ(trimmedOrNone(QStringLiteral(" \n ")), std::nullopt);
    EXPECT_EQ(trimmedOrNone(std::nullopt), std::nullopt);
    EXPECT_EQ(trimmedOrNone(QStringLiteral(" a ")), QStringLiteral("a"));
    // U+200B is not white space.
    EXPECT_EQ(trimmed(QString::fromUtf16(u"\u200Ba")).size(), 2);
}

TEST(CutToCharacters, KeepsTheFirstCharactersAndMarksTheCut)
{
    const QString ellipsis(QChar(0x2026));
    const QString pair = QString::fromUtf16(u"\U0001F3B5"); // one character, two code units
    EXPECT_EQ(cutToCharacters(QString(), 3), "");
    EXPECT_EQ(cutToCharacters(QStringLiteral("abc"), 3), "abc");
    EXPECT_EQ(cutToCharacters(QStringLiteral("abcd"), 3), "abc" + ellipsis);
    EXPECT_EQ(cutToCharacters("ab" + pair, 3), "ab" + pair);
    // The limit counts characters and the ellipsis comes on top of it: a, b and the pair are three
    // characters in four code units, so only c is cut.
    EXPECT_EQ(cutToCharacters("ab" + pair + "c", 3), "ab" + pair + ellipsis);
    EXPECT_EQ(cutToCharacters(pair + pair, 1), pair + ellipsis);
}

TEST(WholeNumber, TakesASignAndDigitsWithin64Bits)
{
    // Both ends of the 64-bit range are taken, and one past the upper end gives no value instead
    // of wrapping round. White space is not skipped.
    const struct
    {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {{"12", 12}, {"+7", 7}, {"-3", -3}, {"9223372036854775807", 9223372036854775807},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()}, {"9223372036854775808", std::nullopt},
        {"None", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {" 1", std::nullopt},
        {"1.5", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseWholeNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(UuidText, IsUpperCaseWithoutBraces)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_EQ(uuidText(uuid), "0F8FAD5B-D9CB-469F-A165-70867728950E");
}

TEST(TitleOrder, IsCaseInsensitiveLocaleAwareAndStable)
{
    struct Item
    {
        QString title;
        int tag;
    };
    std::vector<Item> items
        = {{"beta", 1}, {"Alpha", 2}, {"BETA", 3}, {"Émile", 4}, {"alpha", 5}, {"Zed", 6}};
    TitleOrder(QLocale(QLocale::English, QLocale::UnitedStates)).sort(items, [](const Item& i) {
        return i.title;
    });
    std::vector<int> tags;
    for (const Item& item : items)
        tags.push_back(item.tag);
    // Titles that differ only in case keep their input order: Alpha (2) before alpha (5), beta (1)
    // before BETA (3). Émile (4) sorts with E, whereas by code point it would come after Zed (6).
    EXPECT_EQ(tags, (std::vector<int>{2, 5, 1, 3, 4, 6}));
}

} // namespace
