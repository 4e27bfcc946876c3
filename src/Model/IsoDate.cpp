/*
 * Turns one fixed-layout date text into a UTC date-time and back. Parsing checks the length first,
 * then separators, digits and offset, and leaves the calendar to Qt. The year limit in isWritable
 * applies to the UTC form and is the last step of parse; format leaves that check to its caller.
 */
#include "Model/IsoDate.h"

namespace rurire::iso8601 {

namespace {

// Reads `count` ASCII digits at `at`; -1 when any is not a digit.
int digits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool separatorAt(QStringView text, qsizetype at, char separator)
{
    return text[at] == QLatin1Char(separator);
}

} // namespace

std::optional<QDateTime> parse(QStringView text)
{
    // 0123456789012345678
    // YYYY-MM-DDTHH:MM:SS then Z or +HH:MM
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    // The length check above makes every fixed index used here and below valid; the helpers do no
    // bounds check of their own.
    if (!separatorAt(text, 4, '-') || !separatorAt(text, 7, '-') || !separatorAt(text, 10, 'T')
        || !separatorAt(text, 13, ':') || !separatorAt(text, 16, ':'))
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;

    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (!separatorAt(text, 19, 'Z'))
            return std::nullopt;
    } else {
        const bool plus = separatorAt(text, 19, '+');
        if ((!plus && !separatorAt(text, 19, '-')) || !separatorAt(text, 22, ':'))
            return std::nullopt;
        const int offsetHours = digits(text, 20, 2), offsetMinutes = digits(text, 23, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (plus ? 1 : -1) * (offsetHours * 3600 + offsetMinutes * 60);
    }

    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Qt refuses 30 February, hour 24 and second 60 here, so a leap second does not parse.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Local time minus the offset gives UTC: 00:30 on 1 January at +01:00 loses 3600 seconds and
    // becomes 23:30 on 31 December.
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    // The offset can carry a four-digit year over the limit: 9999-12-31T23:30:00-01:00 lands in
    // year 10000.
    if (!isWritable(utc))
        return std::nullopt;
    return utc;
}

bool isWritable(const QDateTime& date)
{
    if (!date.isValid())
        return false;
    const int year = date.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

QString format(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char('Z');
}

QDateTime now()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

} // namespace rurire::iso8601
