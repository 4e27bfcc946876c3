/*
 * Reads and writes JSON strictly: a value of the wrong type or range raises DecodeError instead of
 * being coerced. parse() first rewrites integer literals that Qt would round into range, then the
 * Codec readers check each value's type, the integer ones sharing one range check. Errors gain
 * their path from the inside out as callers wrap them with within(). Dates are the one type here
 * whose writing can fail, with EncodeError.
 */
#include "Doruri/Model/Json.h"

#include "Doruri/Model/IsoDate.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>

namespace rurire::json {

namespace {

const char* typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a boolean";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a string";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        // Undefined is what Qt gives for an absent key, hence "missing" below.
        break;
    }
    return "missing";
}

[[noreturn]] void fail(const char* expected, const QJsonValue& value)
{
    throw DecodeError(
        QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), QLatin1String(typeName(value))));
}

// Qt's parser keeps every whole number that fits a qint64 as an integer; anything else it holds as a
// double, for which the two probes below disagree.
qint64 readWholeNumber(const QJsonValue& value, qint64 minimum, qint64 maximum)
{
    if (!value.isDouble())
        fail("a whole number", value);
    // toInteger returns its argument when the value is not a whole number it can hold: 2.5 gives 0
    // and then 1, while a real 0 gives 0 twice. One probe could not tell these apart.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b)
        throw DecodeError(QStringLiteral("%1 is not a whole number in range").arg(value.toDouble()));
    if (a < minimum || a > maximum)
        throw DecodeError(QStringLiteral("%1 is out of range %2 to %3").arg(a).arg(minimum).arg(maximum));
    return a;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the digits (no sign, no leading zeros kept or not) name a value above 2^63.
bool beyondSmallestInteger(const char* digits, qsizetype length)
{
    // Stops at the last digit, so that "000" becomes "0" and not an empty text.
    while (length > 1 && *digits == '0') {
        ++digits;
        --length;
    }
    static constexpr char smallestMagnitude[] = "9223372036854775808";
    constexpr qsizetype width = sizeof(smallestMagnitude) - 1;
    if (length != width)
        return length > width;
    // At equal length, comparing as text is comparing as numbers: a last digit of 9 is beyond the
    // limit, while 8 is the smallest qint64 itself and stays.
    return std::strncmp(digits, smallestMagnitude, width) > 0;
}

// Qt rounds an integer literal just below the 64-bit range, such as -9223372036854775809, to the smallest
// 64-bit integer and keeps it as an integer, so the readers could not tell it from one in range. Such a
// literal is rewritten in a copy as "-1e19" padded with spaces, which Qt holds as a double out of range;
// offsets and everything else stay as they were.
QByteArray withoutRoundedNegatives(const QByteArray& bytes)
{
    // Shares its bytes with the input until the first write, so a text with nothing to rewrite is
    // never copied.
    QByteArray result = bytes;
    bool inString = false;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char c = result.at(i);
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string and a minus
            // sign inside a string is never taken for a number.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-')
            continue;
        qsizetype end = i + 1;
        while (end < result.size() && isDigit(result.at(end)))
            ++end;
        // A fraction or exponent after the digits means the literal is not an integer, and it is
        // left alone.
        const bool integer = end == result.size()
            || (result.at(end) != '.' && result.at(end) != 'e' && result.at(end) != 'E');
        // A match has at least 19 digits, 20 characters with the sign, so the five-character
        // replacement always fits; the shortest is padded with 15 spaces.
        if (integer && end > i + 1 && beyondSmallestInteger(result.constData() + i + 1, end - i - 1)) {
            static constexpr char replacement[] = "-1e19";
            for (qsizetype at = i; at < end; ++at)
                result[at] = at - i < qsizetype(sizeof(replacement) - 1) ? replacement[at - i] : ' ';
        }
        // The loop's own increment then lands on the first character after the literal.
        i = end - 1;
    }
    return result;
}

} // namespace

DecodeError::DecodeError(const QString& reason, const QString& path)
    : std::runtime_error((path.isEmpty() ? reason : path + QStringLiteral(": ") + reason).toStdString())
    , m_reason(reason)
    , m_path(path)
{
}

// Puts the member in front of the path gathered so far, with a dot unless the path starts with an
// index: "title" within "[2]" gives "[2].title", and that within "songs" gives "songs[2].title".
DecodeError DecodeError::within(const QString& member) const
{
    if (m_path.isEmpty())
        return DecodeError(m_reason, member);
    const bool index = m_path.startsWith(QLatin1Char('['));
    return DecodeError(m_reason, member + (index ? QString() : QStringLiteral(".")) + m_path);
}

bool Codec<bool>::read(const QJsonValue& value)
{
    if (!value.isBool())
        fail("a boolean", value);
    return value.toBool();
}

QString Codec<QString>::read(const QJsonValue& value)
{
    if (!value.isString())
        fail("a string", value);
    return value.toString();
}

qint64 Codec<qint64>::read(const QJsonValue& value)
{
    return readWholeNumber(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

int Codec<int>::read(const QJsonValue& value)
{
    return int(readWholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

quint8 Codec<quint8>::read(const QJsonValue& value)
{
    // The range is checked before the cast, so 256 raises an error instead of wrapping to 0.
    return quint8(readWholeNumber(value, 0, 255));
}

quint16 Codec<quint16>::read(const QJsonValue& value)
{
    return quint16(readWholeNumber(value, 0, 65535));
}

QDateTime Codec<QDateTime>::read(const QJsonValue& value)
{
    // Goes through the string reader, so a number or null is reported as a wrong type, not as a
    // bad date.
    const std::optional<QDateTime> date = iso8601::parse(Codec<QString>::read(value));
    if (!date)
        throw DecodeError(QStringLiteral("\"%1\" is not an ISO-8601 date").arg(value.toString()));
    return *date;
}

QJsonValue Codec<QDateTime>::write(const QDateTime& value)
{
    if (!iso8601::isWritable(value))
        throw EncodeError(value.isValid() ? "a date outside the years 1 to 9999 cannot be written"
                                          : "an invalid date cannot be written");
    return iso8601::format(value);
}

// The result refers to `storage`, which the caller must keep alive while using it.
const QJsonArray& requireArray(const QJsonValue& value, QJsonArray& storage)
{
    if (!value.isArray())
        fail("an array", value);
    storage = value.toArray();
    return storage;
}

ObjectReader::ObjectReader(const QJsonValue& value)
{
    if (!value.isObject())
        fail("an object", value);
    m_object = value.toObject();
}

bool ObjectReader::has(const char* key) const
{
    const QJsonValue value = m_object.value(QLatin1String(key));
    // An explicit null counts as absent.
    return !value.isUndefined() && !value.isNull();
}

QJsonValue parse(const QByteArray& bytes)
{
    QJsonParseError error;
    // The rewrite keeps the length, so an error's offset also holds for the caller's bytes.
    const QJsonDocument document = QJsonDocument::fromJson(withoutRoundedNegatives(bytes), &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError(QStringLiteral("not JSON: %1 at offset %2")
                              .arg(error.errorString(), QString::number(error.offset)));
    if (document.isArray())
        return document.array();
    return document.object();
}

// A value that is neither an array nor an object is written as an empty object, as in pretty().
QByteArray compact(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QByteArray pretty(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
}

} // namespace rurire::json
