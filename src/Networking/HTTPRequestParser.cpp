#include "Networking/HTTPRequestParser.h"

#include "Model/TextRules.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr QByteArrayView endOfHead("\r\n\r\n");
// The head's bounds. The phone's heads are under 1 KB; a stranger's head of thousands of lines must not cost
// the server's one thread its time.
constexpr qsizetype maxHeadSize = 16384; // bytes before CR LF CR LF
constexpr qsizetype maxHeaderLines = 100;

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

HTTPRequestParseResult HTTPRequestParser::parse(QByteArrayView bytes)
{
    HTTPRequestParser parser;
    parser.feed(bytes);
    return std::move(parser.m_result);
}

const HTTPRequestParseResult& HTTPRequestParser::feed(QByteArrayView bytes)
{
    if (m_result.value() != HTTPRequestParseResult::incomplete)
        return m_result;
    m_buffer.append(bytes);
    if (m_bodyStart < 0) {
        const qsizetype headEnd = findEndOfHead();
        if (headTooLarge(headEnd)) {
            m_result = HTTPRequestParseResult::tooLarge;
            return m_result;
        }
        if (headEnd < 0)
            return m_result;
        if (!parseHead(headEnd)) {
            m_result = HTTPRequestParseResult::malformed;
            return m_result;
        }
    }
    if (qint64(m_buffer.size() - m_bodyStart) < m_contentLength)
        return m_result;
    m_request.body = m_buffer.mid(m_bodyStart, m_contentLength);
    m_result = HTTPRequestParseResult(std::move(m_request));
    return m_result;
}

qsizetype HTTPRequestParser::findEndOfHead()
{
    // An end of head that starts beyond the bound is of no use, so the search ends with its last byte.
    const QByteArrayView searched
        = QByteArrayView(m_buffer).first(std::min(m_buffer.size(), maxHeadSize + endOfHead.size()));
    while (m_scanFrom < searched.size()) {
        const qsizetype lineFeed = searched.indexOf('\n', m_scanFrom);
        if (lineFeed < 0) {
            m_scanFrom = searched.size();
            break;
        }
        m_scanFrom = lineFeed + 1;
        if (lineFeed == 0 || searched[lineFeed - 1] != '\r')
            continue;
        const qsizetype lineBreak = lineFeed - 1;
        if (lineBreak == m_lastLineBreak + 2)
            return m_lastLineBreak;
        m_lastLineBreak = lineBreak;
        ++m_lineBreaks;
    }
    return -1;
}

bool HTTPRequestParser::headTooLarge(qsizetype headEnd) const
{
    // Each line break in the head ends a line, so the head has as many header lines as line breaks.
    if (headEnd >= 0)
        return headEnd > maxHeadSize || m_lineBreaks - 1 > maxHeaderLines;
    // The end of the head is still to come. It may begin in the last bytes, when they are the start of one,
    // else after them; the head holds every byte before that and every line break found but one there.
    qsizetype endFrom = m_buffer.size();
    for (qsizetype length = endOfHead.size() - 1; length > 0; --length) {
        if (m_buffer.endsWith(endOfHead.first(length))) {
            endFrom = m_buffer.size() - length;
            break;
        }
    }
    return endFrom > maxHeadSize || m_lineBreaks - (m_lastLineBreak == endFrom ? 1 : 0) > maxHeaderLines;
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
