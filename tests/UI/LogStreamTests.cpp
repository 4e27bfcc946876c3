/*
 * Drives a RurireLogger through a LogStream and checks what its LogListModel and LogListView then
 * hold: row texts and colours, wrapping, height, copying, scrolling, painting, and the loss of the
 * oldest rows at the log's caps. Most tests fill or append to the logger, then read back the
 * model's rows or the list's geometry. Scrolling and painting settle in the event loop, so those
 * checks wait with QTest::qWaitFor instead of reading at once. The logger is declared before the
 * stream built on it, so it outlives that stream.
 */
#include "UI/Kit/TaviTheme.h"
#include "UI/Panels/LogListModel.h"
#include "UI/Panels/LogStream.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Reads the display role, the text a view draws, so an index in the returned list is also a model
// row. An empty model gives an empty list.
QStringList rowTexts(const LogListModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row).data().toString();
    return texts;
}

// A list with nothing to scroll has its value and its maximum both at 0, which would pass for
// being at the end; asking for a maximum above 0 keeps the waits going until the bar has a range.
bool isAtNewest(const LogStream& stream)
{
    const QScrollBar* bar = stream.listView()->verticalScrollBar();
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

// More lines than a 300-pixel high log shows.
void logMoreThanAScreen(RurireLogger& logger)
{
    // Two hundred rows would fit in 300 pixels only at 1.5 pixels each, so the bar has a range
    // whatever the font.
    for (int i = 0; i < 200; ++i)
        logger.info(QStringLiteral("line ") + QString::number(i));
}

// The viewport's paint events, as the height of full-width rows their pixels would fill.
class PaintedRows final : public QObject
{
public:
    // Counting starts here, so construct it just before the change to be measured. Qt drops the
    // filter when this object is destroyed, so one made per loop pass counts that pass alone. The
    // viewport must outlive it.
    explicit PaintedRows(QWidget& viewport)
        : m_viewport(viewport)
    {
        viewport.installEventFilter(this);
    }

    // Area over width: strips of 600 by 20 and 600 by 5 pixels make 15000, which at a width of 600
    // is 25. A pixel painted in two events counts twice. The width must be above zero and stay the
    // same while counting.
    qreal height() const { return m_area / m_viewport.width(); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // The rectangles of a QRegion do not overlap, so their sum counts a pixel once per
            // event. The bounding rectangle would also count the gap between two separate strips.
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                m_area += qreal(rect.width()) * rect.height();
        }
        // False passes the event on, so the viewport still paints itself.
        return false;
    }

private:
    QWidget& m_viewport;
    qreal m_area = 0;
};

// A window whose colour changes from its top to its bottom, as the background picture's does.
class GradientWindow final : public QWidget
{
public:
    // Promises Qt that paintEvent() covers every pixel, so no background is erased first; the fill
    // there has to keep covering the whole of rect().
    GradientWindow() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Spans the full height, so a row moved together with its old background would show the
        // wrong colour at its new place.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(160, 20, 20));
        gradient.setColorAt(1, QColor(20, 60, 200));
        QPainter(this).fillRect(rect(), gradient);
    }
};

} // namespace

// The entries are logged before the stream exists, so this covers the rows taken over from a log
// that is already filled.
TEST(LogStream, ShowsEachEntryAsOnePlainTextRowColouredByLevel)
{
    RurireLogger logger;
    logger.info(QStringLiteral("<b>x</b>"));
    logger.warning(QStringLiteral("Pairing expired."));
    logger.error(QStringLiteral("Boom"));
    logger.info(QStringLiteral("a\nb\r\nc"));
    LogStream stream(logger);

    const QStringList texts = rowTexts(stream.model());
    ASSERT_EQ(texts.size(), 4);
    // Only the start is anchored: a time such as 12:34:56, then the level in brackets, whatever
    // message follows.
    const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[(INFO|WARN|ERROR)\\] "));
    for (const QString& text : texts)
        EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("[INFO] <b>x</b>")));
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("[WARN] Pairing expired.")));
    EXPECT_TRUE(texts[2].endsWith(QStringLiteral("[ERROR] Boom")));
    // Both kinds of line break turn into one line separator, which keeps the entry a single row. A
    // carriage return left over from the second break would fail the comparison.
    const QString separator(QChar::LineSeparator);
    EXPECT_TRUE(texts[3].endsWith(QStringLiteral("a") + separator + u'b' + separator + u'c'));

    struct Expected
    {
        int row;
        LogEntry::Level level;
        QColor color;
    };
    for (const Expected& e : {Expected{0, LogEntry::Level::info, TaviTheme::white(0.84)},
             Expected{1, LogEntry::Level::warning, TaviTheme::orange()},
             Expected{2, LogEntry::Level::error, TaviTheme::red()}}) {
        SCOPED_TRACE(e.row);
        const QModelIndex index = stream.model().index(e.row);
        EXPECT_EQ(index.data(LogListModel::LevelRole).toInt(), int(e.level.value()));
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), e.color);
    }
}

// Counts are exact only where the text settles them: two breaks make three lines. How often the
// 400 and 300 character runs wrap depends on the font, so those need only more than one line.
TEST(LogStream, WrapsLongAndMultiLineEntriesWithinTheirOwnRow)
{
    RurireLogger logger;
    logger.info(QStringLiteral("short"));
    logger.info(QStringLiteral("a\nb\r\nc"));
    logger.info(QString(400, u'x'));
    logger.info(QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln ") + QString(300, QChar(0x00e9)));
    logger.info(QStringLiteral("after"));
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();
    const LogListView& list = *stream.listView();
    EXPECT_EQ(list.lineCount(0), 1);
    EXPECT_EQ(list.lineCount(1), 3);
    EXPECT_GT(list.lineCount(2), 1);
    EXPECT_GT(list.lineCount(3), 1);
    EXPECT_EQ(list.lineCount(4), 1);
    // A wrapped row has to push down everything after it by its full height, without overlap. The
    // loop starts at 1 because row 0 has no row above it.
    for (int row = 1; row < 5; ++row)
        EXPECT_EQ(
            list.rowTop(row), list.rowTop(row - 1) + list.rowHeight(row - 1) + LogListView::entrySpacing);
}

// Each line of `text` as wrap() breaks it, with one unit per ASCII character.
QStringList wrapped(const QString& text, qreal startX, qreal width)
{
    QStringList lines;
    const QFontMetricsF metrics(QFont{});
    // Lines arrive as ranges into the text, in order, so a character in no range was dropped:
    // "ab\ncd ef" gives "ab", "cd " and "ef", without the line break.
    LogListView::wrap(text, startX, width, 1, metrics,
        [&](qsizetype start, qsizetype length) { lines << text.mid(start, length); });
    return lines;
}

TEST(LogStream, LinesBreakAtWordBoundariesAndOnlyLongWordsBreakInside)
{
    struct Case
    {
        const char* text;
        // Units already taken on the first line only. With 6 of 10 taken, 4 are left: "hello"
        // needs 5 and moves down, leaving an empty first line, while "hi" needs 2 and stays.
        qreal startX;
        qreal width;
        QStringList lines;
    };
    // The width is inclusive: "aaa bbb ccc" is 11 units and stays whole at 11, but at 8 only "aaa
    // bbb" (7) fits. A word longer than a line starts on a fresh one and is cut there, 12 letters
    // at width 5 giving 5, 5 and 2. Empty text still yields one empty line.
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
        {"", 6, 10, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapped(QString::fromUtf8(c.text), c.startX, c.width), c.lines);
    }
}

TEST(LogStream, EmptyLogKeepsTheMinimumHeight)
{
    RurireLogger logger;
    LogStream stream(logger);
    stream.show();
    EXPECT_GE(stream.height(), LogStream::minimumListHeight);
    EXPECT_LE(stream.height(), LogStream::maximumListHeight);
    EXPECT_EQ(stream.model().rowCount(), 0);
}

TEST(LogStream, TheFrameGrowsWithItsEntriesUpToItsHighest)
{
    RurireLogger logger;
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* stream = new LogStream(logger);
    layout->addWidget(stream);
    // The stretch takes the page's spare height, so the stream's height is its own choice and not
    // the layout filling 900 pixels.
    layout->addStretch(1);
    page.resize(600, 900);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(stream->height(), LogStream::minimumListHeight);

    int last = stream->height();
    for (int i = 0; i < 40; ++i) {
        logger.info(QStringLiteral("line ") + QString::number(i));
        // Lets the page's layout act on the new entry before the height is read. The check after
        // it allows equality, since the height stops changing once it reaches the maximum.
        QCoreApplication::processEvents();
        EXPECT_GE(stream->height(), last);
        last = stream->height();
    }
    EXPECT_EQ(stream->height(), LogStream::maximumListHeight);
    const LogListView& list = *stream->listView();
    EXPECT_GT(list.contentHeight(), list.viewport()->height()) << "the list scrolls past the highest";
}

TEST(LogStream, ClickedAndShiftClickedEntriesCopyWithTheShortcut)
{
    RurireLogger logger;
    logger.info(QStringLiteral("first"));
    logger.error(QStringLiteral("second"));
    logger.info(QStringLiteral("third"));
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();
    stream.activateWindow();
    // The copy shortcut below is sent to the window and goes on to its focus widget, so the window
    // must be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stream));
    LogListView& list = *stream.listView();
    // The row's place serves directly as a viewport position, which holds only while the list is
    // unscrolled, as with these three short entries.
    auto rowCentre = [&](int row) { return QPoint(40, list.rowTop(row) + list.rowHeight(row) / 2); };
    // Selected from the later row up: the lines still copy in the log's order.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(0));
    EXPECT_EQ(QApplication::focusWidget(), &list) << "a click gives the list the keyboard";
    // Cleared so that text already on the clipboard cannot pass for what the key press copies.
    QGuiApplication::clipboard()->clear();
    // Through the window, as a key press arrives: the shortcut reaches whatever holds the focus.
    QTest::keyClick(stream.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[INFO] first")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[ERROR] second")));
}

TEST(LogStream, ScrollsToTheNewestEntryWhereverTheUserHadScrolled)
{
    RurireLogger logger;
    logMoreThanAScreen(logger);
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000)) << "scrolled on showing";

    // Back at the oldest line, so the append has to bring the list all the way down; left at the
    // end, the wait could succeed without any scrolling.
    stream.listView()->verticalScrollBar()->setValue(0);
    logger.error(QStringLiteral("Boom"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
    EXPECT_TRUE(rowTexts(stream.model()).constLast().endsWith(QStringLiteral("[ERROR] Boom")));

    stream.listView()->verticalScrollBar()->setValue(0);
    // No event loop pass runs between these appends, so the list has to reach the end after a
    // thousand changes at once.
    for (int i = 0; i < 1000; ++i)
        logger.info(QStringLiteral("burst ") + QString::number(i));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
}

TEST(LogStream, AnAppendAtTheNewestLineMovesTheDrawnRowsAndPaintsOnlyTheStripItUncovers)
{
    RurireLogger logger;
    logMoreThanAScreen(logger);
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stream));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
    // Delivers what is still queued from showing the window, so it is not counted as painting of
    // the first append.
    QCoreApplication::sendPostedEvents();
    const LogListView& list = *stream.listView();

    for (int append = 0; append < 3; ++append) {
        SCOPED_TRACE(append);
        PaintedRows painted(*list.viewport());
        logger.warning(QStringLiteral("newest\nsecond line"));
        const int row = stream.model().rowCount() - 1;
        // The uncovered strip is the new two-line row plus the spacing that separates it from the
        // row above.
        const int strip = list.rowHeight(row) + LogListView::entrySpacing;
        // Both conditions are needed: the bar may still stand at the end from before the append,
        // or reach it before the paint event arrives.
        EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream) && painted.height() >= strip; }, 3000))
            << "painted " << painted.height() << " rows of pixels";
        // Lets late paint events arrive before the upper bound is checked, so surplus painting is
        // caught. The bound allows two pixel rows beyond the strip.
        QCoreApplication::sendPostedEvents();
        // The scroll moves the rows already drawn; only what it uncovers is painted.
        EXPECT_LE(painted.height(), strip + 2) << "of a " << list.viewport()->height() << " high viewport";
    }

    // Over a window whose colour changes downwards, the moved rows still show what lies behind them, as a
    // fresh drawing of the whole window does.
    GradientWindow window;
    // This second stream follows the same logger as the first, so each append below reaches both.
    auto* layout = new QVBoxLayout(&window);
    auto* framed = new LogStream(logger);
    layout->addWidget(framed);
    window.resize(600, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAtNewest(*framed); }, 3000));
    for (int append = 0; append < 3; ++append) {
        logger.warning(QStringLiteral("over the gradient\nsecond line"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return isAtNewest(*framed); }, 3000));
    }
    QCoreApplication::sendPostedEvents();
    // What the window now shows, moved rows included. Both images are converted to RGB32 because
    // QImage compares unequal when formats differ.
    const QImage shown
        = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // grab() renders the whole window anew, which gives the picture the moved rows have to match.
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == drawn);
}

TEST(LogStream, AtTheLogsCapDropsTheOldestRowInStep)
{
    RurireLogger logger;
    // Fills the log exactly to its cap with numbered messages. The two warnings below then push
    // out "0" and "1", which leaves "2" in the first row.
    for (std::size_t i = 0; i < RurireLogger::maxEntries; ++i)
        logger.info(QString::number(i));
    LogStream stream(logger);
    // Checks the model's signals and indexes on each change. Failures are reported as warnings,
    // since the other mode reports through QtTest and these tests run under GoogleTest.
    QAbstractItemModelTester tester(&stream.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    stream.resize(600, 300);
    stream.show();
    logger.warning(QStringLiteral("newest"));
    logger.warning(QStringLiteral("newer still"));

    const LogListModel& model = stream.model();
    EXPECT_EQ(model.rowCount(), int(RurireLogger::maxEntries));
    EXPECT_TRUE(model.index(0).data().toString().endsWith(QStringLiteral("[INFO] 2")));
    EXPECT_TRUE(
        model.index(model.rowCount() - 1).data().toString().endsWith(QStringLiteral("[WARN] newer still")));
    // Once rows are dropped at the front, the remaining ones have to move up to 0 and leave no
    // gap.
    EXPECT_EQ(stream.listView()->rowTop(0), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
}

TEST(LogStream, FollowsTheLogsSizeCapEvenWhenOneAppendDropsSeveralRows)
{
    RurireLogger logger;
    for (int i = 0; i < 10; ++i)
        logger.info(QStringLiteral("short ") + QString::number(i));
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();

    // Long lines up to the cap, then one more: the short lines at the front go, several for that one append.
    const QString filler(3000, u'z');
    int sent = 0;
    // Asks for room for the longest possible message before each append, so the loop ends near the
    // cap whatever the filler's length.
    while (
        logger.characterCount() + RurireLogger::maxMessageCharacters + 1 <= RurireLogger::maxTotalCharacters)
        logger.info(QString::number(sent++) + u' ' + filler);
    {
        // It walks every row on each change, so it watches only the first appends that drop.
        QAbstractItemModelTester tester(
            &stream.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        const std::size_t before = logger.entries().size();
        logger.info(QString::number(sent++) + u' ' + filler);
        // Without drops the count would be before + 1, so the difference is what one append
        // removed: from 50 entries to 45 would be 51 - 45 = 6.
        EXPECT_GT(before + 1 - logger.entries().size(), 1u);
        for (int i = 0; i < 3; ++i)
            logger.info(QString::number(sent++) + u' ' + filler);
    }
    while (sent < 10'000)
        logger.info(QString::number(sent++) + u' ' + filler);

    const LogListModel& model = stream.model();
    // Fatal on a mismatch, because the loop below uses one row number for both the model and the
    // logger.
    ASSERT_EQ(model.rowCount(), int(logger.entries().size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        // Stops at the first difference, since a single shifted row would make the later ones fail
        // too.
        if (model.entry(row).id != logger.entries()[std::size_t(row)].id) {
            ADD_FAILURE() << "row " << row << " shows another entry";
            break;
        }
    }
    EXPECT_EQ(model.index(0).data().toString(),
        LogListModel::singleBlockText(RurireLogger::formatLine(logger.entries().front())));
    const LogListView& list = *stream.listView();
    EXPECT_EQ(list.rowTop(0), 0);
    // The last pixel of the content has to belong to the last row, so the heights of dropped rows
    // must be gone from the total as well.
    EXPECT_EQ(list.rowAt(list.contentHeight() - 1), model.rowCount() - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
}
