#pragma once

// Dates and times as the views show them, in the default locale and the local time zone; main thread.

#include <QDateTime>
#include <QString>

enum class DateTextStyle {
    shortTime, // 9:41 PM
    mediumTime, // 9:41:07 PM
    abbreviatedDateShortTime, // Jan 5, 2025, 3:04 PM
    abbreviatedDateMediumTime, // Jan 5, 2025, 3:04:05 PM
};

namespace rurire {

QString dateText(const QDateTime& date, DateTextStyle style);

} // namespace rurire
