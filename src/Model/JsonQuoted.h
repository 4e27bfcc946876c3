#pragma once

// A string in its JSON form, as both writers append it; used on whichever thread writes.

#include <QByteArray>
#include <QStringView>

namespace rurire::json {

// `text` quoted, as QJsonDocument writes a string: UTF-8 with the JSON escapes; a lone surrogate, which has
// no UTF-8 form, is written as \uXXXX.
void appendQuoted(QByteArray& out, QStringView text);

} // namespace rurire::json
