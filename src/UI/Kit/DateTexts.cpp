#include "UI/Kit/DateTexts.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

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

// The formats of one locale, derived once: the views ask for a time on every trigger.
struct DateFormats
{
    QString shortTime;
    QString mediumTime;
    QString abbreviatedDate;
};

const DateFormats& formatsOf(const QLocale& locale)
{
    static QHash<QString, DateFormats> byLocale;
    const QString name = locale.bcp47Name();
    auto found = byLocale.constFind(name);
    if (found == byLocale.constEnd())
        found = byLocale.insert(name,
            {locale.timeFormat(QLocale::ShortFormat), mediumTimeFormat(locale),
                abbreviatedDateFormat(locale)});
    return *found;
}

} // namespace

namespace rurire {

QString dateText(const QDateTime& date, DateTextStyle style, const QLocale& locale)
{
    const DateFormats& formats = formatsOf(locale);
    const QDateTime local = date.toLocalTime();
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
