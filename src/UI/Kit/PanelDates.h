#pragma once

// Dates as the panels show them: an abbreviated date followed by a time in the locale's order
// ("Jan 5, 2025, 3:04 PM", with seconds "Jan 5, 2025, 3:04:05 PM" in en_US). Main thread.

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace rurire {

enum class PanelTimeStyle { short_, withSeconds };

QString abbreviatedDateTime(
    const QDateTime& when, PanelTimeStyle timeStyle, const QLocale& locale = QLocale());

} // namespace rurire
