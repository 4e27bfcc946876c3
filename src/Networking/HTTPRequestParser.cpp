#include "Networking/HTTPRequestParser.h"

#include "Model/TextRules.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <limits>

namespace {

constexpr QByteArrayView endOfHead("\r\n\r\n");

// Splits at `separator`, dropping empty pieces, so that a run of separators counts as one. After
// `maxSplits` pieces the rest of the text, whatever it holds, is the last piece.
QList<QStringView> splitDroppingEmpty(QStringView text, QChar separator, qsizetype maxSplits)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size() && pieces.size() < maxSplits; ++i) {
        if (text[i] != separator)
            continue;
        if (i > start)
            pieces.append(text.sliced(start, i - start));
        start = i + 1;
    }
    if (start < text.size())
        pieces.append(text.sliced(start));
    return pieces;
}

// An optional sign and ASCII digits. Text of any other form counts as 0. A negative length, or one beyond
// 64 bits, has no meaning: no value, and the request is malformed.
std::optional<qint64> readContentLength(QStringView text)
{
    qsizetype i = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        i = 1;
    if (i == text.size())
        return 0;
    qint64 value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (overflow || (negative && value != 0))
        return std::nullopt;
    return value;
}

// The target up to its query; leading "?"s are skipped first, and a target of only "?"s stays whole.
QString pathOf(QStringView target)
{
    const QList<QStringView> pieces = splitDroppingEmpty(target, QLatin1Char('?'), 1);
    return (pieces.isEmpty() ? target : pieces.first()).toString();
}

} // namespace

HTTPRequestParseResult HTTPRequestParser::feed(QByteArrayView bytes)
{
    if (m_result.value() != HTTPRequestParseResult::incomplete)
        return m_result;
    m_buffer.append(bytes);
    if (m_bodyStart < 0) {
        const qsizetype headEnd = m_buffer.indexOf(endOfHead, m_searchFrom);
        if (headEnd < 0) {
            // The next piece may complete a CR LF CR LF that began in the last three bytes.
            m_searchFrom = std::max<qsizetype>(0, m_buffer.size() - (endOfHead.size() - 1));
            return m_result;
        }
        if (!parseHead(headEnd)) {
            m_result = HTTPRequestParseResult::malformed;
            return m_result;
        }
    }
    if (qint64(m_buffer.size() - m_bodyStart) < m_contentLength)
        return m_result;
    m_request.body = m_buffer.mid(m_bodyStart, m_contentLength);
    m_result = m_request;
    return m_result;
}

bool HTTPRequestParser::parseHead(qsizetype headEnd)
{
    const QByteArrayView headBytes = QByteArrayView(m_buffer).first(headEnd);
    if (!headBytes.isValidUtf8())
        return false;
    const QString head = QString::fromUtf8(headBytes);
    const QStringList lines = head.split(QStringLiteral("\r\n"));

    const QList<QStringView> requestLine = splitDroppingEmpty(lines.first(), QLatin1Char(' '), 2);
    if (requestLine.size() != 3)
        return false;

    std::map<QString, QString> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QStringView> field = splitDroppingEmpty(lines[i], QLatin1Char(':'), 1);
        if (field.size() == 2)
            headers[field[0].toString().toLower()] = rurire::trimmed(field[1].toString());
    }

    const auto lengthHeader = headers.find(QStringLiteral("content-length"));
    const std::optional<qint64> contentLength
        = lengthHeader == headers.end() ? std::optional<qint64>(0) : readContentLength(lengthHeader->second);
    if (!contentLength)
        return false;

    m_request.method = requestLine[0].toString().toUpper();
    m_request.path = pathOf(requestLine[1]);
    m_request.headers = std::move(headers);
    m_contentLength = *contentLength;
    m_bodyStart = headEnd + endOfHead.size();
    return true;
}
