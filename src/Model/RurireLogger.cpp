#include "Model/RurireLogger.h"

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

struct CharacterSpan
{
    qsizetype characters = 0;
    qsizetype end = 0; // in UTF-16 code units
};

// The first `limit` characters of `text` (all of them when it holds fewer): how many, and where they end.
// A high surrogate followed by a low one is one character; a lone surrogate counts as one too.
CharacterSpan leadingCharacters(QStringView text, qsizetype limit)
{
    CharacterSpan span;
    while (span.end < text.size() && span.characters < limit) {
        const bool pair = text[span.end].isHighSurrogate() && span.end + 1 < text.size()
            && text[span.end + 1].isLowSurrogate();
        span.end += pair ? 2 : 1;
        ++span.characters;
    }
    return span;
}

qsizetype charactersIn(QStringView text)
{
    return leadingCharacters(text, text.size()).characters;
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
    const CharacterSpan kept = leadingCharacters(message, maxMessageCharacters);
    const bool cut = kept.end < message.size();
    m_entries.push_back({randomUuid(), QDateTime::currentDateTimeUtc(), level,
        cut ? message.first(kept.end) + QChar(0x2026) : message});
    m_characters += kept.characters + (cut ? 1 : 0);
    // One entry holds far fewer characters than the total may, so the newest never goes.
    while (m_entries.size() > maxEntries || m_characters > maxTotalCharacters) {
        m_characters -= charactersIn(m_entries.front().message);
        m_entries.pop_front();
    }
    Q_EMIT appended(m_entries.back());
}
