#include "Model/Json.h"
#include "Model/JsonQuoted.h"

#include <QCborValue>
#include <QLocale>

namespace rurire::json {

namespace {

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
