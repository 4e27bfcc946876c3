/*
 * Compares the date texts for fixed UTC moments with literal strings while the time zone and the
 * default locale change. Both settings belong to the whole process, so a test that changes one
 * puts UTC or US English back at its end. The checks are EXPECTs, which let those last lines run
 * even after a failure.
 */
#include "UI/StatusTestSupport.h"
#include "support/Printers.h"

#include "UI/Kit/DateTexts.h"

#include <QThread>

namespace {

class DateTexts : public PinnedLocale
{
};

TEST_F(DateTexts, FourStylesInUSEnglish)
{
    const QDateTime date = utc("2025-01-05T15:04:05Z");
    EXPECT_EQ(spaced(rurire::dateText(date, DateTextStyle::shortTime)), "3:04 PM");
    EXPECT_EQ(spaced(rurire::dateText(date, DateTextStyle::mediumTime)), "3:04:05 PM");
    EXPECT_EQ(
        spaced(rurire::dateText(date, DateTextStyle::abbreviatedDateShortTime)), "Jan 5, 2025, 3:04 PM");
    EXPECT_EQ(
        spaced(rurire::dateText(date, DateTextStyle::abbreviatedDateMediumTime)), "Jan 5, 2025, 3:04:05 PM");
}

TEST_F(DateTexts, LocalTimeZoneAndOtherLocales)
{
    const QDateTime date = utc("2025-01-05T15:04:05Z");
    qputenv("TZ", "Europe/Berlin");
    // Setting TZ only changes the environment; tzset makes the C library take it up at once.
    tzset();
    // Berlin is one hour ahead of UTC in January, so 15:04 becomes 16:04.
    EXPECT_EQ(spaced(rurire::dateText(date, DateTextStyle::shortTime)), "4:04 PM");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = rurire::dateText(date, DateTextStyle::abbreviatedDateMediumTime);
    EXPECT_TRUE(german.contains(QLatin1String("16:04:05"))) << german.toStdString();
    EXPECT_TRUE(german.contains(QLatin1String("2025"))) << german.toStdString();
    // 5 January 2025 was a Sunday, so a long format with the weekday would show here.
    EXPECT_FALSE(german.contains(QLatin1String("Sonntag"))) << german.toStdString();
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Each date gets the offset its own moment has, on either side of a daylight-saving change and before 1970.
TEST_F(DateTexts, TheOffsetOfEachMomentAcrossDaylightSavingChanges)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // In March the clocks jump from 2:00 to 3:00 at 01:00 UTC, so one second leads from 1:59:59 to
    // 3:00:00; in October they fall back from 3:00 to 2:00. The first moment comes again after the
    // October ones, to show that no offset is carried over from the call before. The 1969 moment
    // lies before the epoch, with Berlin one hour ahead.
    const struct
    {
        const char* utc;
        const char* mediumTime;
    } cases[] = {
        {"2025-03-30T00:59:59Z", "1:59:59 AM"},
        {"2025-03-30T01:00:00Z", "3:00:00 AM"},
        {"2025-10-26T00:59:59Z", "2:59:59 AM"},
        {"2025-10-26T01:00:00Z", "2:00:00 AM"},
        {"2025-03-30T00:59:59Z", "1:59:59 AM"},
        {"1969-07-20T20:17:40Z", "9:17:40 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spaced(rurire::dateText(utc(c.utc), DateTextStyle::mediumTime)), c.mediumTime) << c.utc;
    qputenv("TZ", "UTC");
    tzset();
}

// The machine's time zone is read again now and then, not on every text: a change that nobody announced
// (no tzset) shows once a second has passed.
TEST_F(DateTexts, AChangedTimeZoneShowsWithinASecond)
{
    const QDateTime date = utc("2025-01-05T15:04:05Z");
    // This call also makes sure the zone has been read as UTC before it changes.
    EXPECT_EQ(spaced(rurire::dateText(date, DateTextStyle::shortTime)), "3:04 PM");
    qputenv("TZ", "Asia/Kolkata");
    // Longer than the one second allowed. The sleep runs no event loop, so the next call has to
    // notice the change without help from a timer on this thread.
    QThread::msleep(1100);
    // Kolkata is 5 hours 30 minutes ahead: 15:04 becomes 20:34.
    EXPECT_EQ(spaced(rurire::dateText(date, DateTextStyle::shortTime)), "8:34 PM");
    qputenv("TZ", "UTC");
    tzset();
}

// The formats are derived once per locale: switching the default back and forth still gives each its own.
TEST_F(DateTexts, EachLocaleKeepsItsOwnFormatsAsTheDefaultChanges)
{
    const QDateTime date = utc("2025-01-05T15:04:05Z");
    // US English and German each come twice, in turn, so a format kept from the locale before
    // would show as a wrong clock style.
    const struct
    {
        QLocale locale;
        const char* shortTime;
        const char* mediumTime;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "3:04 PM", "3:04:05 PM"},
        {QLocale(QLocale::German, QLocale::Germany), "15:04", "15:04:05"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3:04 PM", "3:04:05 PM"},
        {QLocale(QLocale::German, QLocale::Germany), "15:04", "15:04:05"},
        {QLocale::c(), "15:04", "15:04:05"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(spaced(rurire::dateText(date, DateTextStyle::shortTime)), c.shortTime)
            << c.locale.name().toStdString();
        EXPECT_EQ(spaced(rurire::dateText(date, DateTextStyle::mediumTime)), c.mediumTime)
            << c.locale.name().toStdString();
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The panels built for a locale of their own: its abbreviated date and its times, whatever the default.
TEST_F(DateTexts, AViewsOwnLocaleOverTheDefault)
{
    const QDateTime date = utc("2025-01-05T15:04:05Z");
    // The two English rows share a language but differ in day order and in 12 or 24 hour clock, so
    // the territory has to count too.
    const struct
    {
        QLocale locale;
        DateTextStyle style;
        const char* text;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), DateTextStyle::abbreviatedDateMediumTime,
            "Jan 5, 2025, 3:04:05 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), DateTextStyle::abbreviatedDateShortTime,
            "5 Jan 2025, 15:04"},
        {QLocale(QLocale::German, QLocale::Germany), DateTextStyle::abbreviatedDateShortTime,
            "5. Jan. 2025, 15:04"},
        {QLocale(QLocale::German, QLocale::Germany), DateTextStyle::abbreviatedDateMediumTime,
            "5. Jan. 2025, 15:04:05"},
    };
    // French matches none of the rows, so a text that fell back to the default locale would fail.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    for (const auto& c : cases)
        EXPECT_EQ(spaced(rurire::dateText(date, c.style, c.locale)), c.text) << c.locale.name().toStdString();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace
