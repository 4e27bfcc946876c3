#include "UI/Kit/DateTexts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <ctime>
#include <limits>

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

// The locale's long date format without the weekday and with the month name abbreviated.
QString abbreviatedDateFormat(const QLocale& locale)
{
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*"));
    static const QRegularExpression month(QStringLiteral("M{4}"));
    return editUnquoted(locale.dateFormat(QLocale::LongFormat), [](QString part) {
        return part.remove(weekday).replace(month, QStringLiteral("MMM"));
    }).trimmed();
}

// Whether a date format names the time zone somewhere outside its quoted literals.
bool namesTimeZone(const QString& format)
{
    bool names = false;
    editUnquoted(format, [&names](const QString& part) {
        names = names || part.contains(QLatin1Char('t'));
        return part;
    });
    return names;
}

// The formats of one locale, derived once: the views ask for a time on every trigger.
struct DateFormats
{
    QString shortTime;
    QString mediumTime;
    QString abbreviatedDate;
    bool namesTimeZone = false; // any of them
};

const DateFormats& formatsOf(const QLocale& locale)
{
    static QHash<QString, DateFormats> byLocale;
    const QString name = locale.bcp47Name();
    auto found = byLocale.constFind(name);
    if (found == byLocale.constEnd()) {
        DateFormats formats{
            locale.timeFormat(QLocale::ShortFormat), mediumTimeFormat(locale), abbreviatedDateFormat(locale)};
        formats.namesTimeZone = namesTimeZone(formats.shortTime) || namesTimeZone(formats.mediumTime)
            || namesTimeZone(formats.abbreviatedDate);
        found = byLocale.insert(name, formats);
    }
    return *found;
}

// How often the system's time zone is read again: a change of the machine's zone shows within this time.
constexpr qint64 timeZoneRereadMs = 1000;

// `date` in the local time zone, as QDateTime::toLocalTime gives it. Qt reads the system's time zone again
// (tzset, which looks at the zone file) on every conversion, and the views convert on every trigger: here
// the C library converts with the zone it read last, read again at most once per timeZoneRereadMs. The
// result carries its offset from UTC rather than the local spec, which a format that names the zone
// would show: such formats, and dates outside 1970 to 2038 (where Qt may convert by other rules), take
// Qt's own conversion.
QDateTime toLocalTime(const QDateTime& date, bool namesZone)
{
    constexpr qint64 lastSecond = std::numeric_limits<qint32>::max();
    const qint64 msecs = date.isValid() ? date.toMSecsSinceEpoch() : -1;
    if (namesZone || msecs < 0 || msecs / 1000 >= lastSecond)
        return date.toLocalTime();
    static QElapsedTimer sinceZoneRead;
    if (!sinceZoneRead.isValid() || sinceZoneRead.hasExpired(timeZoneRereadMs)) {
        tzset();
        sinceZoneRead.start();
    }
    const time_t seconds = time_t(msecs / 1000);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return date.toLocalTime();
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, int(local.tm_gmtoff));
}

} // namespace

namespace rurire {

QString dateText(const QDateTime& date, DateTextStyle style, const QLocale& locale)
{
    const DateFormats& formats = formatsOf(locale);
    const QDateTime local = toLocalTime(date, formats.namesTimeZone);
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

} // namespace rurire
