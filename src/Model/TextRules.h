#pragma once

// Small text rules that every subsystem shares: trimming, cutting, note names, title order, UUID text.

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <vector>

namespace rurire {

// Removes white space and line breaks (Unicode) from both ends.
QString trimmed(const QString& text);
// The trimmed text, or no value when it is absent or blank.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text);

// The first `limit` characters of a text (all of them when it holds fewer): how many, and where they end in
// UTF-16 code units. A character is a Unicode code point: a high surrogate followed by a low one is one
// character and is never cut in half; a lone surrogate counts as one too. Walks no further than `limit`.
struct CharacterSpan
{
    qsizetype characters = 0;
    qsizetype end = 0;
};
CharacterSpan leadingCharacters(QStringView text, qsizetype limit);

// A text of more than `limit` characters cut to its first `limit` followed by "…"; a shorter one unchanged.
QString cutToCharacters(const QString& text, qsizetype limit);

// Note n is the n modulo 12-th of "C", "C#", ... "B", followed by n / 12 - 2: note 0 is "C-2", 60 is "C3".
QString midiNoteName(qint64 note);

// A whole decimal number with an optional "+" or "-" and ASCII digits, nothing else (no blanks); no value
// when it is anything else or does not fit in 64 bits.
std::optional<qint64> parseWholeNumber(const QString& text);

// Upper-case UUID text without braces.
QString uuidText(const QUuid& uuid);

// Locale-aware, case-insensitive title order (the current locale unless one is given).
class TitleOrder
{
public:
    explicit TitleOrder(const QLocale& locale = QLocale());
    bool operator()(const QString& a, const QString& b) const { return m_collator.compare(a, b) < 0; }

    // Stable: items with titles that compare equal keep their order.
    template <typename T, typename TitleOf> void sort(std::vector<T>& items, TitleOf titleOf) const
    {
        std::stable_sort(items.begin(), items.end(),
            [&](const T& a, const T& b) { return (*this)(titleOf(a), titleOf(b)); });
    }

private:
    QCollator m_collator;
};

} // namespace rurire
