#pragma once

// Readable test failure messages for Qt's text types and the error codes (found by GoogleTest through
// argument lookup).

#include "Model/RurireErrorCodes.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Printable ASCII as it is, everything else (CR and LF included) as \xNN.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    static const char digits[] = "0123456789abcdef";
    *out << '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            *out << c;
        else
            *out << "\\x" << digits[byte >> 4] << digits[byte & 0xf];
    }
    *out << '"';
}

inline void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << value.typeName() << ' ' << value.toString().toStdString();
}

inline void PrintTo(const QJsonObject& object, std::ostream* out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(RurireErrorCode code, std::ostream* out)
{
    *out << rurire::rawValueOf(code).toStdString();
}
