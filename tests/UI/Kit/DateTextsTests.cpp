#include "UI/StatusTestSupport.h"
#include "support/Printers.h"

#include "UI/Kit/DateTexts.h"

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
    tzset();
    EXPECT_EQ(spaced(rurire::dateText(date, DateTextStyle::shortTime)), "4:04 PM");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = rurire::dateText(date, DateTextStyle::abbreviatedDateMediumTime);
    EXPECT_TRUE(german.contains(QLatin1String("16:04:05"))) << german.toStdString();
    EXPECT_TRUE(german.contains(QLatin1String("2025"))) << german.toStdString();
    EXPECT_FALSE(german.contains(QLatin1String("Sonntag"))) << german.toStdString();
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The formats are derived once per locale: switching the default back and forth still gives each its own.
TEST_F(DateTexts, EachLocaleKeepsItsOwnFormatsAsTheDefaultChanges)
{
    const QDateTime date = utc("2025-01-05T15:04:05Z");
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
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    for (const auto& c : cases)
        EXPECT_EQ(spaced(rurire::dateText(date, c.style, c.locale)), c.text) << c.locale.name().toStdString();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace
