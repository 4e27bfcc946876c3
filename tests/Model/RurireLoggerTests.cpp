#include "Model/RurireLogger.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>

#include <unordered_set>

namespace {

TEST(RurireLogger, AppendsOneEntryPerCallInOrder)
{
    RurireLogger log;
    EXPECT_TRUE(log.entries().empty());
    QSignalSpy appended(&log, &RurireLogger::appended);
    log.info(QStringLiteral("same"));
    log.warning(QStringLiteral("same"));
    log.error(QString());
    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(appended.count(), 3);
    EXPECT_EQ(log.entries()[0].level.rawValue(), "INFO");
    EXPECT_EQ(log.entries()[1].level.rawValue(), "WARN");
    EXPECT_EQ(log.entries()[2].level.rawValue(), "ERROR");
    EXPECT_EQ(log.entries()[2].message, QString());
    EXPECT_NE(log.entries()[0].id, log.entries()[1].id);
    EXPECT_FALSE(log.entries()[0].id.isNull());
}

TEST(RurireLogger, KeepsTheNewestEntriesWhenFull)
{
    RurireLogger log;
    for (std::size_t i = 0; i < RurireLogger::maxEntries + 2; ++i)
        log.info(QString::number(i));
    ASSERT_EQ(log.entries().size(), RurireLogger::maxEntries);
    EXPECT_EQ(log.entries().front().message, "2");
    EXPECT_EQ(log.entries().back().message, QString::number(RurireLogger::maxEntries + 1));
}

TEST(LogEntryLevel, IsAKeyOfBothKindsOfHashedSet)
{
    const QSet<LogEntry::Level> levels{LogEntry::Level::info, LogEntry::Level::error, LogEntry::Level::info};
    const std::unordered_set<LogEntry::Level> same{LogEntry::Level::info, LogEntry::Level::error};
    EXPECT_EQ(levels.size(), 2);
    EXPECT_TRUE(levels.contains(LogEntry::Level::error));
    EXPECT_FALSE(levels.contains(LogEntry::Level::warning));
    EXPECT_EQ(same.size(), 2u);
    EXPECT_EQ(same.count(LogEntry::Level::warning), 0u);
}

TEST(LogEntryLevel, BuildsOnlyFromExactUpperCaseText)
{
    EXPECT_EQ(LogEntry::Level::fromRawValue(QStringLiteral("WARN")), LogEntry::Level::warning);
    EXPECT_EQ(LogEntry::Level::fromRawValue(QStringLiteral("warn")), std::nullopt);
    EXPECT_EQ(LogEntry::Level::fromRawValue(QStringLiteral("Info")), std::nullopt);
}

TEST(RurireLogger, FormatsLocalTimeOnA24HourClock)
{
    const QDateTime evening(QDate(2024, 5, 1), QTime(21, 5, 3), Qt::LocalTime);
    const QDateTime morning(QDate(2024, 5, 1), QTime(9, 5, 3), Qt::LocalTime);
    EXPECT_EQ(RurireLogger::formatTimestamp(evening.toUTC()), "21:05:03");
    EXPECT_EQ(RurireLogger::formatTimestamp(morning), "09:05:03");
    const LogEntry entry{QUuid::createUuid(), morning, LogEntry::Level::error, QStringLiteral("Oops")};
    EXPECT_EQ(RurireLogger::formatLine(entry), "09:05:03 [ERROR] Oops");
}

} // namespace
