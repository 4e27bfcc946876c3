#pragma once

// The pre-lexer that hands Qt's JSON parser every number in a form it reads exactly; used by the parser on
// whichever thread parses.

#include <QByteArray>

namespace rurire::json {

// The text with each number outside the strings in its exact form; the same bytes when none changes.
QByteArray withExactNumbers(const QByteArray& bytes);

} // namespace rurire::json
