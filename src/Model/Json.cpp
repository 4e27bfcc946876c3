#include "Model/Json.h"

#include "Model/IsoDate.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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

bool inNumber(char c)
{
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether the digits (no sign, no leading zeros) name a magnitude beyond the 64-bit range of that sign.
bool beyondRange(std::string_view digits, bool negative)
{
    static constexpr std::string_view largest = "9223372036854775807";
    static constexpr std::string_view smallestMagnitude = "9223372036854775808";
    const std::string_view limit = negative ? smallestMagnitude : largest;
    return digits.size() != limit.size() ? digits.size() > limit.size() : digits > limit;
}

// What stands in for a number that is refused where Qt could round it to a whole number in range: one Qt
// holds as a double out of range, which the reader refuses as it refuses a plain literal out of range.
QByteArray refused(bool negative)
{
    return negative ? QByteArrayLiteral("-1e19") : QByteArrayLiteral("1e19");
}

// A JSON number's text, exactly. Qt reads every number written with a fraction or an exponent through a
// double, which rounds 9007199254740993.0 to ...992 and -9223372036854775809.0 into range, and rounds a
// plain literal just below the range (-9223372036854775809) to the smallest 64-bit integer. So a number
// whose whole value lies within the signed 64-bit range is given to Qt as a plain literal, one with a
// fraction or out of range as a value Qt cannot take for a whole number; any other text is left as it is.
// No value, when the text stays.
std::optional<QByteArray> exactForm(std::string_view token)
{
    const bool negative = token.front() == '-';
    std::size_t at = negative ? 1 : 0;
    const auto digitsFrom = [&token](std::size_t from) {
        std::size_t to = from;
        while (to < token.size() && isDigit(token[to]))
            ++to;
        return token.substr(from, to - from);
    };
    const std::string_view whole = digitsFrom(at);
    if (whole.empty() || (whole.size() > 1 && whole.front() == '0'))
        return std::nullopt;
    at += whole.size();
    std::string_view fraction;
    if (at < token.size() && token[at] == '.') {
        fraction = digitsFrom(at + 1);
        if (fraction.empty())
            return std::nullopt;
        at += 1 + fraction.size();
    }
    bool hasExponent = false;
    qint64 exponent = 0;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        hasExponent = true;
        ++at;
        const bool negativeExponent = at < token.size() && token[at] == '-';
        if (at < token.size() && (token[at] == '-' || token[at] == '+'))
            ++at;
        const std::string_view digits = digitsFrom(at);
        if (digits.empty())
            return std::nullopt;
        at += digits.size();
        // Past a million the value is out of range or zero whatever the digits; the sum cannot overflow.
        for (const char digit : digits)
            exponent = std::min<qint64>(exponent * 10 + (digit - '0'), 1'000'000);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (at != token.size())
        return std::nullopt;
    if (fraction.empty() && !hasExponent) {
        if (negative && beyondRange(whole, true))
            return refused(true);
        return std::nullopt;
    }

    std::string significand = std::string(whole) + std::string(fraction);
    exponent -= qint64(fraction.size());
    const std::size_t first = significand.find_first_not_of('0');
    if (first == std::string::npos)
        return QByteArrayLiteral("0");
    significand.erase(0, first);
    while (significand.back() == '0') {
        significand.pop_back();
        ++exponent;
    }
    // With at most 15 significant digits, and far from a double's smallest and largest, the double Qt
    // makes of a value that is not whole is not whole either, and one of a value out of range is out of
    // range; so the text stays, and the reader's reason names it.
    const auto refuse = [&]() -> std::optional<QByteArray> {
        const qint64 order = qint64(significand.size()) + exponent;
        if (significand.size() <= 15 && order > -300 && order < 300)
            return std::nullopt;
        return refused(negative);
    };
    if (exponent < 0 || qint64(significand.size()) + exponent > 19)
        return refuse();
    const std::size_t digits = significand.size();
    significand.append(std::size_t(exponent), '0');
    if (beyondRange(significand, negative)) {
        significand.resize(digits);
        return refuse();
    }
    return QByteArray(negative ? "-" : "") + QByteArray::fromStdString(significand);
}

// The text with each number outside the strings in its exact form; the same bytes when none changes.
QByteArray withExactNumbers(const QByteArray& bytes)
{
    QByteArray result;
    qsizetype copied = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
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
        if (c != '-' && !isDigit(c))
            continue;
        qsizetype end = i + 1;
        while (end < bytes.size() && inNumber(bytes.at(end)))
            ++end;
        const std::optional<QByteArray> exact
            = exactForm(std::string_view(bytes.constData() + i, std::size_t(end - i)));
        if (exact) {
            result.append(bytes.constData() + copied, i - copied);
            result.append(*exact);
            copied = end;
        }
        i = end - 1;
    }
    if (copied == 0)
        return bytes;
    result.append(bytes.constData() + copied, bytes.size() - copied);
    return result;
}

} // namespace

DecodeError::DecodeError(const QString& reason, const QString& path)
    : std::runtime_error((path.isEmpty() ? reason : path + QStringLiteral(": ") + reason).toStdString())
    , m_reason(reason)
    , m_path(path)
{
}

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
    return quint8(readWholeNumber(value, 0, 255));
}

quint16 Codec<quint16>::read(const QJsonValue& value)
{
    return quint16(readWholeNumber(value, 0, 65535));
}

QDateTime Codec<QDateTime>::read(const QJsonValue& value)
{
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
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

namespace {

// `text` quoted, as QJsonDocument writes a string: UTF-8 with the JSON escapes; a lone surrogate, which has
// no UTF-8 form, is written as \uXXXX.
void appendQuoted(QByteArray& out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const qsizetype start = out.size();
    out.resize(start + 6 * text.size() + 2); // the longest form of each UTF-16 unit, and the quotes
    char* cursor = out.data() + start;
    *cursor++ = '"';
    const char16_t* const end = text.utf16() + text.size();
    for (const char16_t* at = text.utf16(); at != end; ++at) {
        const char16_t u = *at;
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
            *cursor++ = char(u);
        } else if (u < 0x80) {
            *cursor++ = '\\';
            switch (u) {
            case '"':
                *cursor++ = '"';
                break;
            case '\\':
                *cursor++ = '\\';
                break;
            case '\b':
                *cursor++ = 'b';
                break;
            case '\f':
                *cursor++ = 'f';
                break;
            case '\n':
                *cursor++ = 'n';
                break;
            case '\r':
                *cursor++ = 'r';
                break;
            case '\t':
                *cursor++ = 't';
                break;
            default:
                cursor = std::copy_n("u00", 3, cursor);
                *cursor++ = hex[u >> 4];
                *cursor++ = hex[u & 0xf];
            }
        } else if (u < 0x800) {
            *cursor++ = char(0xc0 | (u >> 6));
            *cursor++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *cursor++ = char(0xe0 | (u >> 12));
            *cursor++ = char(0x80 | ((u >> 6) & 0x3f));
            *cursor++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && at + 1 != end && QChar::isLowSurrogate(at[1])) {
            const char32_t code = QChar::surrogateToUcs4(u, *++at);
            *cursor++ = char(0xf0 | (code >> 18));
            *cursor++ = char(0x80 | ((code >> 12) & 0x3f));
            *cursor++ = char(0x80 | ((code >> 6) & 0x3f));
            *cursor++ = char(0x80 | (code & 0x3f));
        } else {
            cursor = std::copy_n("\\u", 2, cursor);
            for (int shift = 12; shift >= 0; shift -= 4)
                *cursor++ = hex[(u >> shift) & 0xf];
        }
    }
    *cursor++ = '"';
    out.resize(cursor - out.constData());
}

// The indented form, byte for byte as QJsonDocument::toJson(Indented) writes it, without its per-member
// temporaries: four spaces a level, "key": value, and an empty container's brackets on two lines.
class PrettyWriter
{
public:
    explicit PrettyWriter(QByteArray& out)
        : m_out(out)
    {
    }

    // Read in place: a QJsonValue taken from its container would copy every string once more.
    void value(QJsonValueConstRef value, int depth)
    {
        switch (value.type()) {
        case QJsonValue::Bool:
            m_out.append(value.toBool() ? "true" : "false");
            break;
        case QJsonValue::Double:
            number(value);
            break;
        case QJsonValue::String:
            string(value.toString());
            break;
        case QJsonValue::Array:
            array(value.toArray(), depth);
            break;
        case QJsonValue::Object:
            object(value.toObject(), depth);
            break;
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            m_out.append("null");
            break;
        }
    }

    void array(const QJsonArray& array, int depth)
    {
        m_out.append("[\n");
        for (auto element = array.constBegin(); element != array.constEnd(); ++element) {
            if (element != array.constBegin())
                m_out.append(",\n");
            indent(depth + 1);
            value(*element, depth + 1);
        }
        close(array.isEmpty(), depth, ']');
    }

    void object(const QJsonObject& object, int depth)
    {
        m_out.append("{\n");
        for (auto member = object.constBegin(); member != object.constEnd(); ++member) {
            if (member != object.constBegin())
                m_out.append(",\n");
            indent(depth + 1);
            string(member.key());
            m_out.append(": ");
            value(member.value(), depth + 1);
        }
        close(object.isEmpty(), depth, '}');
    }

private:
    void indent(int depth) { m_out.append(4 * depth, ' '); }

    void close(bool empty, int depth, char bracket)
    {
        if (!empty)
            m_out.append('\n');
        indent(depth);
        m_out.append(bracket);
    }

    // Qt keeps a whole number it was given as an integer apart from a double of the same value, and writes
    // the two differently (1000000000000000000 against 1e+18).
    void number(QJsonValueConstRef value)
    {
        const QCborValue stored = QCborValue::fromJsonValue(value);
        if (stored.isInteger()) {
            m_out.append(QByteArray::number(stored.toInteger()));
            return;
        }
        const double number = stored.toDouble();
        if (qIsFinite(number))
            m_out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
        else
            m_out.append("null");
    }

    void string(QStringView text) { appendQuoted(m_out, text); }

    QByteArray& m_out;
};

} // namespace

CompactObjectWriter::CompactObjectWriter()
{
    m_out.reserve(512);
    m_out.append('{');
}

CompactObjectWriter::operator CompactJson()
{
    m_out.append('}');
    return {std::move(m_out)};
}

void CompactObjectWriter::member(const char* key)
{
    Q_ASSERT_X(!m_lastKey || std::strcmp(m_lastKey, key) < 0, key, "members out of key order");
    if (m_lastKey)
        m_out.append(',');
    m_lastKey = key;
    m_out.append('"').append(key).append("\":");
}

void CompactObjectWriter::appendString(QStringView text)
{
    appendQuoted(m_out, text);
}

QByteArray pretty(const QJsonValue& value)
{
    QByteArray out;
    out.reserve(4096);
    PrettyWriter writer(out);
    if (value.isArray())
        writer.array(value.toArray(), 0);
    else
        writer.object(value.toObject(), 0);
    out.append('\n');
    return out;
}

} // namespace rurire::json
