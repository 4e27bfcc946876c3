#pragma once

// Strict JSON reading and writing over Qt's JSON types; used on whichever thread holds the value.
//
// Reading never coerces: a required member that is missing or null, a value of the wrong JSON type at any
// depth, a number outside its field's range or not whole, or an enumeration text that is not exactly one of
// its raw values raises DecodeError. Unknown members are ignored and no default is filled in. Writing
// leaves an absent optional member out; it never writes null.
//
// Each type T that has a JSON form provides a specialisation of Codec<T> with
//   static T read(const QJsonValue&);        // raises DecodeError
//   static QJsonValue write(const T&);       // or CompactJson, for what is only ever sent as compact text

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVarLengthArray>

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace rurire::json {

// what() reads "path: reason", e.g. "songs[2].title: missing".
class DecodeError : public std::runtime_error
{
public:
    explicit DecodeError(const QString& reason, const QString& path = {});
    // The same failure seen one member further out.
    DecodeError within(const QString& member) const;
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_reason;
    QString m_path;
};

// A value that has no JSON form, such as a date the reader could not read back.
class EncodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

template <typename T> struct Codec;

// One JSON object already written as compact text, by CompactObjectWriter.
struct CompactJson
{
    QByteArray bytes;
};

template <> struct Codec<bool>
{
    static bool read(const QJsonValue& value);
    static QJsonValue write(bool value) { return value; }
};

template <> struct Codec<QString>
{
    static QString read(const QJsonValue& value);
    static QJsonValue write(const QString& value) { return value; }
};

// A whole-valued number within the signed 64-bit range ("12.0" and "1e2" are whole).
template <> struct Codec<qint64>
{
    static qint64 read(const QJsonValue& value);
    static QJsonValue write(qint64 value) { return value; }
};

// A whole-valued number within the range of int.
template <> struct Codec<int>
{
    static int read(const QJsonValue& value);
    static QJsonValue write(int value) { return value; }
};

// A whole-valued number from 0 to 255.
template <> struct Codec<quint8>
{
    static quint8 read(const QJsonValue& value);
    static QJsonValue write(quint8 value) { return qint64(value); }
};

// A whole-valued number from 0 to 65535.
template <> struct Codec<quint16>
{
    static quint16 read(const QJsonValue& value);
    static QJsonValue write(quint16 value) { return qint64(value); }
};

// ISO-8601 text: written as YYYY-MM-DDTHH:MM:SSZ, read strictly (see IsoDate.h). Writing a date outside
// the readable years, or an invalid one, raises EncodeError.
template <> struct Codec<QDateTime>
{
    static QDateTime read(const QJsonValue& value);
    static QJsonValue write(const QDateTime& value);
};

template <typename T> struct Codec<std::vector<T>>
{
    static std::vector<T> read(const QJsonValue& value);
    static QJsonValue write(const std::vector<T>& values)
    {
        QJsonArray array;
        for (const T& element : values)
            array.append(Codec<T>::write(element));
        return array;
    }
};

const QJsonArray& requireArray(const QJsonValue& value, QJsonArray& storage);

// Reads the elements of an array as T one at a time, handing each to `take` before the next is read, so
// that a caller that converts them never holds them all. Raises DecodeError for the first that fails.
template <typename T, typename Take> void readEach(const QJsonValue& value, Take&& take)
{
    QJsonArray storage;
    const QJsonArray& array = requireArray(value, storage);
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<T> element;
        try {
            element.emplace(Codec<T>::read(array.at(i)));
        } catch (const DecodeError& error) {
            throw error.within(QStringLiteral("[%1]").arg(i));
        }
        take(std::move(*element));
    }
}

template <typename T> std::vector<T> Codec<std::vector<T>>::read(const QJsonValue& value)
{
    std::vector<T> result;
    if (value.isArray())
        result.reserve(std::size_t(value.toArray().size()));
    readEach<T>(value, [&](T&& element) { result.push_back(std::move(element)); });
    return result;
}

// Reads the members of one JSON object.
class ObjectReader
{
public:
    explicit ObjectReader(const QJsonValue& value); // raises unless value is an object

    bool has(const char* key) const; // present and not null

    template <typename T> T required(const char* key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            throw DecodeError(QStringLiteral("missing")).within(QLatin1String(key));
        return readMember<T>(key, value);
    }

    template <typename T> std::optional<T> optional(const char* key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return readMember<T>(key, value);
    }

    // Reads an optional array member element by element (see readEach); false when it is absent or null.
    template <typename T, typename Take> bool each(const char* key, Take&& take) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return false;
        try {
            readEach<T>(value, take);
        } catch (const DecodeError& error) {
            throw error.within(QLatin1String(key));
        }
        return true;
    }

    const QJsonObject& object() const { return m_object; }

private:
    template <typename T> static T readMember(const char* key, const QJsonValue& value)
    {
        try {
            return Codec<T>::read(value);
        } catch (const DecodeError& error) {
            throw error.within(QLatin1String(key));
        }
    }

    QJsonObject m_object;
};

// Builds one JSON object; optional members without a value are left out.
class ObjectWriter
{
public:
    template <typename T> ObjectWriter& set(const char* key, const T& value)
    {
        m_object.insert(QLatin1String(key), Codec<T>::write(value));
        return *this;
    }

    template <typename T> ObjectWriter& set(const char* key, const std::optional<T>& value)
    {
        if (value)
            set(key, *value);
        return *this;
    }

    ObjectWriter& set(const char* key, const char* text) { return set(key, QString::fromUtf8(text)); }

    QJsonObject object() const { return m_object; }
    operator QJsonValue() const { return m_object; }

private:
    QJsonObject m_object;
};

// Writes one JSON object straight to compact text, byte for byte as compact() writes the same members put
// into a QJsonObject, without building one: Qt's escapes and number forms, and the members in the order a
// QJsonObject keeps them, ascending by key (plain ASCII names, compared byte by byte), in whatever order they
// are set. Optional members without a value are left out.
class CompactObjectWriter
{
public:
    CompactObjectWriter();

    template <typename T> CompactObjectWriter& set(const char* key, const T& value)
    {
        const qsizetype start = member(key);
        if constexpr (std::is_same_v<T, bool>)
            m_out.append(value ? "true" : "false");
        else if constexpr (std::is_integral_v<T>)
            m_out.append(QByteArray::number(qint64(value)));
        else
            appendString(value);
        place(key, start);
        return *this;
    }

    template <typename T> CompactObjectWriter& set(const char* key, const std::optional<T>& value)
    {
        if (value)
            set(key, *value);
        return *this;
    }

    // Each element as its Codec writes it, which must be CompactJson.
    template <typename T> CompactObjectWriter& set(const char* key, const std::vector<T>& values)
    {
        const qsizetype start = member(key);
        m_out.append('[');
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_out.append(',');
            m_out.append(Codec<T>::write(values[i]).bytes);
        }
        m_out.append(']');
        place(key, start);
        return *this;
    }

    operator CompactJson();

private:
    // A member written so far: its key, and where its quoted key starts in the text.
    struct Member
    {
        const char* key;
        qsizetype start;
    };

    // Appends the separator and the quoted key; returns where the member's text starts.
    qsizetype member(const char* key);
    // The member just written, from `start`, moved to its place by key.
    void place(const char* key, qsizetype start);
    void appendString(QStringView text);

    QByteArray m_out;
    QVarLengthArray<Member, 24> m_members;
};

template <typename T> T decode(const QJsonValue& value)
{
    return Codec<T>::read(value);
}

// A QJsonValue, or CompactJson for the types written only as compact text.
template <typename T> auto encode(const T& value)
{
    return Codec<T>::write(value);
}

// Parses JSON text into a value; raises DecodeError for text that is not JSON.
QJsonValue parse(const QByteArray& bytes);

// Parses and decodes; nullopt (with the reason in *error when given) for anything that fails.
template <typename T> std::optional<T> decodeBytes(const QByteArray& bytes, QString* error = nullptr)
{
    try {
        return Codec<T>::read(parse(bytes));
    } catch (const DecodeError& failure) {
        if (error)
            *error = QString::fromUtf8(failure.what());
        return std::nullopt;
    }
}

QByteArray compact(const QJsonValue& value);
inline QByteArray compact(CompactJson json)
{
    return std::move(json.bytes);
}
// Indented, with sorted keys (a QJsonObject keeps its keys sorted).
QByteArray pretty(const QJsonValue& value);

} // namespace rurire::json
