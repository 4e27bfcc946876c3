/*
 * Exercises an in-memory log that stamps each message with an id, a time and a level, and
 * announces it with a signal. Three limits are tested: the number of entries, the length of one
 * message and the total number of characters, with the oldest entries leaving first. Lengths count
 * Unicode characters rather than UTF-16 units, and a helper here repeats that count independently.
 * The remaining tests cover level lookup, line formatting and line breaks. Every logger is local
 * to its test, so no log contents carry over.
 */
#include "Model/RurireLogger.h"

#include "Model/TextRules.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>

#include <array>
#include <set>
#include <unordered_set>
#include <utility>

namespace {

TEST(RurireLogger, AppendsOneEntryPerCallInOrder)
{
    RurireLogger log;
    EXPECT_TRUE(log.entries().empty());
    // Has to be attached before the first message, since a spy records only what is emitted after
    // its construction.
    QSignalSpy appended(&log, &RurireLogger::appended);
    // Equal texts must stay separate entries, and the null message further down must be recorded
    // as well.
    log.info(QStringLiteral("same"));
    log.warning(QStringLiteral("same"));
    log.error(QString());
    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(appended.count(), 3);
    EXPECT_EQ(rurire::rawValueOf(log.entries()[0].level), "INFO");
    EXPECT_EQ(rurire::rawValueOf(log.entries()[1].level), "WARN");
    EXPECT_EQ(rurire::rawValueOf(log.entries()[2].level), "ERROR");
    EXPECT_EQ(log.entries()[2].message, QString());
    EXPECT_NE(log.entries()[0].id, log.entries()[1].id);
    EXPECT_FALSE(log.entries()[0].id.isNull());
}

// Random version-4 UUIDs: the version and variant bits set, the other 122 bits differing from entry to
// entry, and the text in upper case as the bridge writes UUIDs.
TEST(RurireLogger, GivesEachEntryItsOwnRandomUuid)
{
    RurireLogger log;
    // Must not exceed maxEntries, or the oldest ids would be gone before they are counted. With
    // this many random ids, a free bit keeping one value throughout is practically impossible.
    constexpr int count = 2000;
    for (int i = 0; i < count; ++i)
        log.info(QStringLiteral("same"));
    QSet<QUuid> ids;
    // For each bit position, the number of ids in which that bit is set.
    std::array<int, 128> setBits{};
    for (const LogEntry& entry : log.entries()) {
        ids.insert(entry.id);
        EXPECT_EQ(entry.id.version(), QUuid::Random);
        EXPECT_EQ(entry.id.variant(), QUuid::DCE);
        const QByteArray bytes = entry.id.toRfc4122();
        // Bit 0 is the highest bit of the first byte. Bit 51, for example, is in byte 51 / 8 = 6
        // and is shifted right by 7 - 3 = 4.
        for (int bit = 0; bit < 128; ++bit)
            setBits[std::size_t(bit)] += (bytes[bit / 8] >> (7 - bit % 8)) & 1;
    }
    EXPECT_EQ(ids.size(), count);
    const QString text = rurire::uuidText(log.entries().front().id);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(text.size(), 36);
    // Each bit outside the version and variant is set in some entries and clear in others.
    const std::set<int> fixedBits = {48, 49, 50, 51, 64, 65};
    for (int bit = 0; bit < 128; ++bit) {
        if (!fixedBits.count(bit)) {
            EXPECT_GT(setBits[std::size_t(bit)], 0) << bit;
            EXPECT_LT(setBits[std::size_t(bit)], count) << bit;
        }
    }
}

TEST(RurireLogger, KeepsTheNewestEntriesWhenFull)
{
    RurireLogger log;
    // Two messages more than fit, so "0" and "1" are dropped and "2" becomes the oldest.
    for (std::size_t i = 0; i < RurireLogger::maxEntries + 2; ++i)
        log.info(QString::number(i));
    ASSERT_EQ(log.entries().size(), RurireLogger::maxEntries);
    EXPECT_EQ(log.entries().front().message, "2");
    EXPECT_EQ(log.entries().back().message, QString::number(RurireLogger::maxEntries + 1));
}

// Characters counted as the log counts them: a surrogate pair is one.
qint64 characters(const QString& text)
{
    // Gives one value for a surrogate pair and one for a lone surrogate, while size() would count
    // the pair as two.
    return text.toUcs4().size();
}

TEST(RurireLogger, KeepsTheFirstThousandCharactersOfALongMessageAndMarksTheCut)
{
    const QString ellipsis(QChar(0x2026));
    const QString pair = QString::fromUcs4(U"\U0001F3B8"); // two UTF-16 code units
    // Puts whatever follows it in the 1,000th place, right at the limit.
    const QString a999(999, u'a');
    struct Case
    {
        const char* name;
        QString message;
        QString kept;
    };
    // The ellipsis comes on top of the limit, so a cut message holds 1,001 characters. A limit on
    // UTF-16 units would fail here: 999 letters and a pair are 1,001 units but only 1,000
    // characters, and must stay uncut.
    const Case cases[] = {
        {.name = "250 KB", .message = QString(250'000, u'x'), .kept = QString(1000, u'x') + ellipsis},
        {.name = "exactly 1,000", .message = QString(1000, u'x'), .kept = QString(1000, u'x')},
        {.name = "1,001", .message = QString(1001, u'x'), .kept = QString(1000, u'x') + ellipsis},
        {.name = "a pair as the 1,000th character stays whole",
            .message = a999 + pair + u'b',
            .kept = a999 + pair + ellipsis},
        {.name = "a pair as the 1,000th and last character", .message = a999 + pair, .kept = a999 + pair},
        {.name = "1,000 pairs are 1,000 characters",
            .message = pair.repeated(1000),
            .kept = pair.repeated(1000)},
        {.name = "1,001 pairs", .message = pair.repeated(1001), .kept = pair.repeated(1000) + ellipsis},
        {.name = "a lone high surrogate counts once",
            .message = a999 + QChar(0xD83C) + u'b',
            .kept = a999 + QChar(0xD83C) + ellipsis},
        {.name = "a pair as the 1,001st character goes whole",
            .message = a999 + u'a' + pair,
            .kept = QString(1000, u'a') + ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RurireLogger log;
        log.warning(c.message);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries().front().message, c.kept);
        // The ellipsis counts towards the log's total.
        EXPECT_EQ(log.characterCount(), characters(c.kept));
    }
}

TEST(RurireLogger, LongMessagesPastTheTotalCapDropTheOldest)
{
    RurireLogger log;
    QSignalSpy appended(&log, &RurireLogger::appended);
    // Long enough that every message is cut. The number in front survives the cut and identifies
    // the entry afterwards.
    const QString filler(4000, u'y');
    constexpr int messages = 10'000;
    for (int i = 0; i < messages; ++i)
        log.info(QString::number(i) + u' ' + filler);

    // Each cut message takes 1,001 characters including the ellipsis. The division rounds down,
    // because an entry that fits only in part is not kept.
    const qint64 kept = RurireLogger::maxTotalCharacters / (RurireLogger::maxMessageCharacters + 1);
    ASSERT_EQ(log.entries().size(), std::size_t(kept));
    // The signal comes for every message, including those dropped since.
    EXPECT_EQ(appended.count(), messages);
    // The space after the number keeps "12" from also matching an entry that starts with "123".
    EXPECT_TRUE(log.entries().front().message.startsWith(QString::number(messages - kept) + u' '));
    EXPECT_TRUE(log.entries().back().message.startsWith(QString::number(messages - 1) + u' '));
    qint64 total = 0;
    for (const LogEntry& entry : log.entries())
        total += characters(entry.message);
    EXPECT_EQ(log.characterCount(), total);
    EXPECT_LE(total, RurireLogger::maxTotalCharacters);

    // Short lines after the long ones: the oldest long entries go only as room is needed, so 3,000 lines of
    // 10 characters push out 30 of them.
    for (int i = 0; i < 3000; ++i)
        log.info(QStringLiteral("short line"));
    // Dropping 30 long entries frees 30,030 characters for the 30,000 new ones, while 29 would
    // free only 29,029. The expected 30 therefore also needs the cap to leave fewer than 971
    // characters unused after the long messages, and maxEntries to have room for all these
    // entries.
    EXPECT_EQ(log.entries().size(), std::size_t(kept - 30 + 3000));
    EXPECT_EQ(log.characterCount(), (kept - 30) * 1001 + 3000 * 10);
}

TEST(LogEntryLevel, IsAKeyOfBothKindsOfHashedSet)
{
    // QSet hashes with qHash and std::unordered_set with std::hash, so the level has to work with
    // both. The repeated info counts once.
    const QSet<LogEntry::Level> levels{LogEntry::Level::info, LogEntry::Level::error, LogEntry::Level::info};
    const std::unordered_set<LogEntry::Level> same{LogEntry::Level::info, LogEntry::Level::error};
    EXPECT_EQ(levels.size(), 2);
    EXPECT_TRUE(levels.contains(LogEntry::Level::error));
    EXPECT_FALSE(levels.contains(LogEntry::Level::warning));
    EXPECT_EQ(same.size(), 2u);
    EXPECT_EQ(same.count(LogEntry::Level::warning), 0u);
}

TEST(LogEntryLevel, BuildsOnlyFromExactUpperCaseText)
{
    // Looks for the row whose rawValue equals the text; a text that no row has gives nullopt. Case
    // matters.
    const auto levelFrom = [](const char* text) {
        return rurire::valueOf(rurire::logLevelRows, &LogLevelRow::rawValue, QString::fromLatin1(text));
    };
    EXPECT_EQ(levelFrom("WARN"), LogEntry::Level::warning);
    EXPECT_EQ(levelFrom("warn"), std::nullopt);
    EXPECT_EQ(levelFrom("Info"), std::nullopt);
}

TEST(RurireLogger, FormatsLocalTimeOnA24HourClock)
{
    const QDateTime evening(QDate(2024, 5, 1), QTime(21, 5, 3), Qt::LocalTime);
    const QDateTime morning(QDate(2024, 5, 1), QTime(9, 5, 3), Qt::LocalTime);
    // The same instant given in UTC must come out as local time. The hour 21 shows the 24-hour
    // clock, and 09 below shows the leading zero.
    EXPECT_EQ(RurireLogger::formatTimestamp(evening.toUTC()), "21:05:03");
    EXPECT_EQ(RurireLogger::formatTimestamp(morning), "09:05:03");
    const LogEntry entry{QUuid::createUuid(), morning, LogEntry::Level::error, QStringLiteral("Oops")};
    EXPECT_EQ(RurireLogger::formatLine(entry), "09:05:03 [ERROR] Oops");
}

TEST(RurireLogger, TheLinePrefixIsTheTimeAndTheLevelAndItsLengthFollowsFromTheLevel)
{
    const QDateTime morning(QDate(2024, 5, 1), QTime(9, 5, 3), Qt::LocalTime);
    const std::pair<LogEntry::Level, const char*> cases[] = {{LogEntry::Level::info, "09:05:03 [INFO] "},
        {LogEntry::Level::warning, "09:05:03 [WARN] "}, {LogEntry::Level::error, "09:05:03 [ERROR] "}};
    for (const auto& [level, prefix] : cases) {
        SCOPED_TRACE(prefix);
        // The newline in the message must pass through formatLine unchanged.
        const LogEntry entry{QUuid::createUuid(), morning, level, QStringLiteral("a\nb")};
        EXPECT_EQ(RurireLogger::linePrefix(entry), QString::fromLatin1(prefix));
        // The length can follow from the level alone because the time takes eight characters at
        // any hour: "09:05:03 [INFO] " has 16, and ERROR makes it 17.
        EXPECT_EQ(RurireLogger::linePrefixLength(level), RurireLogger::linePrefix(entry).size());
        EXPECT_EQ(RurireLogger::formatLine(entry), QString::fromLatin1(prefix) + QStringLiteral("a\nb"));
    }
}

TEST(RurireLogger, KnowsWhereAMessageBreaksItsLines)
{
    struct Case
    {
        const char16_t* text;
        qsizetype at;
        qsizetype length;
    };
    // The result is the length of the break that starts at the given position, or 0 if none does.
    // A carriage return with its newline is one break of length 2, and one at the very end of the
    // text has length 1. The noncharacters U+FDD0 and U+FDD1 count as breaks, while U+0085 and the
    // vertical tab do not.
    const Case cases[] = {
        {.text = u"a\r\nb", .at = 1, .length = 2},
        {.text = u"a\r\nb", .at = 2, .length = 1}, // the newline alone, looked at by itself
        {.text = u"a\rb", .at = 1, .length = 1},
        {.text = u"a\r", .at = 1, .length = 1},
        {.text = u"\n", .at = 0, .length = 1},
        {.text = u"\u2028", .at = 0, .length = 1},
        {.text = u"\u2029", .at = 0, .length = 1},
        {.text = u"\ufdd0", .at = 0, .length = 1},
        {.text = u"\ufdd1", .at = 0, .length = 1},
        {.text = u"a", .at = 0, .length = 0},
        {.text = u"\t", .at = 0, .length = 0},
        {.text = u"\u0085", .at = 0, .length = 0},
        {.text = u"\u000b", .at = 0, .length = 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // The position is written before std::hex takes effect, so it appears in decimal and the
        // code unit in hexadecimal.
        SCOPED_TRACE(
            testing::Message() << "at " << c.at << " of U+" << std::hex << int(text[c.at].unicode()));
        EXPECT_EQ(RurireLogger::lineBreakAt(text, c.at), c.length);
    }
}

} // namespace
