/*
 * Small text rules without shared state, apart from TitleOrder, which sets up one collator and
 * reuses it for its comparisons. trimmedOrNone builds on trimmed, and cutToCharacters relies on
 * leadingCharacters for a cut that never splits a surrogate pair. Input without a usable result
 * gives an empty optional.
 */
#include "Model/TextRules.h"

namespace rurire {

QString trimmed(const QString& text)
{
    return text.trimmed();
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString result = trimmed(*text);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

CharacterSpan leadingCharacters(QStringView text, qsizetype limit)
{
    CharacterSpan span;
    while (span.end < text.size() && span.characters < limit) {
        // The bounds check comes before the look at the next unit, so a high surrogate at the very
        // end counts as one character.
        const bool pair = text[span.end].isHighSurrogate() && span.end + 1 < text.size()
            && text[span.end + 1].isLowSurrogate();
        span.end += pair ? 2 : 1;
        ++span.characters;
    }
    return span;
}

QString cutToCharacters(const QString& text, qsizetype limit)
{
    // A text never has more characters than code units, so this skips the walk for short texts.
    if (text.size() <= limit)
        return text;
    const CharacterSpan kept = leadingCharacters(text, limit);
    // More units than the limit need not mean more characters: two emoji are 4 units, and with
    // limit 2 the walk ends at 4, so nothing is cut.
    if (kept.end == text.size())
        return text;
    return text.first(kept.end) + QChar(0x2026);
}

QString midiNoteName(qint64 note)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The remainder takes the sign of the note, so -1 gives -1, then 11; the index stays within 0
    // to 11.
    const qint64 index = ((note % 12) + 12) % 12;
    return QLatin1String(names[index]) + QString::number(note / 12 - 2);
}

std::optional<qint64> parseWholeNumber(const QString& text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-'))) {
        negative = text[at] == QLatin1Char('-');
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Digits of a negative number are subtracted as they come, "-42" going 0, -4, -42, so the
        // lowest 64-bit value parses though its positive counterpart would overflow.
        if (__builtin_mul_overflow(value, 10, &value)
            || __builtin_add_overflow(value, negative ? -digit : digit, &value))
            return std::nullopt;
    }
    return value;
}

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

TitleOrder::TitleOrder(const QLocale& locale)
    : m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

} // namespace rurire
