#pragma once

#include "Model/EnumTable.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <array>
#include <deque>
#include <functional>
#include <optional>

// The levels, X(enumerator, raw value): the level as log lines show it.
#define RURIRE_LOG_LEVELS(X)                                                                                 \
    X(info, "INFO")                                                                                          \
    X(warning, "WARN")                                                                                       \
    X(error, "ERROR")

struct LogEntry
{
    enum class Level { RURIRE_LOG_LEVELS(RURIRE_ENUMERATOR) };

    QUuid id;
    QDateTime timestamp;
    Level level = Level::info;
    QString message;

    bool operator==(const LogEntry&) const = default;
};

struct LogLevelRow
{
    LogEntry::Level value;
    const char* rawValue;
};

namespace rurire {

inline constexpr auto logLevelRows = RURIRE_ENUM_ROWS(LogEntry::Level, LogLevelRow, RURIRE_LOG_LEVELS);
static_assert(isInDeclarationOrder(logLevelRows));

inline QString rawValueOf(LogEntry::Level level)
{
    return QLatin1String(rowOf(logLevelRows, level).rawValue);
}

} // namespace rurire

// The bridge's one in-memory log, used on the main thread only. Any peer on the network can make it log a
// request, so it is bounded in entries and in size: a long message is cut, and the oldest entries go while
// there are more than `maxEntries` or their messages hold more than `maxTotalCharacters`. A character is a
// Unicode code point, so a surrogate pair counts once and is never cut in half.
class RurireLogger : public QObject
{
    Q_OBJECT

public:
    static constexpr std::size_t maxEntries = 50'000;
    // A longer message is kept as its first `maxMessageCharacters` followed by "…".
    static constexpr qsizetype maxMessageCharacters = 1'000;
    static constexpr qint64 maxTotalCharacters = 8'000'000;

    explicit RurireLogger(QObject* parent = nullptr);

    void info(const QString& message) { append(message, LogEntry::Level::info); }
    void warning(const QString& message) { append(message, LogEntry::Level::warning); }
    void error(const QString& message) { append(message, LogEntry::Level::error); }

    // Oldest first.
    const std::deque<LogEntry>& entries() const { return m_entries; }
    // The characters of every entry's message together.
    qint64 characterCount() const { return m_characters; }

    // "HH:mm:ss" in the local time zone, 24-hour clock.
    static QString formatTimestamp(const QDateTime& timestamp);
    // The start of the log view's line: "HH:mm:ss [LEVEL] ". It is ASCII, and its length depends on the level
    // alone.
    static QString linePrefix(const LogEntry& entry);
    static qsizetype linePrefixLength(LogEntry::Level level);
    // The log view's line: the prefix, then the message as stored.
    static QString formatLine(const LogEntry& entry);
    // How many characters of `text` at `at` make one line break: 2 for "\r\n"; 1 for "\n", "\r", U+2028,
    // U+2029, U+FDD0 and U+FDD1; 0 for any other character. A message keeps its breaks, and the log view
    // starts a new line at each, within the entry's own row.
    static qsizetype lineBreakAt(QStringView text, qsizetype at);

Q_SIGNALS:
    // Emitted after each append, once the oldest entries it pushed past a bound (one or several) have gone.
    void appended(const LogEntry& entry);

private:
    void append(const QString& message, LogEntry::Level level);

    std::deque<LogEntry> m_entries;
    qint64 m_characters = 0;
};
