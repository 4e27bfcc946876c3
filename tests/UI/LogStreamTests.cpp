#include "UI/Kit/TaviTheme.h"
#include "UI/Panels/LogListModel.h"
#include "UI/Panels/LogStream.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

namespace {

QStringList rowTexts(const LogListModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row).data().toString();
    return texts;
}

bool isAtNewest(const LogStream& stream)
{
    const QScrollBar* bar = stream.listView()->verticalScrollBar();
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

} // namespace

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
    const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[(INFO|WARN|ERROR)\\] "));
    for (const QString& text : texts)
        EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("[INFO] <b>x</b>")));
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("[WARN] Pairing expired.")));
    EXPECT_TRUE(texts[2].endsWith(QStringLiteral("[ERROR] Boom")));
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
    for (int row = 1; row < 5; ++row)
        EXPECT_EQ(
            list.rowTop(row), list.rowTop(row - 1) + list.rowHeight(row - 1) + LogListView::entrySpacing);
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

TEST(LogStream, ScrollsToTheNewestEntryWhereverTheUserHadScrolled)
{
    RurireLogger logger;
    for (int i = 0; i < 200; ++i)
        logger.info(QStringLiteral("line ") + QString::number(i));
    LogStream stream(logger);
    stream.resize(600, 300);
    stream.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000)) << "scrolled on showing";

    stream.listView()->verticalScrollBar()->setValue(0);
    logger.error(QStringLiteral("Boom"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
    EXPECT_TRUE(rowTexts(stream.model()).constLast().endsWith(QStringLiteral("[ERROR] Boom")));

    stream.listView()->verticalScrollBar()->setValue(0);
    for (int i = 0; i < 1000; ++i)
        logger.info(QStringLiteral("burst ") + QString::number(i));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
}

TEST(LogStream, AtTheLogsCapDropsTheOldestRowInStep)
{
    RurireLogger logger;
    for (std::size_t i = 0; i < RurireLogger::maxEntries; ++i)
        logger.info(QString::number(i));
    LogStream stream(logger);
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
    EXPECT_EQ(stream.listView()->rowTop(0), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAtNewest(stream); }, 3000));
}

TEST(LogStream, SelectedRowsCopyAsTheirLines)
{
    RurireLogger logger;
    logger.info(QStringLiteral("first"));
    logger.error(QStringLiteral("second"));
    logger.info(QStringLiteral("third"));
    LogStream stream(logger);
    stream.listView()->selectRows(1, 0);
    stream.listView()->copySelection();
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[INFO] first")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[ERROR] second")));
}
