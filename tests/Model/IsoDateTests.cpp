/*
 * Checks the strict date text that the stores use, through parse(), format() and isWritable().
 * Parsing accepts whole seconds with Z or a signed hh:mm offset and yields UTC; formatting
 * converts to UTC and drops milliseconds. The year limits apply to the UTC instant, not to the
 * year as written.
 */
#include "Model/IsoDate.h"

#include <gtest/gtest.h>

using rurire::iso8601::format;
using rurire::iso8601::parse;

namespace {

TEST(IsoDate, ReadsUtcAndOffsetFormsAsTheSameInstant)
{
    const std::optional<QDateTime> utc = parse(u"2024-05-01T12:34:56Z");
    const std::optional<QDateTime> offset = parse(u"2024-05-01T14:34:56+02:00");
    const std::optional<QDateTime> behind = parse(u"2024-05-01T07:04:56-05:30");
    ASSERT_TRUE(utc && offset && behind);
    // 14:34:56 less 2:00 and 07:04:56 plus 5:30 both give 12:34:56 UTC.
    EXPECT_EQ(*utc, QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC));
    EXPECT_EQ(*utc, *offset);
    EXPECT_EQ(*utc, *behind);
}

TEST(IsoDate, RefusesEverythingElse)
{
    for (const char16_t* text : {u"2024-05-01T12:34:56.5Z", u"2024-05-01", u"2024-05-01T12:34:56",
             u"2024-05-01 12:34:56Z", u"2024-02-30T00:00:00Z", u"2024-05-01T24:00:00Z",
             u"2024-05-01T12:34:56+0200", u"2024-05-01T12:34:56z", u"2024-05-01T12:34:56+24:00",
             u"2024-5-01T12:34:56Z", u"+024-05-01T12:34:56Z", u"", u"2024-05-01T12:34:60Z"})
        EXPECT_FALSE(parse(text).has_value()) << QString::fromUtf16(text).toStdString();
}

TEST(IsoDate, WritesWholeSecondsInUtc)
{
    // The 789 ms are cut off, not rounded up to second 57.
    const QDateTime local(QDate(2024, 5, 1), QTime(14, 34, 56, 789), Qt::OffsetFromUTC, 7200);
    EXPECT_EQ(format(local), "2024-05-01T12:34:56Z");
    EXPECT_EQ(parse(format(local)), QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC));
}

// The stores write UTC with a four-digit year: a date they could not read back is refused on the way in and
// never written.
TEST(IsoDate, KeepsToTheYearsThatTheWrittenFormCanHold)
{
    // In UTC the first is 00:59:59 in year 10000 and the second is 23:30 on the day before year 1
    // begins.
    for (const char16_t* text : {u"9999-12-31T23:59:59-01:00", u"0001-01-01T00:30:00+01:00"})
        EXPECT_FALSE(parse(text).has_value()) << QString::fromUtf16(text).toStdString();

    const std::optional<QDateTime> last = parse(u"9999-12-31T22:59:59-01:00");
    const std::optional<QDateTime> first = parse(u"0001-01-01T01:00:00+01:00");
    ASSERT_TRUE(last && first);
    EXPECT_EQ(format(*last), "9999-12-31T23:59:59Z");
    EXPECT_EQ(format(*first), "0001-01-01T00:00:00Z");
    EXPECT_TRUE(rurire::iso8601::isWritable(*last));
    EXPECT_TRUE(rurire::iso8601::isWritable(*first));

    EXPECT_FALSE(rurire::iso8601::isWritable(QDateTime()));
    // One second past either end leaves the four-digit years 0001 to 9999.
    EXPECT_FALSE(rurire::iso8601::isWritable(last->addSecs(1)));
    EXPECT_FALSE(rurire::iso8601::isWritable(first->addSecs(-1)));
}

} // namespace
