/*
 * Checks the log view from an entry in the logger to the pixels on screen. Entries pass from the
 * logger into the stream's model, the list view places them with its row layout, and an animation
 * that exists only while it runs scrolls to the newest one. The tests read each of these stages:
 * model rows, row tops and heights, scroll bar values, paint events and grabbed images. Those that
 * count paints or time a scroll first wait until the view is at rest, as earlier work would spoil
 * the measure. Each logger is declared before the view that shows it, so it outlives that view.
 */
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Settings/LogListModel.h"
#include "UI/Settings/LogStream.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QTest>

#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

QStringList rowTexts(const LogListModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row).data().toString();
    return texts;
}

// A list with nothing to scroll has both value and maximum at 0, so the first condition keeps it
// from passing as scrolled to the end.
bool isAtNewest(const LogStream& stream)
{
    const QScrollBar* bar = stream.listView()->verticalScrollBar();
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

// What the list draws of one row.
QImage shownRow(const LogListView& list, int row)
{
    const LogRowLayout& rows = list.rows();
    // rowTop() is a place in the content while grab() takes one in the viewport, so this holds
    // only while the list stands at scroll value 0.
    return list.viewport()
        ->grab(QRect(0, rows.rowTop(row), list.viewport()->width(), rows.rowHeight(row)))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// More lines than a 300-pixel high log shows.
void logMoreThanAScreen(RurireLogger& logger)
{
    // In a logger that starts empty, line i is entry i; the keyboard test finds rows by that
    // number.
    for (int i = 0; i < 200; ++i)
        logger.info(QStringLiteral("line ") + QString::number(i));
}

// The viewport's paint events, as the height of full-width rows their pixels would fill.
class PaintedRows final : public QObject
{
public:
    // Qt drops an event filter when the filter object is destroyed, so a counter made inside a
    // loop starts from zero and stops with its round. The viewport has to outlive the counter.
    explicit PaintedRows(QWidget& viewport)
        : m_viewport(viewport)
    {
        viewport.installEventFilter(this);
    }

    // Painted area divided by the width: in a 600 wide viewport, a full-width strip 34 high gives
    // 34, and a 300 wide one of the same height gives 17.
    qreal height() const { return m_area / m_viewport.width(); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Adds up the region's own rectangles rather than its bounding one, which would also
            // count the unpainted space between two strips.
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                m_area += qreal(rect.width()) * rect.height();
        }
        // False lets the event go on to the viewport, so counting does not stop the painting.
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
    // The attribute tells Qt that the widget fills all its pixels itself, so no background is
    // drawn first.
    GradientWindow() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The gradient spans the full height rather than the exposed part, so a partial repaint
        // gives each pixel the same colour as a full one.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(160, 20, 20));
        gradient.setColorAt(1, QColor(20, 60, 200));
        QPainter(this).fillRect(rect(), gradient);
    }
};

} // namespace

TEST(LogStream, ShowsEachEntryAsOnePlainTextRowColouredByLevel)
{
    RurireLogger logger;
    // Markup in a message has to come out as typed, which the check on texts[0] confirms.
    logger.info(QStringLiteral("<b>x</b>"));
    logger.warning(QStringLiteral("Pairing expired."));
    logger.error(QStringLiteral("Boom"));
    logger.info(QStringLiteral("a\nb\r\nc"));
    LogStream stream(logger);

    const QStringList texts = rowTexts(stream.model());
    ASSERT_EQ(texts.size(), 4);
    const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[(INFO|WARN|ERROR)\\] "));
    for (const QString& text : texts)
        EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("[INFO] <b>x</b>")));
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("[WARN] Pairing expired.")));
    EXPECT_TRUE(texts[2].endsWith(QStringLiteral("[ERROR] Boom")));
    // Inside the model's text each break becomes one line separator, and the pair \r\n counts as a
    // single break, so one entry stays one row.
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
        EXPECT_EQ(index.data(LogListModel::LevelRole).toInt(), int(e.level));
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), e.color);
    }
}

TEST(LogStream, WrapsLongAndMultiLineEntriesWithinTheirOwnRow)
{
    RurireLogger logger;
    logger.info(QStringLiteral("short"));
    logger.info(QStringLiteral("a\nb\r\nc"));
    // Without a space to break at, this one can only wrap inside the word. The next entry does the
    // same with characters outside ASCII.
    logger.info(QString(400, u'x'));
    logger.info(QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln ") + QString(300, QChar(0x00e9)));
    logger.info(QStringLiteral("after"));
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();
    const LogRowLayout& rows = stream.listView()->rows();
    EXPECT_EQ(rows.lineCount(0), 1);
    EXPECT_EQ(rows.lineCount(1), 3);
    EXPECT_GT(rows.lineCount(2), 1);
    EXPECT_GT(rows.lineCount(3), 1);
    EXPECT_EQ(rows.lineCount(4), 1);
    // Each row has to start where the one above ends plus the spacing, so a wrapped row pushes
    // down all that follow.
    for (int row = 1; row < 5; ++row)
        EXPECT_EQ(
            rows.rowTop(row), rows.rowTop(row - 1) + rows.rowHeight(row - 1) + LogRowLayout::entrySpacing);
}

// A message with tabs, as a transport action from the phone may carry, wraps and draws exactly as the same
// message with spaces, so no word runs past the right edge.
TEST(LogStream, ATabShowsAsASpaceAndWrapsLikeOne)
{
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << QStringLiteral("word") + QString::number(i);
    RurireLogger logger;
    logger.info(words.join(u'\t'));
    logger.info(words.join(u' '));
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stream));
    const LogListView& list = *stream.listView();
    const LogRowLayout& rows = list.rows();
    // The text has to wrap more than once, or equal line counts would say little about where the
    // breaks fall.
    ASSERT_GT(rows.lineCount(1), 2);
    EXPECT_EQ(rows.lineCount(0), rows.lineCount(1));
    // The two rows' time prefixes may differ by a second, so only what follows them is compared.
    const QFont font = TaviTheme::font(TaviTextStyle::caption, QFont::Normal, TaviFontDesign::monospaced);
    // Rounded up, so that no part of the prefix's last pixel column is left to compare.
    const int prefixWidth = int(std::ceil(QFontMetricsF(font).horizontalAdvance(u'0')
        * qreal(RurireLogger::linePrefixLength(LogEntry::Level::info))));
    const auto shown = [&](int row) {
        QImage image = shownRow(list, row);
        // Blacks out the prefix on the first line only. The temporary painter ends with this
        // statement, before the image is returned.
        QPainter(&image).fillRect(QRect(0, 0, prefixWidth, rows.lineHeight()), Qt::black);
        return image;
    };
    EXPECT_TRUE(shown(0) == shown(1));
}

TEST(LogStream, EachRowDrawsItsOwnPrefixAndMessageLineByLine)
{
    RurireLogger logger;
    logger.info(QStringLiteral("first"));
    // One message with each kind of break: its own line break, a wrap between words, and a
    // 150-letter word too long for one line.
    const QString second
        = QStringLiteral("second, on two lines\nand then ") + QString(20, u'y') + u' ' + QString(150, u'z');
    logger.warning(second);
    logger.error(QStringLiteral("third"));
    // Again, in another colour: a repeated line draws the same text, in its own row's colour.
    logger.info(second);
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stream));
    const LogListView& list = *stream.listView();
    const LogRowLayout& rows = list.rows();
    const QFont font = TaviTheme::font(TaviTextStyle::caption, QFont::Normal, TaviFontDesign::monospaced);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const LogEntry& entry = stream.model().entry(row);
        const QImage shown = shownRow(list, row);
        // The same pieces drawn one by one from the entry's whole line, on the list's ground.
        QImage expected(shown.size(), QImage::Format_RGB32);
        // Set before the painter opens, so that the font and the positions scale as they did in
        // the grabbed row.
        expected.setDevicePixelRatio(shown.devicePixelRatio());
        // The ground colour is read from the row's top right corner, which the short first lines
        // of these entries do not reach.
        expected.fill(shown.pixelColor(shown.width() - 1, 0));
        QPainter painter(&expected);
        painter.setFont(font);
        painter.setPen(LogListModel::colorFor(entry.level));
        const QString line = RurireLogger::formatLine(entry);
        for (const LogRowLayout::Line& piece : rows.lines(entry)) {
            // Each piece is drawn at its own place with the row's font and pen, so a wrong start,
            // length or position in the list's drawing shows up as a pixel difference.
            QStaticText text(line.mid(piece.start, piece.length));
            text.setTextFormat(Qt::PlainText);
            painter.drawStaticText(piece.at, text);
        }
        // The painter has to finish with the image before it is compared.
        painter.end();
        // Rows 1 and 3 hold the long message and must take at least three lines; the other rows
        // need only one.
        EXPECT_GT(rows.lineCount(row), row % 2 == 1 ? 2 : 0);
        EXPECT_TRUE(shown == expected);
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
    // The stretch takes the page's spare height, so the stream gets only what it asks for and its
    // height can be read as its own choice.
    layout->addStretch(1);
    page.resize(600, 900);
    page.show();
    // The layout works through posted events, so heights are read only after these have been
    // handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(stream->height(), LogStream::minimumListHeight);

    int last = stream->height();
    for (int i = 0; i < 40; ++i) {
        logger.info(QStringLiteral("line ") + QString::number(i));
        QCoreApplication::processEvents();
        // Checked on each append, since the frame must never shrink while entries come, not just
        // end at the right height.
        EXPECT_GE(stream->height(), last);
        last = stream->height();
    }
    EXPECT_EQ(stream->height(), LogStream::maximumListHeight);
    const LogListView& list = *stream->listView();
    EXPECT_GT(list.rows().contentHeight(), list.viewport()->height()) << "the list scrolls past the highest";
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stream));
    LogListView& list = *stream.listView();
    // The points are in the viewport, which matches the row tops because three short rows leave
    // the list unscrolled.
    auto rowCentre
        = [&](int row) { return QPoint(40, list.rows().rowTop(row) + list.rows().rowHeight(row) / 2); };
    // Selected from the later row up: the lines still copy in the log's order.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(0));
    EXPECT_EQ(QApplication::focusWidget(), &stream) << "a click gives the log the keyboard";
    // Emptied first, so that text left from before cannot pass for the copy.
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stream));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(isAtNewest(stream)) << "it opens at its newest entry";
    // A scroll's animation is a child of the list, so finding none means that the list jumped to
    // its end when it opened.
    EXPECT_EQ(stream.listView()->findChild<QVariantAnimation*>(), nullptr) << "without a scroll to get there";

    // Stands in for a user who has scrolled up to read older entries; the next entry still has to
    // bring the list down.
    stream.listView()->verticalScrollBar()->setValue(0);
    logger.error(QStringLiteral("Boom"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
    EXPECT_TRUE(rowTexts(stream.model()).constLast().endsWith(QStringLiteral("[ERROR] Boom")));

    stream.listView()->verticalScrollBar()->setValue(0);
    // No events are handled inside this loop, so the list meets all 1000 entries at once and must
    // still end at the last one.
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
    // The counting must start from rest: a first drawing or a scroll still running would add to
    // the painted height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
    QCoreApplication::sendPostedEvents();
    const LogListView& list = *stream.listView();

    for (int append = 0; append < 3; ++append) {
        SCOPED_TRACE(append);
        PaintedRows painted(*list.viewport());
        logger.warning(QStringLiteral("newest\nsecond line"));
        // The model takes an entry as it is logged, so the last row is already the new one before
        // any event is handled.
        const int row = stream.model().rowCount() - 1;
        // What the scroll uncovers is the two-line row and the gap above it.
        const int strip = list.rows().rowHeight(row) + LogRowLayout::entrySpacing;
        // The bar can reach its end before the paint event arrives, so the wait also asks for at
        // least the strip. The upper limit below then catches a repaint of the whole viewport.
        EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream) && painted.height() >= strip; }, 3000))
            << "painted " << painted.height() << " rows of pixels";
        QCoreApplication::sendPostedEvents();
        // The scroll moves the rows already drawn; only what it uncovers is painted.
        EXPECT_LE(painted.height(), strip + 2) << "of a " << list.viewport()->height() << " high viewport";
    }

    // Over a window whose colour changes downwards, the moved rows still show what lies behind them, as a
    // fresh drawing of the whole window does.
    GradientWindow window;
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
    // grabWindow() reads the pixels that stand on the screen, with the rows as the scrolls moved
    // them, while grab() has the widgets draw themselves anew. Moved rows that had carried their
    // old background along would differ here.
    const QImage shown
        = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == drawn);
}

TEST(LogStream, AtTheLogsCapDropsTheOldestRowInStep)
{
    RurireLogger logger;
    // Fills the log exactly to its cap, so that each entry after this has to push one out.
    for (std::size_t i = 0; i < RurireLogger::maxEntries; ++i)
        logger.info(QString::number(i));
    LogStream stream(logger);
    // Watches the model's signals and complains if rows come or go without the matching begin and
    // end calls.
    QAbstractItemModelTester tester(&stream.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    stream.resize(600, 300);
    stream.show();
    logger.warning(QStringLiteral("newest"));
    logger.warning(QStringLiteral("newer still"));

    const LogListModel& model = stream.model();
    EXPECT_EQ(model.rowCount(), int(RurireLogger::maxEntries));
    // Two appends at the cap pushed out entries 0 and 1, so the first row now holds "2".
    EXPECT_TRUE(model.index(0).data().toString().endsWith(QStringLiteral("[INFO] 2")));
    EXPECT_TRUE(
        model.index(model.rowCount() - 1).data().toString().endsWith(QStringLiteral("[WARN] newer still")));
    // The layout has dropped the same rows and moved the rest up, or the first top would not be 0.
    EXPECT_EQ(stream.listView()->rows().rowTop(0), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
}

TEST(LogStream, FollowsTheLogsSizeCapEvenWhenOneAppendDropsSeveralRows)
{
    RurireLogger logger;
    // Short entries at the front take up few characters each, so making room for one long entry
    // costs several of them.
    for (int i = 0; i < 10; ++i)
        logger.info(QStringLiteral("short ") + QString::number(i));
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();

    // Long lines up to the cap, then one more: the short lines at the front go, several for that one append.
    const QString filler(3000, u'z');
    int sent = 0;
    // Goes on while a message of the greatest allowed length, plus one character, would still fit,
    // so nothing is dropped yet when the loop ends.
    while (
        logger.characterCount() + RurireLogger::maxMessageCharacters + 1 <= RurireLogger::maxTotalCharacters)
        logger.info(QString::number(sent++) + u' ' + filler);
    {
        // It walks every row on each change, so it watches only the first appends that drop.
        QAbstractItemModelTester tester(
            &stream.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        const std::size_t before = logger.entries().size();
        logger.info(QString::number(sent++) + u' ' + filler);
        // Entries before, plus the new one, minus those left gives the number dropped: 100 before
        // and 98 after would mean three.
        EXPECT_GT(before + 1 - logger.entries().size(), 1u);
        for (int i = 0; i < 3; ++i)
            logger.info(QString::number(sent++) + u' ' + filler);
    }
    while (sent < 10'000)
        logger.info(QString::number(sent++) + u' ' + filler);

    const LogListModel& model = stream.model();
    ASSERT_EQ(model.rowCount(), int(logger.entries().size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        // Compared by id, since equal counts would not show a shift between the model and the log.
        // The loop stops at the first difference, as one shift would report every row after it.
        if (model.entry(row).id != logger.entries()[std::size_t(row)].id) {
            ADD_FAILURE() << "row " << row << " shows another entry";
            break;
        }
    }
    EXPECT_EQ(model.index(0).data().toString(), RurireLogger::formatLine(logger.entries().front()));
    const LogRowLayout& rows = stream.listView()->rows();
    EXPECT_EQ(rows.rowTop(0), 0);
    // The last pixel of the content has to fall in the last row, which ties the layout's heights
    // to the model's count after thousands of drops.
    EXPECT_EQ(rows.rowAt(rows.contentHeight() - 1), model.rowCount() - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
}

namespace {

// A window of one colour, with a field before the log in the Tab chain.
class SolidWindow final : public QWidget
{
public:
    // The same colour goes to the stream and into the window's own painting, so the stream knows
    // what lies behind it.
    explicit SolidWindow(const RurireLogger& logger, QColor color = QColor(200, 40, 40))
        : m_color(color)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto* layout = new QVBoxLayout(this);
        // The layout hands both children to the window, which deletes them. The field is added
        // first and so comes first in the Tab order.
        field = new QLineEdit;
        layout->addWidget(field);
        stream = new LogStream(logger, color);
        layout->addWidget(stream);
        resize(600, 420);
    }

    QLineEdit* field;
    LogStream* stream;

protected:
    void paintEvent(QPaintEvent* event) override { QPainter(this).fillRect(event->rect(), m_color); }

private:
    QColor m_color;
};

// Paint events of the watched widgets, whatever part of them they cover.
class PaintCount final : public QObject
{
public:
    // Takes several widgets at once, and their paints add up in one count.
    explicit PaintCount(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }

    int count = 0;
    // Class name and rectangle of each paint, kept only to make a failure message say who painted
    // and where.
    std::string what;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            what += watched->metaObject()->className() + std::string(" ") + std::to_string(r.x()) + ","
                + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height())
                + "; ";
        }
        return false;
    }
};

int gray(const QImage& image, QPoint at)
{
    return qGray(image.pixel(at));
}

} // namespace

TEST(LogStream, TheFrameIsOpaqueAndLooksAsItsTranslucentFillOverWhatLiesBehind)
{
    RurireLogger logger;
    const QColor behind(200, 40, 40);
    SolidWindow window(logger, behind);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::sendPostedEvents();
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The expected colour is what is behind times (1 - alpha), as under a black fill. At an alpha
    // of 0.5, (200, 40, 40) would become (100, 20, 20).
    const qreal alpha = TaviTheme::cardStrong().alphaF();
    const QColor expected = QColor::fromRgbF(float(behind.redF() * (1 - alpha)),
        float(behind.greenF() * (1 - alpha)), float(behind.blueF() * (1 - alpha)));
    const QRect frame = window.stream->geometry();
    const QWidget* viewport = window.stream->listView()->viewport();
    const QPoint inViewport = viewport->mapTo(&window, viewport->rect().center());
    // One point lies on the frame near its left edge and one in the middle of the list, so both
    // must show the same blend. The log is empty, so no text can lie under either point.
    for (const QPoint at : {QPoint(frame.left() + 6, frame.center().y()), inViewport}) {
        SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
        const QColor pixel = shown.pixelColor(at);
        // One step of tolerance per channel covers the rounding of the blend.
        EXPECT_NEAR(pixel.red(), expected.red(), 1);
        EXPECT_NEAR(pixel.green(), expected.green(), 1);
        EXPECT_NEAR(pixel.blue(), expected.blue(), 1);
    }
}

TEST(LogStream, TheKeyboardReachesScrollsSelectsAndCopiesTheLog)
{
    RurireLogger logger;
    logMoreThanAScreen(logger);
    SolidWindow window(logger);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    LogStream& stream = *window.stream;
    const LogListView& list = *stream.listView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
    // Sent to the window rather than to a widget, so that the focus decides who gets the key, as
    // with a real press.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    };
    // A point one pixel below the middle of the frame's top edge, where the focus ring passes.
    const QPoint ringSpot(stream.width() / 2, 1);

    // The focus starts in the field, which gives a picture of the log without its ring and makes
    // the log the next Tab stop.
    window.field->setFocus(Qt::MouseFocusReason);
    const int withoutRing = gray(stream.grab().toImage(), ringSpot);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &stream) << "the log is one Tab stop";
    EXPECT_TRUE(rurire::hasKeyboardFocus(stream));
    EXPECT_GT(gray(stream.grab().toImage(), ringSpot), withoutRing + 100) << "the ring marks the frame";

    const QString line = QStringLiteral("[INFO] line ");
    struct Step
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The selected lines, first and last, by their number; -1 for any line further than one page.
        int first;
        int last;
    };
    // The steps build on each other. Three times Up goes 199, 198, 197, and Shift+Up then keeps
    // 197 and adds 196. Home without Shift drops that selection and starts again at 0.
    const Step steps[] = {
        {"Up without a selection takes the newest line in view", Qt::Key_Up, {}, 199, 199},
        {"Up", Qt::Key_Up, {}, 198, 198},
        {"Up again", Qt::Key_Up, {}, 197, 197},
        {"Shift+Up extends", Qt::Key_Up, Qt::ShiftModifier, 196, 197},
        {"Home", Qt::Key_Home, {}, 0, 0},
        {"Down", Qt::Key_Down, {}, 1, 1},
        {"Page Down", Qt::Key_PageDown, {}, -1, -1},
        {"End", Qt::Key_End, {}, 199, 199},
        {"Page Up", Qt::Key_PageUp, {}, -1, -1},
        {"Shift+End extends", Qt::Key_End, Qt::ShiftModifier, -1, 199},
    };
    int current = -1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = current;
        press(step.key, step.modifiers);
        ASSERT_FALSE(list.selectedText().isEmpty());
        const QStringList lines = list.selectedText().split(u'\n');
        ASSERT_TRUE(lines.constFirst().contains(line) && lines.constLast().contains(line));
        const int first = lines.constFirst().section(u' ', -1).toInt();
        const int last = lines.constLast().section(u' ', -1).toInt();
        if (step.first >= 0) {
            EXPECT_EQ(first, step.first);
        }
        if (step.last >= 0) {
            EXPECT_EQ(last, step.last);
        }
        // As many lines as the numbers span, so the selection has no holes.
        EXPECT_EQ(lines.size(), last - first + 1);
        const bool upwards = step.key == Qt::Key_Up || step.key == Qt::Key_PageUp || step.key == Qt::Key_Home;
        // With several lines selected, the end that moved is the first after an upward key and the
        // last otherwise: Shift+Up leaves 196 to 197 with 196 current, and Shift+End leaves 199.
        current = first == last || upwards ? first : last;
        if (step.key == Qt::Key_PageDown || step.key == Qt::Key_PageUp) {
            // A page holds many lines; the step moves by about as many.
            const int moved = std::abs(current - before);
            // Each of these entries takes one line, so a page is the viewport's height over one
            // line and its gap. Two lines either way allow for cut-off rows and overlap.
            const int page
                = list.viewport()->height() / (list.rows().lineHeight() + LogRowLayout::entrySpacing);
            EXPECT_GE(moved, page - 2);
            EXPECT_LE(moved, page + 2);
        }
        // The line that moved is in view, whole.
        const int top = list.rows().rowTop(current) - list.verticalScrollBar()->value();
        EXPECT_GE(top, 0);
        EXPECT_LE(top + list.rows().rowHeight(current), list.viewport()->height());
    }

    // The steps ended on 199, so Up selects 198 and Shift+Up adds 197, the two entries expected on
    // the clipboard.
    press(Qt::Key_Up);
    press(Qt::Key_Up, Qt::ShiftModifier);
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QGuiApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(copied.size(), 2) << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied[0], RurireLogger::formatLine(logger.entries()[197]));
    EXPECT_EQ(copied[1], RurireLogger::formatLine(logger.entries()[198]));

    // A click on the list keeps the keys with the log but takes the ring away.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(QApplication::focusWidget(), &stream);
    EXPECT_FALSE(rurire::hasKeyboardFocus(stream));
    // Close to the brightness before Tab, where the ring had raised it by more than 100.
    EXPECT_LT(gray(stream.grab().toImage(), ringSpot), withoutRing + 20);
    // The log still holds the focus after the click, so a single Tab has to be enough to leave it.
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), &stream) << "Tab leaves the log at once";
}

TEST(LogStream, TheScrollBarOnScreenFollowsStepsTooSmallToMoveItsHandleEachTime)
{
    RurireLogger logger;
    // The more entries there are, the less one step moves the handle, which is what this test
    // needs.
    for (int i = 0; i < 2000; ++i)
        logger.info(QStringLiteral("line ") + QString::number(i));
    SolidWindow window(logger);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LogStream& stream = *window.stream;
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
    QScrollBar* bar = stream.listView()->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::sendPostedEvents();
    // One pixel of the list, or one more entry, moves the handle by far less than a pixel; many of them move
    // it by several.
    struct Steps
    {
        const char* name;
        std::function<void(int)> step;
    };
    const Steps steps[] = {
        {"the list scrolls", [&](int i) { bar->setValue(i); }},
        {"entries come", [&](int i) { logger.info(QStringLiteral("more ") + QString::number(i)); }},
    };
    for (const Steps& each : steps) {
        SCOPED_TRACE(each.name);
        // Events are delivered after every step, so each tiny change is handled on its own rather
        // than merged into one large one.
        for (int i = 1; i <= 600; ++i) {
            each.step(i);
            QCoreApplication::sendPostedEvents();
        }
        const QRect place(bar->mapTo(&window, QPoint()), bar->size());
        // The screen holds what the bar painted along the way, and grab() draws it fresh. They
        // match only if the small steps added up to repaints of the handle in its right place.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(place);
        const QImage drawn = window.grab(place).toImage();
        EXPECT_TRUE(
            shown.convertToFormat(QImage::Format_RGB32) == drawn.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(LogStream, OutOfViewItOnlyFollowsTheLogAndScrollsToTheNewestOnceItComesIntoView)
{
    RurireLogger logger;
    logMoreThanAScreen(logger);
    QScrollArea page;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The spacing puts the log far below the 400 pixels that the page shows.
    layout->addSpacing(2000);
    auto* stream = new LogStream(logger);
    layout->addWidget(stream);
    page.setWidget(content);
    page.setWidgetResizable(true);
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Lets anything started by the first show come to an end before the paint count and the scroll
    // value are taken.
    QTest::qWait(300);
    const LogListView& list = *stream->listView();
    ASSERT_FALSE(rurire::isOnScreen(*list.viewport()));
    PaintedRows painted(*list.viewport());
    // Noted now, so that any scroll during the appends shows up as a changed value.
    const int value = list.verticalScrollBar()->value();

    for (int i = 0; i < 5; ++i) {
        logger.warning(QStringLiteral("while out of view ") + QString::number(i));
        QTest::qWait(50);
    }
    QTest::qWait(300);
    // The 200 entries from before and five new ones: model and layout both keep up, although
    // nothing is painted.
    EXPECT_EQ(stream->model().rowCount(), 205);
    EXPECT_EQ(list.rows().rowCount(), 205);
    EXPECT_EQ(painted.height(), 0);
    EXPECT_EQ(list.verticalScrollBar()->value(), value) << "no scroll runs out of view";
    EXPECT_FALSE(isAtNewest(*stream));

    // Moving the outer page is what brings the log into view; no new entry is logged, so the
    // scroll has to come from that alone.
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(*stream); }, 3000)) << "scrolled once in view";
    EXPECT_GT(painted.height(), 0);
}

TEST(LogStream, EntriesThatComeWhileAScrollRunsJoinItAndNothingBehindTheFrameRepaints)
{
    // The field's blinking cursor would repaint the window behind on a slow (instrumented) run.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    // Runs on every way out, also when an ASSERT returns early, so the setting does not leak into
    // later tests.
    const auto restoreFlash = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    RurireLogger logger;
    logMoreThanAScreen(logger);
    SolidWindow window(logger);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LogStream& stream = *window.stream;
    LogListView& list = *stream.listView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
    QCoreApplication::sendPostedEvents();
    // Under the rows and the scroll bar: the list's own ground, the bar's holder, the frame and the window.
    QWidget* barHolder = list.verticalScrollBar()->parentWidget();
    // Installed once the list is at rest, so only paints caused by the burst are counted. The
    // list's viewport and the scroll bar are left out, as these have to repaint.
    PaintCount behind{&window, &stream, &list, barHolder};

    QElapsedTimer burst;
    burst.start();
    logger.info(QStringLiteral("first of a burst"));
    // The scroll starts from the event loop, so its animation can be found only after this.
    QCoreApplication::processEvents();
    // A QPointer turns null when the animation is deleted, which the wait further down uses to see
    // that the scroll has ended.
    const QPointer<QVariantAnimation> scroll = list.findChild<QVariantAnimation*>();
    ASSERT_TRUE(scroll);
    for (int i = 0; i < 4; ++i) {
        logger.info(QStringLiteral("more of the burst ") + QString::number(i));
        QCoreApplication::processEvents();
    }
    // Judged only while the first scroll can still be running: a machine that stalled says nothing.
    if (burst.elapsed() < 150) {
        EXPECT_EQ(list.findChildren<QVariantAnimation*>().size(), 1);
        // The same object as before, not just one of the same kind: a scroll replaced for each
        // entry would pass the count above.
        EXPECT_EQ(list.findChild<QVariantAnimation*>(), scroll.data()) << "one scroll for the burst";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream) && !scroll; }, 3000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(behind.count, 0) << "the frame and the window behind it are not painted again: " << behind.what;
}

namespace {

// One tick of a scroll's animation: its time, and whether it moved the list.
struct ScrollTick
{
    // In milliseconds from the start of the animation.
    int time;
    bool moved;
};

// The ticks of the scroll that the last entry started, from after `join` ran as it started.
std::vector<ScrollTick> ticksOfTheScroll(LogListView& list, const std::function<void()>& join)
{
    QCoreApplication::processEvents();
    const QPointer<QVariantAnimation> scroll = list.findChild<QVariantAnimation*>();
    // An empty result means that no scroll was found; callers check for it before they read the
    // ticks.
    if (!scroll)
        return {};
    join();
    QScrollBar* bar = list.verticalScrollBar();
    std::vector<ScrollTick> ticks;
    // The last value seen, so that each tick is compared with the one before it and not with the
    // start.
    int value = bar->value();
    // The lambda refers to locals of this function, so the wait below has to see the animation
    // gone before they are. Slots run in the order of connection, so this one reads the bar after
    // those connected earlier.
    QObject::connect(scroll, &QVariantAnimation::valueChanged, &list, [&] {
        ticks.push_back({scroll->currentTime(), bar->value() != value});
        value = bar->value();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scroll; }, 3000));
    return ticks;
}

} // namespace

TEST(LogStream, AScrollThatEntriesKeepComingToDrawsHalfTheFramesOfALoneOne)
{
    RurireLogger logger;
    logMoreThanAScreen(logger);
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stream));
    LogListView& list = *stream.listView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
    QScrollBar* bar = list.verticalScrollBar();
    // From the top, so that every tick of the ease's first part moves the list by pixels.
    const auto scrollFromTheTop = [&](const QString& message, const std::function<void()>& join) {
        // Each scroll covers nearly the whole content this way, and runs can be compared with each
        // other.
        bar->setValue(0);
        logger.info(message);
        return ticksOfTheScroll(list, join);
    };
    const auto nothing = [] {};
    // Past this time of the ease its steps may be too small to move the list.
    constexpr int movingPart = 120;

    // The yardstick for the others: no entry joins it, so it gives both the full frame rate and
    // the normal length.
    const std::vector<ScrollTick> alone = scrollFromTheTop(QStringLiteral("alone"), nothing);
    ASSERT_FALSE(alone.empty());
    EXPECT_TRUE(isAtNewest(stream));
    for (const ScrollTick& tick : alone) {
        if (tick.time > 0 && tick.time <= movingPart) {
            EXPECT_TRUE(tick.moved) << "a lone scroll draws every frame; not at " << tick.time << " ms";
        }
    }

    QElapsedTimer sinceEnded;
    sinceEnded.start();
    const std::vector<ScrollTick> right
        = scrollFromTheTop(QStringLiteral("right after the last one"), nothing);
    const bool startedWithinAScroll = sinceEnded.elapsed() < 150;
    QTest::qWait(300); // long enough after the last one that only the joining entry paces the next
    // The second entry is logged while the scroll of the first is running, so it joins that scroll
    // instead of starting one.
    const std::vector<ScrollTick> joined = scrollFromTheTop(QStringLiteral("joined"), [&] {
        logger.info(QStringLiteral("joining"));
        QCoreApplication::processEvents();
    });

    struct Paced
    {
        const char* name;
        const std::vector<ScrollTick>& ticks;
        bool judged; // a machine that stalled between two scrolls says nothing
    };
    // A 30th of a second is about 33 ms and a 60th about 17, so the limit of 25 tells the two
    // rates apart and leaves room for timer jitter.
    for (const Paced& paced : {Paced{"entries joined it", joined, true},
             Paced{"it started as the last one ended", right, startedWithinAScroll}}) {
        SCOPED_TRACE(paced.name);
        ASSERT_FALSE(paced.ticks.empty());
        if (!paced.judged)
            continue;
        // Its own frames, a 30th of a second apart, where the animation timer gives 60 a second; the last
        // one comes at the scroll's end, however soon after the one before.
        for (std::size_t i = 1; i + 1 < paced.ticks.size(); ++i)
            EXPECT_GE(paced.ticks[i].time - paced.ticks[i - 1].time, 25)
                << "at " << paced.ticks[i].time << " ms";
        // Fewer frames must not change the length: the last tick comes at the same animation time
        // as in the lone scroll.
        EXPECT_EQ(paced.ticks.back().time, alone.back().time) << "as long as a lone scroll";
    }
    EXPECT_TRUE(isAtNewest(stream)) << "the last frame lands on the newest entry";
}
