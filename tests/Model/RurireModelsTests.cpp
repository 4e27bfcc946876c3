/*
 * Pins down how free text becomes a GlobalCommandAction and how the model records travel to and
 * from JSON. The command and mode tests read the row tables, so names, raw values and labels are
 * checked against the rows that define them. The record tests pass literal JSON to decodeBytes,
 * which gives an empty optional when the input does not fit, and send encoded records back through
 * it to show that nothing is lost. The tests keep their data in local variables and need no
 * particular order.
 */
#include "Model/RurireModels.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace rurire::json;

namespace {

// Text is held as UTF-16 so that a case can carry characters such as U+2028 or U+3000. An empty
// expected value means that the text must name no action.
struct NormalizedCase
{
    const char16_t* text;
    std::optional<GlobalCommandAction> expected;
};

TEST(GlobalCommandAction, NormalizesFreeTextFromTheNetwork)
{
    using A = GlobalCommandAction;
    // Letter case is ignored, and line ends, no-break, ideographic and ordinary spaces around a
    // name are dropped, but the zero-width space U+200B is not. Spaces inside a name are kept, so
    // "fade in" matches nothing. A separator counts only where the accepted names spell it:
    // "all_stop" is one of them, "next_song" is not. Prefixes and longer words such as "pla" and
    // "playing" do not match.
    const NormalizedCase cases[] = {
        {u"  START\n", A::play},
        {u"PREV", A::previous},
        {u"PreviousCue", A::previous},
        {u"ALL-STOP", A::allStop},
        {u"allStop", A::allStop},
        {u"all_stop", A::allStop},
        {u"fadeOut", A::fadeOut},
        {u"fade-in", A::fadeIn},
        {u"NextSong", A::next},
        {u"play\u00A0", A::play},
        {u"\u2028stop", A::stop},
        {u"\u3000next\u0085", A::next},
        {u"panic", A::panic},
        {u"previoussong", A::previous},
        {u"\tplay", std::nullopt},
        {u"fade in", std::nullopt},
        {u"all stop", std::nullopt},
        {u"next_song", std::nullopt},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"\u200Bplay", std::nullopt},
        {u"pla", std::nullopt},
        {u"playing", std::nullopt},
    };
    // One assertion serves the whole table, so the text is streamed into the failure message to
    // show which case broke.
    for (const NormalizedCase& c : cases)
        EXPECT_EQ(rurire::normalizedGlobalCommandAction(QString::fromUtf16(c.text)), c.expected)
            << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(rurire::normalizedGlobalCommandAction(std::nullopt), std::nullopt);
}

TEST(GlobalCommandAction, AcceptsEveryNameOfEachAction)
{
    using A = GlobalCommandAction;
    // Each string is a list of names split at single spaces. It is written out by hand rather than
    // taken from the rows, so a name dropped from a row by mistake fails here.
    const std::pair<A, const char*> names[] = {
        {A::play, "play start"},
        {A::stop, "stop"},
        {A::next, "next nextsong nextcue"},
        {A::previous, "previous prev previoussong previouscue"},
        {A::allStop, "allstop all_stop all-stop"},
        {A::panic, "panic"},
        {A::fadeIn, "fadein fade_in fade-in"},
        {A::fadeOut, "fadeout fade_out fade-out"},
    };
    for (const auto& [action, list] : names) {
        for (const QString& name : QString::fromLatin1(list).split(QLatin1Char(' ')))
            EXPECT_EQ(rurire::normalizedGlobalCommandAction(name), action) << name.toStdString();
    }
}

// The names come from the command rows, so a command added there is known by the names its row gives.
TEST(GlobalCommandAction, KnowsEveryRowByEachNameItAccepts)
{
    for (const GlobalCommandActionRow& row : rurire::globalCommandActionRows) {
        const QStringList names = QString::fromLatin1(row.acceptedNames).split(QLatin1Char(' '));
        // split keeps empty parts, so a doubled, leading or trailing space in acceptedNames would
        // show up as an empty name: "a  b" splits into "a", "" and "b".
        EXPECT_FALSE(names.contains(QString())) << row.rawValue;
        for (const QString& name : names) {
            EXPECT_EQ(rurire::normalizedGlobalCommandAction(name), row.value) << name.toStdString();
            // Sends, for example, " PLAY" for "play", which shows that trimming and case folding
            // work for each listed name.
            EXPECT_EQ(rurire::normalizedGlobalCommandAction(QLatin1Char(' ') + name.toUpper()), row.value)
                << name.toStdString();
        }
    }
}

// Looks a row up by its raw value. Unlike normalizedGlobalCommandAction it does no trimming, case
// folding or alias matching, and it returns an empty optional when no row fits.
std::optional<GlobalCommandAction> actionFromRawValue(const QString& text)
{
    return rurire::valueOf(rurire::globalCommandActionRows, &GlobalCommandActionRow::rawValue, text);
}

TEST(GlobalCommandAction, HasRawValuesLabelsAndOrder)
{
    QStringList raw, labels;
    const auto actions = rurire::valuesOf(rurire::globalCommandActionRows);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const GlobalCommandAction action = actions[i];
        // The row at index i must hold the enumerator whose number is i, so rows and enumerators
        // have to be reordered together.
        EXPECT_EQ(action, GlobalCommandAction(i)); // declaration order
        raw << rurire::rawValueOf(action);
        labels << rurire::displayNameOf(action);
        EXPECT_EQ(actionFromRawValue(rurire::rawValueOf(action)), action);
    }
    // Joining the whole list checks texts, order and count at once; a new action fails here until
    // it is added to both strings.
    EXPECT_EQ(raw.join(','), "play,stop,next,previous,allStop,panic,fadeIn,fadeOut");
    EXPECT_EQ(labels.join(','), "Play,Stop,Next,Previous,All Stop,Panic,Fade In,Fade Out");
    // "Play" is a display label and "allstop" an accepted free-text name. Neither is a raw value,
    // so the exact lookup rejects both.
    EXPECT_EQ(actionFromRawValue(QStringLiteral("Play")), std::nullopt);
    EXPECT_EQ(actionFromRawValue(QStringLiteral("allstop")), std::nullopt);
    // Using the enum in a QSet needs a hash as well as equality. The repeated play collapses,
    // which leaves two entries.
    QSet<GlobalCommandAction> set{
        GlobalCommandAction::play, GlobalCommandAction::play, GlobalCommandAction::stop};
    EXPECT_EQ(set.size(), 2);
}

TEST(DAWMode, BuildsOnlyFromExactRawText)
{
    const auto modeFrom = [](const char* text) {
        return rurire::valueOf(rurire::dawModeRows, &DAWModeRow::rawValue, QString::fromLatin1(text));
    };
    EXPECT_EQ(modeFrom("midi"), DAWMode::midi);
    EXPECT_EQ(modeFrom("proTools"), DAWMode::proTools);
    // Text that differs from a raw value just in letter case is refused, so stored modes must be
    // spelled exactly.
    EXPECT_EQ(modeFrom("MIDI"), std::nullopt);
    EXPECT_EQ(modeFrom("protools"), std::nullopt);
    const auto modes = rurire::valuesOf(rurire::dawModeRows);
    // Both sides are made vectors so that they can be compared directly, order included: proTools
    // comes first.
    EXPECT_EQ(std::vector(modes.begin(), modes.end()), std::vector({DAWMode::proTools, DAWMode::midi}));
    EXPECT_EQ(rurire::rawValueOf(DAWMode::proTools), "proTools");
    EXPECT_EQ(rurire::rawValueOf(DAWMode::midi), "midi");
    EXPECT_EQ(QSet<DAWMode>({DAWMode::midi, DAWMode::midi, DAWMode::proTools}).size(), 2);
}

struct TriggerCase
{
    const char* json;
    std::optional<MidiTrigger> expected;
};

TEST(MidiTriggerJson, ReadsStrictlyWithoutCheckingMidiRanges)
{
    // Numbers must be whole and fit the field, not be valid MIDI: channel 0 and velocity 255
    // decode, while note 300, note -1 and 60.5 do not. 60.0 counts as 60. A null noteName reads as
    // absent and the unknown key "x" is ignored, but a missing "enabled" or a value of the wrong
    // JSON type fails the whole record.
    const TriggerCase cases[] = {
        {R"({"enabled":true,"note":60,"channel":1,"velocity":100,"durationMs":250})",
            MidiTrigger{true, 60, std::nullopt, 1, 100, 250}},
        {R"({"enabled":false,"note":60.0,"noteName":null,"channel":0,"velocity":255,"x":1})",
            MidiTrigger{false, 60, std::nullopt, 0, 255, std::nullopt}},
        {R"({"enabled":true,"note":61,"noteName":"C#3","channel":16,"velocity":0})",
            MidiTrigger{true, 61, QStringLiteral("C#3"), 16, 0, std::nullopt}},
        {R"({"note":60,"channel":1,"velocity":100})", std::nullopt},
        {R"({"enabled":1,"note":60,"channel":1,"velocity":100})", std::nullopt},
        {R"({"enabled":true,"note":"60","channel":1,"velocity":100})", std::nullopt},
        {R"({"enabled":true,"note":300,"channel":1,"velocity":100})", std::nullopt},
        {R"({"enabled":true,"note":-1,"channel":1,"velocity":100})", std::nullopt},
        {R"({"enabled":true,"note":60.5,"channel":1,"velocity":100})", std::nullopt},
        {R"({"enabled":true,"note":60,"channel":1,"velocity":100,"durationMs":"5"})", std::nullopt},
    };
    for (const TriggerCase& c : cases)
        EXPECT_EQ(decodeBytes<MidiTrigger>(c.json), c.expected) << c.json;
}

TEST(GlobalMidiCommandJson, NeedsExactActionAndDuration)
{
    // A valid document that the later checks copy and alter in one place, so each failure has a
    // single cause.
    const QByteArray play
        = R"({"action":"play","enabled":true,"label":"Play","note":60,"channel":1,"velocity":100,"durationMs":100})";
    const std::optional<GlobalMidiCommand> command = decodeBytes<GlobalMidiCommand>(play);
    // Stops the test when decoding failed, because the lines below dereference the optional.
    ASSERT_TRUE(command);
    EXPECT_EQ(command->action, GlobalCommandAction::play);
    EXPECT_EQ(command->id(), "play");
    EXPECT_EQ(decodeBytes<GlobalMidiCommand>(compact(encode(*command))), command);

    QByteArray capital = play;
    // The quotes in the search text limit the change to the action, since the label is already
    // "Play". The JSON action must be an exact raw value, although free-text matching would accept
    // this spelling.
    capital.replace("\"play\"", "\"Play\"");
    EXPECT_FALSE(decodeBytes<GlobalMidiCommand>(capital));
    QByteArray noDuration = play;
    // The leading comma goes with the key so that the JSON stays well formed and the missing
    // duration is what fails. MidiTrigger treats the same key as optional.
    noDuration.replace(",\"durationMs\":100", "");
    EXPECT_FALSE(decodeBytes<GlobalMidiCommand>(noDuration));

    GlobalMidiCommand relabelled = *command;
    relabelled.label = QStringLiteral("Go");
    EXPECT_NE(relabelled, *command);
}

TEST(CachedRecordsJson, SegueAndCueCommandsTakeOnlyRawValues)
{
    // "start" is an accepted free-text name for play but not its raw value, so the record is
    // refused instead of being normalized.
    EXPECT_FALSE(decodeBytes<CachedSongSegue>(R"({"enabled":true,"afterDurationGlobalCommand":"start"})"));
    const std::optional<CachedSongSegue> segue = decodeBytes<CachedSongSegue>(
        R"({"enabled":false,"afterDurationGlobalCommand":"fadeOut","durationSec":8})");
    ASSERT_TRUE(segue);
    EXPECT_EQ(segue->afterDurationGlobalCommand, GlobalCommandAction::fadeOut);
    EXPECT_FALSE(decodeBytes<CachedLibraryCue>(
        R"({"cueId":"c","cueType":"intro","title":"T","afterDurationGlobalCommand":"Play"})"));
    // isIntro ignores letter case, so "INTRO" qualifies. The unknown key inside the nested trigger
    // does not spoil the cue, even though it holds an array.
    const std::optional<CachedLibraryCue> cue = decodeBytes<CachedLibraryCue>(
        R"({"cueId":"c","cueType":"INTRO","title":"T","midi":{"enabled":true,"note":1,"channel":1,"velocity":1,"extra":[]}})");
    ASSERT_TRUE(cue);
    EXPECT_TRUE(cue->isIntro());
    EXPECT_EQ(cue->id(), "c");
}

TEST(CachedSongLibraryJson, KeepsAnAbsentCueListApartFromAnEmptyOne)
{
    const QByteArray withoutCues = R"({"songs":[],"syncedAt":"2024-05-01T12:00:00Z"})";
    const QByteArray withEmptyCues = R"({"songs":[],"cues":[],"syncedAt":"2024-05-01T12:00:00Z"})";
    const std::optional<CachedSongLibrary> a = decodeBytes<CachedSongLibrary>(withoutCues);
    const std::optional<CachedSongLibrary> b = decodeBytes<CachedSongLibrary>(withEmptyCues);
    ASSERT_TRUE(a && b);
    // An absent key gives an empty optional and "[]" gives a present, empty list. The two
    // libraries compare unequal, and encoding keeps the difference by leaving the key out or
    // writing an empty array.
    EXPECT_FALSE(a->cues.has_value());
    EXPECT_TRUE(b->cues.has_value() && b->cues->empty());
    EXPECT_NE(*a, *b);
    EXPECT_FALSE(compact(encode(*a)).contains("cues"));
    EXPECT_TRUE(compact(encode(*b)).contains(R"("cues":[])"));
}

TEST(CachedSongLibraryJson, FailsWholeOnAnyBadSong)
{
    // Both "songs" and "syncedAt" are required, and neither a null song nor an unreadable date is
    // skipped or replaced by a default.
    EXPECT_FALSE(decodeBytes<CachedSongLibrary>(R"({"syncedAt":"2024-05-01T12:00:00Z"})"));
    EXPECT_FALSE(decodeBytes<CachedSongLibrary>(R"({"songs":[null],"syncedAt":"2024-05-01T12:00:00Z"})"));
    EXPECT_FALSE(decodeBytes<CachedSongLibrary>(R"({"songs":[],"syncedAt":"yesterday"})"));
    QString error;
    EXPECT_FALSE(decodeBytes<CachedSongLibrary>(
        R"({"songs":[{"songId":"a","title":"A"},{"songId":"b"}],"syncedAt":"2024-05-01T12:00:00Z"})",
        &error));
    // The message holds the path to the first bad value. The index counts from zero, so the second
    // song, which lacks its title, is songs[1].
    EXPECT_EQ(error, "songs[1].title: missing");
}

TEST(CachedSongLibraryJson, RoundTripsEveryFieldWithoutNulls)
{
    const MidiTrigger midi{true, 64, QStringLiteral("E3"), 2, 90, 300};
    // 9223372036854775807 is the largest signed 64-bit integer. A double cannot hold it exactly,
    // so the round trip fails if the number passes through floating point on the way.
    const CachedSongTrigger full{QStringLiteral("s1"), QStringLiteral("Song"), QStringLiteral("Artist"),
        9223372036854775807, midi,
        CachedSongSegue{true, QStringLiteral("Out"), midi, 4, GlobalCommandAction::allStop},
        QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC)};
    const CachedSongTrigger bare{QStringLiteral("s2"), QStringLiteral("Bare"), {}, -5, {}, {}, {}};
    const CachedSongLibrary library{QStringLiteral("lib"), std::nullopt, QStringLiteral("Band"),
        std::vector<CachedLibraryCue>{
            {QStringLiteral("c1"), QStringLiteral("cue"), QStringLiteral("Cue"), midi, 3, std::nullopt}},
        {full, bare}, QDateTime(QDate(2024, 6, 1), QTime(8, 30, 0), Qt::UTC)};
    const QByteArray json = compact(encode(library));
    // Absent optionals are left out of the JSON, neither written as null nor, for the artist, as
    // an empty string.
    EXPECT_FALSE(json.contains("null"));
    EXPECT_FALSE(json.contains("artist\":\"\""));
    EXPECT_EQ(decodeBytes<CachedSongLibrary>(json), library);
    EXPECT_EQ(full.id(), "s1");
}

TEST(RecordEquality, ComparesDisplayFieldsAndExactInstants)
{
    const MidiTrigger a{true, 60, QStringLiteral("C3"), 1, 100, std::nullopt};
    MidiTrigger b = a;
    // The note number stays the same, so this shows that the name alone makes two triggers differ.
    b.noteName = std::nullopt;
    EXPECT_NE(a, b);

    const QDateTime t(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC);
    CachedSongTrigger x{QStringLiteral("s"), QStringLiteral("T"), {}, {}, {}, {}, t};
    CachedSongTrigger y = x;
    y.updatedAt = t.addMSecs(1);
    EXPECT_NE(x, y);
    // 14:34:56 at an offset of 7200 seconds is 12:34:56 UTC. Equality goes by the instant, so a
    // different offset does not matter, while the single millisecond above does.
    y.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(14, 34, 56), Qt::OffsetFromUTC, 7200);
    EXPECT_EQ(x, y);
}

TEST(RurireOutputSettingsJson, NeedsBothSwitches)
{
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(decodeBytes<RurireOutputSettings>(R"({"proToolsEnabled":false,"midiEnabled":true})"),
        (RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = true}));
    EXPECT_FALSE(decodeBytes<RurireOutputSettings>(R"({"proToolsEnabled":false})"));
    EXPECT_FALSE(decodeBytes<RurireOutputSettings>(R"({"proToolsEnabled":0,"midiEnabled":true})"));
}

TEST(LastTriggerStatus, EmptyHoldsTheEpoch)
{
    const LastTriggerStatus& empty = LastTriggerStatus::empty();
    EXPECT_EQ(empty.receivedAt.toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(
        empty.title || empty.proToolsResult || empty.midiResult || empty.transportResult || empty.warning);
    EXPECT_FALSE(empty.hasTrigger());
    // Works on a copy because empty() hands out a const reference. Moving receivedAt one second
    // past the epoch is enough for hasTrigger, even with the other fields unset.
    LastTriggerStatus handled = empty;
    handled.receivedAt = handled.receivedAt.addSecs(1);
    EXPECT_TRUE(handled.hasTrigger());
}

TEST(MemoryLocationJson, WritesNumberAndName)
{
    // Keys are written in alphabetical order, not in member order, so "name" precedes "number".
    EXPECT_EQ(compact(encode(MemoryLocation{7, QStringLiteral("Verse")})), R"({"name":"Verse","number":7})");
}

} // namespace
