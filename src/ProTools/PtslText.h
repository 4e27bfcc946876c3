#pragma once

// How much of a text from Pro Tools the scripting client keeps: a session name, a path, a location's name or
// an error text. The client cuts them where it reads them, on the Pro Tools thread, so the main thread never
// receives an outsized one.

#include "Model/TextRules.h"

#include <QString>

namespace PtslText {

inline constexpr qsizetype maxCharacters = 1'000;

// The text cut to its first maxCharacters followed by "…" when it is longer.
inline QString bounded(const QString& text)
{
    return rurire::cutToCharacters(text, maxCharacters);
}

} // namespace PtslText
