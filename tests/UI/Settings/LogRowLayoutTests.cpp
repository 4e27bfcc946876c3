// The log view's rows laid out on the log's own face, with no widget and no window.

#include "UI/Kit/TaviTheme.h"
#include "UI/Settings/LogRowLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

// Each line of `text` as wrap() breaks it, with one unit per ASCII character.
QStringList wrapped(const QString& text, qreal startX, qreal width)
{
    QStringList lines;
    const QFontMetricsF metrics(QFont{});
    LogRowLayout::wrap(text, startX, width, 1, metrics,
        [&](qsizetype start, qsizetype length) { lines << text.mid(start, length); });
    return lines;
}

// The fixed time keeps the prefix the same on each run, while the id is new for each call.
LogEntry entryAt(LogEntry::Level level, const QString& message)
{
    return {QUuid::createUuid(), QDateTime(QDate(2026, 3, 14), QTime(9, 5, 3)), level, message};
}

QFont logFont()
{
    return TaviTheme::font(TaviTextStyle::caption, QFont::Normal, TaviFontDesign::monospaced);
}

// A width that holds 40 ASCII characters of the log's face and not 41.
int fortyCharacters()
{
    const qreal advance = QFontMetricsF(logFont()).horizontalAdvance(u'0');
    // The half character is slack on both sides: at an advance of 7.2, 291.6 is cut to 291, which
    // holds 40 characters (288) but not 41 (295.2).
    return int(std::floor(advance * 40.5));
}

} // namespace

TEST(LogRowLayout, LinesBreakAtWordBoundariesAndOnlyLongWordsBreakInside)
{
    struct Case
    {
        const char* text;
        qreal startX;
        qreal width;
        QStringList lines;
    };
    // startX shifts only the first line; later ones begin at 0. From 6 of 10, "hello" needs 5
    // units and finds 4, so the first line stays empty. Then "hello " takes 6 and leaves too few
    // for "world".
    const Case cases[] = {
        {"aaa bbb ccc", 0, 8, {"aaa bbb ", "ccc"}},
        {"aaa bbb ccc", 0, 11, {"aaa bbb ccc"}},
        {"answered in 12 ms", 0, 10, {"answered ", "in 12 ms"}},
        // Spaces hang at the end of a line rather than start the next one.
        {"ab      cd", 0, 4, {"ab      ", "cd"}},
        {"abcdefghijkl", 0, 5, {"abcde", "fghij", "kl"}},
        {"ab abcdefghijkl", 0, 5, {"ab ", "abcde", "fghij", "kl"}},
        // After the prefix: a first word that does not fit beside it moves down whole.
        {"hello world", 6, 10, {"", "hello ", "world"}},
        {"hi world", 6, 10, {"hi ", "world"}},
        {"ab\ncd ef", 0, 4, {"ab", "cd ", "ef"}},
        // A tab is one space wide and a place to break, as a space is.
        {"aaa\tbbb\tccc", 0, 9, {"aaa\tbbb\t", "ccc"}},
        {"a\r\nb\rc\u2028d\u2029e\ufdd0f\ufdd1g", 0, 10, {"a", "b", "c", "d", "e", "f", "g"}},
        {"", 6, 10, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapped(QString::fromUtf8(c.text), c.startX, c.width), c.lines);
    }
}

// lines() gives each piece as a start and length into the text of formatLine(), with the place to
// draw it. The first is the prefix at the origin; the test sorts the others by the line their y
// puts them on.
TEST(LogRowLayout, EachEntryDrawsItsPrefixThenItsMessageLineByLine)
{
    struct Case
    {
        const char* name;
        LogEntry::Level level;
        QString message;
        // The message's pieces by the line they stand on, after the prefix on the first line.
        std::vector<std::pair<int, QString>> pieces;
    };
    // With 40 characters to a line, the 16 of an info or warning prefix leave 24. "aaaa bbbb cccc
    // dddd eeee" fills them exactly, its last space hangs past the edge and "ffff" moves down. A
    // word of 100 splits into 40, 40 and 20, below the prefix.
    const Case cases[] = {
        {"fits beside the prefix", LogEntry::Level::info, QStringLiteral("short"), {{0, "short"}}},
        {"breaks after a word", LogEntry::Level::warning, QStringLiteral("aaaa bbbb cccc dddd eeee ffff"),
            {{0, "aaaa bbbb cccc dddd eeee "}, {1, "ffff"}}},
        {"breaks where the message does", LogEntry::Level::info, QStringLiteral("a\r\nb\nc"),
            {{0, "a"}, {1, "b"}, {2, "c"}}},
        {"a first word too long to sit beside the prefix", LogEntry::Level::error, QString(30, u'x'),
            {{1, QString(30, u'x')}}},
        {"a word longer than a line", LogEntry::Level::info, QString(100, u'y'),
            {{1, QString(40, u'y')}, {2, QString(40, u'y')}, {3, QString(20, u'y')}}},
        {"an empty message", LogEntry::Level::info, QString(), {}},
    };
    // One layout takes all the cases, so `row` counts up with each append. The width has to be set
    // by restart() before anything is wrapped.
    LogRowLayout layout(logFont());
    layout.restart(fortyCharacters());
    const qreal advance = QFontMetricsF(logFont()).horizontalAdvance(u'0');
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogEntry entry = entryAt(c.level, c.message);
        const QString line = RurireLogger::formatLine(entry);
        const std::vector<LogRowLayout::Line> lines = layout.lines(entry);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().at, QPointF(0, 0));
        EXPECT_EQ(line.mid(lines.front().start, lines.front().length), RurireLogger::linePrefix(entry));
        std::vector<std::pair<int, QString>> pieces;
        // The prefix alone makes one line, so an entry with an empty message still counts as one.
        int shownLines = 1;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const LogRowLayout::Line& piece = lines[i];
            // The division rounds down to a line number; the next check then fails if y was not an
            // exact multiple of the line height.
            const int index = int(piece.at.y()) / layout.lineHeight();
            EXPECT_EQ(piece.at.y(), index * layout.lineHeight());
            const qreal x = index == 0 ? advance * qreal(RurireLogger::linePrefixLength(c.level)) : 0;
            EXPECT_EQ(piece.at.x(), x);
            pieces.emplace_back(index, line.mid(piece.start, piece.length));
            shownLines = index + 1;
        }
        EXPECT_EQ(pieces, c.pieces);

        // The row is as high as the lines it draws.
        layout.append(entry);
        EXPECT_EQ(layout.lineCount(row), shownLines);
        EXPECT_EQ(layout.rowHeight(row), shownLines * layout.lineHeight());
        ++row;
    }
}

TEST(LogRowLayout, RowsFollowEachOtherAndMoveUpWhenTheFirstGo)
{
    LogRowLayout layout(logFont());
    layout.restart(fortyCharacters());
    EXPECT_EQ(layout.rowAt(0), -1) << "no rows";
    EXPECT_EQ(layout.contentHeight(), 0);
    const std::pair<const char*, int> entries[]
        = {{"one", 1}, {"two\nlines", 2}, {"three", 1}, {"a\nb\nc", 3}};
    for (const auto& [message, lines] : entries)
        layout.append(entryAt(LogEntry::Level::info, QString::fromUtf8(message)));
    const int line = layout.lineHeight();
    const int gap = LogRowLayout::entrySpacing;
    ASSERT_EQ(layout.rowCount(), 4);
    int top = 0;
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(layout.rowTop(row), top);
        EXPECT_EQ(layout.lineCount(row), entries[row].second);
        top += entries[row].second * line + gap;
    }
    // The gap stands between rows only: seven lines and three gaps here, with none after the last
    // row.
    EXPECT_EQ(layout.contentHeight(), top - gap);

    struct Probe
    {
        int y;
        int row;
    };
    const int end = layout.contentHeight();
    // The gap below a row counts as that row's, even after the last one. A place above the top
    // gives row 0, and one past the last gap gives -1.
    for (const Probe& p : {Probe{-5, 0}, Probe{0, 0}, Probe{line - 1, 0}, Probe{line + gap - 1, 0},
             Probe{line + gap, 1}, Probe{end - 1, 3}, Probe{end + gap - 1, 3}, Probe{end + gap, -1}}) {
        SCOPED_TRACE(p.y);
        EXPECT_EQ(layout.rowAt(p.y), p.row);
    }

    const int secondTop = layout.rowTop(2);
    // The old third row becomes row 0 at the top, so the height falls by the place where that row
    // began: three lines and two gaps.
    layout.dropFirst(2);
    ASSERT_EQ(layout.rowCount(), 2);
    EXPECT_EQ(layout.rowTop(0), 0);
    EXPECT_EQ(layout.lineCount(0), 1);
    EXPECT_EQ(layout.lineCount(1), 3);
    EXPECT_EQ(layout.contentHeight(), end - secondTop);
    EXPECT_EQ(layout.rowAt(line + gap), 1);
    layout.append(entryAt(LogEntry::Level::info, QStringLiteral("after the drop")));
    EXPECT_EQ(layout.rowTop(2), layout.rowTop(1) + 3 * line + gap);

    // A restart with another width forgets the rows, so entries have to be appended again to be
    // laid out for it.
    layout.restart(200);
    EXPECT_EQ(layout.rowCount(), 0);
    EXPECT_EQ(layout.width(), 200);
    EXPECT_EQ(layout.contentHeight(), 0);
}
