/*
 * Checks Qt JSON values against the type and range a caller asks for, and converts whole documents
 * from and to text. The integer readers share readWholeNumber, while dates pass through the string
 * reader and then the ISO-8601 parser. A reader throws its failure without a path, and the
 * containers around it add one through within. Text goes through withExactNumbers before Qt parses
 * it, so that rounding cannot make a number look whole or in range.
 */
#include "Model/Json.h"

#include "Model/IsoDate.h"
#include "Model/JsonExactNumbers.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <limits>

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
        break;
    }
    // Looking up an absent key gives Undefined, so the message then ends in "found missing".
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
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    // toInteger returns its default when the value is not whole: 1.5 gives 0 and then 1. With a
    // single probe that default could not be told from a real 0.
    if (a != b)
        throw DecodeError(QStringLiteral("%1 is not a whole number in range").arg(value.toDouble()));
    if (a < minimum || a > maximum)
        throw DecodeError(QStringLiteral("%1 is out of range %2 to %3").arg(a).arg(minimum).arg(maximum));
    return a;
}

} // namespace

DecodeError::DecodeError(const QString& reason, const QString& path)
    : std::runtime_error((path.isEmpty() ? reason : path + QStringLiteral(": ") + reason).toStdString())
    , m_reason(reason)
    , m_path(path)
{
}

// Rebuilds the error from the bare reason, so the path grows at the front and the reason stays
// last. "title" within "[2]" becomes "[2].title", and that within "songs" becomes
// "songs[2].title": no dot goes before a bracket.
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
    // The range check comes before the cast, so 300 raises an error instead of wrapping to 44.
    return quint8(readWholeNumber(value, 0, 255));
}

quint16 Codec<quint16>::read(const QJsonValue& value)
{
    return quint16(readWholeNumber(value, 0, 65535));
}

QDateTime Codec<QDateTime>::read(const QJsonValue& value)
{
    // The string reader runs first, so a number here is reported as a wrong type and not as a bad
    // date.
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

// The array is copied into the caller's storage and returned by reference to it, so the result is
// valid only as long as that storage lives.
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
    return !value.isUndefined() && !value.isNull();
}

QJsonValue parse(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(withExactNumbers(bytes), &error);
    if (error.error != QJsonParseError::NoError) {
        // Where the text as it was sent goes wrong: a number written in its exact form may have changed
        // the length of what comes before.
        QJsonDocument::fromJson(bytes, &error);
        throw DecodeError(QStringLiteral("not JSON: %1 at offset %2")
                              .arg(error.errorString(), QString::number(error.offset)));
    }
    if (document.isArray())
        return document.array();
    return document.object();
}

QByteArray compact(const QJsonValue& value)
{
    // A QJsonDocument holds only an array or an object. Any other value falls through to toObject,
    // which gives an empty object, so a plain number is written as {}.
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace rurire::json
