#include "Model/RurireLogger.h"

std::optional<LogEntry::Level> LogEntry::Level::fromRawValue(const QString& text)
{
    for (Level level : {Level(info), Level(warning), Level(error)}) {
        if (level.rawValue() == text)
            return level;
    }
    return std::nullopt;
}

QString LogEntry::Level::rawValue() const
{
    switch (m_case) {
    case info:
        return QStringLiteral("INFO");
    case warning:
        return QStringLiteral("WARN");
    case error:
        return QStringLiteral("ERROR");
    }
    return {};
}

RurireLogger::RurireLogger(QObject* parent)
    : QObject(parent)
{
}

QString RurireLogger::formatTimestamp(const QDateTime& timestamp)
{
    return timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString RurireLogger::formatLine(const LogEntry& entry)
{
    return formatTimestamp(entry.timestamp) + QStringLiteral(" [") + entry.level.rawValue()
        + QStringLiteral("] ") + entry.message;
}

void RurireLogger::append(const QString& message, LogEntry::Level level)
{
    if (m_entries.size() >= maxEntries)
        m_entries.pop_front();
    m_entries.push_back({QUuid::createUuid(), QDateTime::currentDateTimeUtc(), level, message});
    Q_EMIT appended(m_entries.back());
}
