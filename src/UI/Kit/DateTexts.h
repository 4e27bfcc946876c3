#pragma once

// Dates and times as the views show them, in the local time zone and the given locale (the default one
// unless a view was built for another); main thread. The system's time zone is read again at most once a
// second, so a change of the machine's zone shows within a second.

#include <QDateTime>
#include <QLocale>
#include <QString>

enum class DateTextStyle {
    shortTime, // 9:41 PM
    mediumTime, // 9:41:07 PM
    abbreviatedDateShortTime, // Jan 5, 2025, 3:04 PM
    abbreviatedDateMediumTime, // Jan 5, 2025, 3:04:05 PM
};

namespace rurire {

QString dateText(const QDateTime& date, DateTextStyle style, const QLocale& locale = QLocale());

} // namespace rurire
