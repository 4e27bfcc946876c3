#pragma once

// Where the log view's rows lie: each entry's line, "<time> [<LEVEL>] <message>", broken into lines at word
// boundaries to fit a width, and the top of every row, oldest first. No widget: it measures on a font alone,
// and a row costs one pass over its message. Main thread only.

#include "Model/RurireLogger.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPointF>

#include <deque>
#include <functional>
#include <vector>

class LogRowLayout
{
public:
    static constexpr int entrySpacing = 6;

    // One drawn piece of a row: where it starts in the row, and which characters of the entry's line
    // (RurireLogger::formatLine) it shows.
    struct Line
    {
        QPointF at;
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Line&) const = default;
    };

    explicit LogRowLayout(const QFont& font);

    // Forgets every row; the rows appended next break to fit `width`.
    void restart(int width);
    int width() const { return m_width; }
    void append(const LogEntry& entry);
    // The first `count` rows go, and the others move up by their height, the first again at the top.
    void dropFirst(int count);

    int rowCount() const { return int(m_tops.size()) - 1; }
    int rowTop(int row) const { return int(m_tops[std::size_t(row)] - m_base); }
    int rowHeight(int row) const;
    int lineCount(int row) const { return rowHeight(row) / m_lineHeight; }
    // The row at `y`: the first one above the top, -1 below the last one or without rows.
    int rowAt(int y) const;
    // Every row with the gaps between them.
    int contentHeight() const;
    int lineHeight() const { return m_lineHeight; }

    // The entry's line as drawn: the prefix at the row's start, then the message's pieces, none empty.
    std::vector<Line> lines(const LogEntry& entry) const;

    // Breaks `text` into the lines drawn at `width`, the first starting at `startX`, in a face whose ASCII
    // characters all advance by `advance`; `line` gets each line's start and length, without its break.
    static void wrap(QStringView text, qreal startX, qreal width, qreal advance, const QFontMetricsF& metrics,
        const std::function<void(qsizetype start, qsizetype length)>& line);

private:
    void wrapMessage(const LogEntry& entry, const std::function<void(qsizetype, qsizetype)>& line) const;
    qreal prefixWidth(const LogEntry& entry) const;

    QFontMetricsF m_metrics;
    qreal m_advance = 1;
    int m_lineHeight = 1;
    int m_width = 0;
    std::deque<qint64> m_tops{0}; // each row's top, then the end of the last one's gap
    qint64 m_base = 0; // the tops of the rows that went before are not rewritten
};
