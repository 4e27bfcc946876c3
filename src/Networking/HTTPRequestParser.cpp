#include "Networking/HTTPRequestParser.h"

#include "Model/TextRules.h"

#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace {

constexpr QByteArrayView endOfHead("\r\n\r\n");
constexpr QByteArrayView lineBreak("\r\n");
constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");
// The head's bounds. The phone's heads are under 1 KB; a stranger's head of thousands of lines must not cost
// the server's one thread its time.
constexpr qsizetype maxHeadSize = 16384; // bytes before CR LF CR LF
constexpr qsizetype maxHeaderLines = 100;

// Splits at `separator`, dropping empty pieces, so that a run of separators counts as one. After all but one
// of `pieces` are found, the rest of the bytes, whatever they hold, is the last piece. Returns how many
// pieces there are. The separators are ASCII, so a piece of UTF-8 is UTF-8 again.
template <std::size_t count>
std::size_t splitDroppingEmpty(
    QByteArrayView bytes, char separator, std::array<QByteArrayView, count>& pieces)
{
    std::size_t found = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size() && found < count - 1; ++i) {
        if (bytes[i] != separator)
            continue;
        if (i > start)
            pieces[found++] = bytes.sliced(start, i - start);
        start = i + 1;
    }
    if (start < bytes.size())
        pieces[found++] = bytes.sliced(start);
    return found;
}

// The text of a piece of the head, as it stands in the head's text: a byte-order mark at the piece's start is
// kept (QString::fromUtf8 drops one at the start of what it converts).
QString textOf(QByteArrayView utf8)
{
    if (!utf8.startsWith(byteOrderMark))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(utf8);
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
QString pathOf(QByteArrayView target)
{
    std::array<QByteArrayView, 2> pieces;
    return textOf(splitDroppingEmpty(target, '?', pieces) == 0 ? target : pieces[0]);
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
    m_buffered = m_buffer.size();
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
        // A large body grows the buffer once instead of by doubling, each step a copy of all before it.
        m_buffer.reserve(qsizetype(m_bodyStart + std::min<qint64>(m_contentLength, bufferLimit)));
    }
    if (qint64(m_buffer.size() - m_bodyStart) < m_contentLength)
        return m_result;
    // The body keeps the buffer's bytes: the head before it is dropped without a copy.
    m_request.body = std::move(m_buffer);
    m_request.body.remove(0, m_bodyStart);
    m_request.body.truncate(qsizetype(m_contentLength));
    m_result = HTTPRequestParseResult(std::move(m_request));
    return m_result;
}

void HTTPRequestParser::reserveBody(qsizetype limit)
{
    if (hasHead() && m_result.value() == HTTPRequestParseResult::incomplete)
        m_buffer.reserve(qsizetype(m_bodyStart + std::min<qint64>(m_contentLength, limit)));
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
    QByteArrayView head = QByteArrayView(m_buffer).first(headEnd);
    if (!head.isValidUtf8())
        return false;
    // The head read as one text drops a byte-order mark at its start, and only there.
    if (head.startsWith(byteOrderMark))
        head = head.sliced(byteOrderMark.size());

    const qsizetype requestLineEnd = head.indexOf(lineBreak);
    std::array<QByteArrayView, 3> requestLine;
    if (splitDroppingEmpty(requestLineEnd < 0 ? head : head.first(requestLineEnd), ' ', requestLine) != 3)
        return false;

    std::map<QString, QString> headers;
    for (qsizetype lineStart = requestLineEnd; lineStart >= 0;) {
        lineStart += lineBreak.size();
        const qsizetype lineEnd = head.indexOf(lineBreak, lineStart);
        const QByteArrayView line = head.sliced(lineStart, (lineEnd < 0 ? head.size() : lineEnd) - lineStart);
        lineStart = lineEnd;
        std::array<QByteArrayView, 2> field;
        if (splitDroppingEmpty(line, ':', field) == 2)
            headers[textOf(field[0]).toLower()] = rurire::trimmed(textOf(field[1]));
    }

    const auto lengthHeader = headers.find(QStringLiteral("content-length"));
    const std::optional<qint64> contentLength
        = lengthHeader == headers.end() ? std::optional<qint64>(0) : readContentLength(lengthHeader->second);
    if (!contentLength)
        return false;

    m_request.method = textOf(requestLine[0]).toUpper();
    m_request.path = pathOf(requestLine[1]);
    m_request.headers = std::move(headers);
    m_contentLength = *contentLength;
    m_bodyStart = headEnd + endOfHead.size();
    return true;
}
