#pragma once

// Shared set-up of the Status view tests: a pinned locale and time zone, dates and tones that print.

#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <ctime>
#include <ostream>

inline void PrintTo(StatusPillTone tone, std::ostream* out)
{
    static const char* const names[] = {"success", "warning", "danger", "neutral"};
    *out << names[static_cast<int>(tone)];
}

// US English in UTC, so that date texts are fixed.
class PinnedLocale : public testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    static QDateTime utc(const char* iso) { return QDateTime::fromString(QLatin1String(iso), Qt::ISODate); }

    // Newer locale data puts a narrow no-break space before AM and PM.
    static QString spaced(QString text)
    {
        return text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
    }
};
