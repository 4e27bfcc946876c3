#include "UI/Settings/LogRowLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

LogRowLayout::LogRowLayout(const QFont& font)
    : m_metrics(font)
    , m_advance(m_metrics.horizontalAdvance(u'0'))
    , m_lineHeight(int(std::ceil(m_metrics.height())))
{
}

void LogRowLayout::wrap(QStringView text, qreal startX, qreal width, qreal advance,
    const QFontMetricsF& metrics, const std::function<void(qsizetype, qsizetype)>& line)
{
    // A line breaks after a run of spaces, which hang at its end (a tab is drawn as one space, and counts as
    // one); only a word wider than a whole line breaks inside. The text follows a prefix that ends in a
    // space, so its first word may move to the next line whole, leaving the prefix alone on the first.
    qsizetype start = 0;
    qreal x = startX;
    qsizetype breakAt = startX > 0 ? 0 : -1;
    qreal xAtBreak = startX;
    qsizetype i = 0;
    while (i < text.size()) {
        if (const qsizetype lineBreak = RurireLogger::lineBreakAt(text, i)) {
            line(start, i - start);
            i += lineBreak;
            start = i;
            x = 0;
            breakAt = -1;
            continue;
        }
        const QChar c = text[i];
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qreal w
            = c.unicode() < 0x80 ? advance : metrics.horizontalAdvance(text.mid(i, length).toString());
        if (c == u' ' || c == u'\t') {
            x += w;
            i += length;
            breakAt = i;
            xAtBreak = x;
            continue;
        }
        if (x + w > width && breakAt >= 0) {
            line(start, breakAt - start);
            start = breakAt;
            x -= xAtBreak;
            breakAt = -1;
            continue; // the same character again, now on the new line
        }
        if (x + w > width && i > start) {
            line(start, i - start);
            start = i;
            x = 0;
        }
        x += w;
        i += length;
    }
    line(start, i - start);
}

void LogRowLayout::restart(int width)
{
    m_width = width;
    m_tops.assign(1, 0);
    m_base = 0;
}

void LogRowLayout::append(const LogEntry& entry)
{
    int lines = 0;
    wrapMessage(entry, [&](qsizetype, qsizetype) { ++lines; });
    m_tops.push_back(m_tops.back() + std::max(1, lines) * m_lineHeight + entrySpacing);
}

void LogRowLayout::dropFirst(int count)
{
    m_base = m_tops[std::size_t(count)];
    m_tops.erase(m_tops.begin(), m_tops.begin() + count);
}

int LogRowLayout::rowHeight(int row) const
{
    return int(m_tops[std::size_t(row) + 1] - m_tops[std::size_t(row)]) - entrySpacing;
}

int LogRowLayout::rowAt(int y) const
{
    const int rows = rowCount();
    if (rows <= 0 || y < 0)
        return rows > 0 ? 0 : -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), qint64(y) + m_base);
    const int row = int(it - m_tops.begin()) - 1;
    return row < rows ? row : -1;
}

int LogRowLayout::contentHeight() const
{
    const qint64 content = rowCount() > 0 ? m_tops.back() - m_base - entrySpacing : 0;
    return int(std::min<qint64>(content, std::numeric_limits<int>::max()));
}

std::vector<LogRowLayout::Line> LogRowLayout::lines(const LogEntry& entry) const
{
    const qsizetype prefix = RurireLogger::linePrefixLength(entry.level);
    std::vector<Line> pieces{{QPointF(0, 0), 0, prefix}};
    int index = 0;
    wrapMessage(entry, [&](qsizetype start, qsizetype length) {
        if (length > 0)
            pieces.push_back(
                {QPointF(index == 0 ? prefixWidth(entry) : 0, index * m_lineHeight), prefix + start, length});
        ++index;
    });
    return pieces;
}

void LogRowLayout::wrapMessage(
    const LogEntry& entry, const std::function<void(qsizetype, qsizetype)>& line) const
{
    // Narrower than this, a line would hold no word worth reading.
    const qreal width = std::max<qreal>(m_width, m_advance * 20);
    wrap(entry.message, prefixWidth(entry), width, m_advance, m_metrics, line);
}

qreal LogRowLayout::prefixWidth(const LogEntry& entry) const
{
    return m_advance * qreal(RurireLogger::linePrefixLength(entry.level));
}
