#include "Model/RurireLogger.h"

#include "Model/TextRules.h"

#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace {

// A version-4 (random) UUID from the shared generator: an entry's id needs to be unique, not secret, and
// QUuid::createUuid asks the system's generator for every one.
QUuid randomUuid()
{
    std::array<quint32, 4> words;
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    std::array<uchar, 16> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    bytes[6] = uchar((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = uchar((bytes[8] & 0x3f) | 0x80); // the variant of RFC 4122
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

qsizetype charactersIn(QStringView text)
{
    return rurire::leadingCharacters(text, text.size()).characters;
}

} // namespace

RurireLogger::RurireLogger(QObject* parent)
    : QObject(parent)
{
}

QString RurireLogger::formatTimestamp(const QDateTime& timestamp)
{
    return timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString RurireLogger::linePrefix(const LogEntry& entry)
{
    return formatTimestamp(entry.timestamp) + QStringLiteral(" [") + rurire::rawValueOf(entry.level)
        + QStringLiteral("] ");
}

qsizetype RurireLogger::linePrefixLength(LogEntry::Level level)
{
    constexpr qsizetype timeLength = 8; // "HH:mm:ss"
    return timeLength + 2 + QLatin1String(rurire::rowOf(rurire::logLevelRows, level).rawValue).size() + 2;
}

QString RurireLogger::formatLine(const LogEntry& entry)
{
    return linePrefix(entry) + entry.message;
}

qsizetype RurireLogger::lineBreakAt(QStringView text, qsizetype at)
{
    switch (text[at].unicode()) {
    case u'\r':
        return at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    case u'\n':
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
    case 0xFDD0:
    case 0xFDD1:
        return 1;
    default:
        return 0;
    }
}

void RurireLogger::append(const QString& message, LogEntry::Level level)
{
    m_entries.push_back({randomUuid(), QDateTime::currentDateTimeUtc(), level,
        rurire::cutToCharacters(message, maxMessageCharacters)});
    m_characters += charactersIn(m_entries.back().message);
    // One entry holds far fewer characters than the total may, so the newest never goes.
    while (m_entries.size() > maxEntries || m_characters > maxTotalCharacters) {
        m_characters -= charactersIn(m_entries.front().message);
        m_entries.pop_front();
    }
    Q_EMIT appended(m_entries.back());
}
