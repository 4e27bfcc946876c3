/*
 * Small text helpers: trimming, note names, identifiers and a locale-aware title order that
 * ignores letter case.
 */
#include "Doruri/Model/TextRules.h"

namespace rurire {

QString trimmed(const QString& text)
{
    return text.trimmed();
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Blank text becomes none, so callers need to test only for absence.
    QString result = trimmed(*text);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QString midiNoteName(qint64 note)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The second modulo keeps the index within 0 to 11 when the remainder is negative.
    const qint64 index = ((note % 12) + 12) % 12;
    // Note 60 has index 0 and octave 60 / 12 - 2 = 3, giving "C3".
    return QLatin1String(names[index]) + QString::number(note / 12 - 2);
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
