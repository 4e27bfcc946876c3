#include "UI/Kit/DateTexts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <ctime>
#include <limits>
#include <optional>

namespace {

// Applies `edit` to the parts of a date format that lie outside quoted literals.
template <typename Edit> QString editUnquoted(const QString& format, Edit edit)
{
    const QStringList parts = format.split(QLatin1Char('\''));
    QStringList edited;
    for (qsizetype i = 0; i < parts.size(); ++i)
        edited << (i % 2 == 0 ? edit(parts[i]) : parts[i]);
    return edited.join(QLatin1Char('\''));
}

// The locale's long time format less its time zone: hours, minutes and seconds.
QString mediumTimeFormat(const QLocale& locale)
{
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    return editUnquoted(locale.timeFormat(QLocale::LongFormat), [](QString part) {
        return part.replace(zone, QStringLiteral(" "));
    }).trimmed();
}

// The locale's short time format without a seconds field and the separator before it: Qt's C locale, and
// some others, show seconds in their short time.
QString shortTimeFormat(const QLocale& locale)
{
    static const QRegularExpression seconds(QStringLiteral("[^\\sA-Za-z]?s+"));
    return editUnquoted(locale.timeFormat(QLocale::ShortFormat), [](QString part) {
        return part.remove(seconds);
    }).trimmed();
}

// The locale's long date format without the weekday and with the month name abbreviated.
QString abbreviatedDateFormat(const QLocale& locale)
{
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*"));
    static const QRegularExpression month(QStringLiteral("M{4}"));
    return editUnquoted(locale.dateFormat(QLocale::LongFormat), [](QString part) {
        return part.remove(weekday).replace(month, QStringLiteral("MMM"));
    }).trimmed();
}

// Whether a format shows only the local date and time to the second: neither the time zone ('t') nor
// milliseconds ('z') outside its quoted literals.
bool showsWallClockSeconds(const QString& format)
{
    bool shows = true;
    editUnquoted(format, [&shows](const QString& part) {
        shows = shows && !part.contains(QLatin1Char('t')) && !part.contains(QLatin1Char('z'));
        return part;
    });
    return shows;
}

// The formats of one locale, derived once: the views ask for a time on every trigger.
struct DateFormats
{
    QString shortTime;
    QString mediumTime;
    QString abbreviatedDate;
    bool wallClockSeconds = false; // all three show only the local date and time to the second
};

const DateFormats& formatsOf(const QLocale& locale)
{
    static QHash<QLocale, DateFormats> byLocale;
    auto found = byLocale.constFind(locale);
    if (found == byLocale.constEnd()) {
        DateFormats formats{shortTimeFormat(locale), mediumTimeFormat(locale), abbreviatedDateFormat(locale)};
        formats.wallClockSeconds = showsWallClockSeconds(formats.shortTime)
            && showsWallClockSeconds(formats.mediumTime) && showsWallClockSeconds(formats.abbreviatedDate);
        found = byLocale.insert(locale, formats);
    }
    return *found;
}

QString formatted(
    const QDateTime& local, DateTextStyle style, const QLocale& locale, const DateFormats& formats)
{
    switch (style) {
    case DateTextStyle::shortTime:
        return locale.toString(local, formats.shortTime);
    case DateTextStyle::mediumTime:
        return locale.toString(local, formats.mediumTime);
    case DateTextStyle::abbreviatedDateShortTime:
        return locale.toString(local, formats.abbreviatedDate) + QStringLiteral(", ")
            + locale.toString(local, formats.shortTime);
    case DateTextStyle::abbreviatedDateMediumTime:
        return locale.toString(local, formats.abbreviatedDate) + QStringLiteral(", ")
            + locale.toString(local, formats.mediumTime);
    }
    return {};
}

// How often the system's time zone is read again: a change of the machine's zone shows within this time.
constexpr qint64 timeZoneRereadMs = 1000;

// The local time's offset from UTC at `msecs` since the epoch, as QDateTime::toLocalTime finds it: both ask
// the C library. Qt has it read the system's time zone again (tzset, which looks at the zone file) on every
// conversion; here the zone is read again at most once per timeZoneRereadMs. None before 1970 and from
// 2038 on, where Qt may convert by rules of its own.
std::optional<int> localOffset(qint64 msecs)
{
    if (msecs < 0 || msecs / 1000 >= std::numeric_limits<qint32>::max())
        return std::nullopt;
    static QElapsedTimer sinceZoneRead;
    if (!sinceZoneRead.isValid() || sinceZoneRead.hasExpired(timeZoneRereadMs)) {
        tzset();
        sinceZoneRead.start();
    }
    const time_t seconds = time_t(msecs / 1000);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return std::nullopt;
    return int(local.tm_gmtoff);
}

// The last text of one style: the views ask for the same second again and again (on every trigger).
struct LastText
{
    QLocale locale;
    qint64 localSecond = -1;
    QString text;
};

} // namespace

namespace rurire {

QString dateText(const QDateTime& date, DateTextStyle style, const QLocale& locale)
{
    const DateFormats& formats = formatsOf(locale);
    const qint64 msecs = date.isValid() ? date.toMSecsSinceEpoch() : -1;
    const std::optional<int> offset = formats.wallClockSeconds ? localOffset(msecs) : std::nullopt;
    if (!offset)
        return formatted(date.toLocalTime(), style, locale, formats);
    // The same local second in the same locale gives the same text: the formats show nothing finer and no
    // zone. The date is shown at its offset from UTC rather than in the local spec, which only a zone
    // would tell apart.
    static std::array<LastText, 4> lastTexts;
    LastText& last = lastTexts[std::size_t(style)];
    const qint64 localSecond = msecs / 1000 + *offset;
    if (last.localSecond != localSecond || last.locale != locale)
        last = {locale, localSecond,
            formatted(
                QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, *offset), style, locale, formats)};
    return last.text;
}

} // namespace rurire
