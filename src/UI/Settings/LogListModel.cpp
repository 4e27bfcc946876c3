/*
 * Presents the log's entries as list rows without copying them: text and colour are worked out
 * from the entry on request. The model itself keeps a row count, which each append signal brings
 * back in step with the log, removals first and then the new row.
 */
#include "UI/Settings/LogListModel.h"

#include "UI/Kit/TaviTheme.h"

#include <QColor>

#include <algorithm>

LogListModel::LogListModel(const RurireLogger& logger, QObject* parent)
    : QAbstractListModel(parent)
    , m_logger(logger)
    , m_rows(int(logger.entries().size()))
{
    QObject::connect(&logger, &RurireLogger::appended, this, &LogListModel::followAppend);
}

int LogListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

const LogEntry& LogListModel::entry(int row) const
{
    // During a removal the log is already shorter than the row list: with 3 dropped, row 5 is
    // entry 2. Rows below m_droppedAhead have no entry left.
    return m_logger.entries()[std::size_t(row - m_droppedAhead)];
}

QString LogListModel::lineText(int row) const
{
    const LogEntry& shown = entry(row);
    QString text = RurireLogger::linePrefix(shown);
    const QString& message = shown.message;
    text.reserve(text.size() + message.size());
    for (qsizetype i = 0; i < message.size();) {
        const qsizetype lineBreak = RurireLogger::lineBreakAt(message, i);
        text += lineBreak ? QChar(QChar::LineSeparator) : message[i];
        // A two-character break becomes one separator; the minimum of 1 steps past an ordinary
        // character.
        i += std::max<qsizetype>(1, lineBreak);
    }
    return text;
}

QVariant LogListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.row() < m_droppedAhead)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return lineText(index.row());
    case Qt::ForegroundRole:
        return colorFor(entry(index.row()).level);
    case LevelRole:
        return int(entry(index.row()).level);
    default:
        return {};
    }
}

void LogListModel::followAppend()
{
    // The log has already appended and dropped the oldest entries past its bounds; the rows catch up in two
    // steps.
    const int entries = int(m_logger.entries().size());
    // Counts on one signal per append: 1000 rows and now 998 entries give 1000 + 1 - 998 = 3
    // dropped.
    const int dropped = m_rows + 1 - entries;
    if (dropped > 0) {
        m_droppedAhead = dropped;
        beginRemoveRows({}, 0, dropped - 1);
        m_rows -= dropped;
        // Cleared before endRemoveRows, as views may read the renumbered rows from there.
        m_droppedAhead = 0;
        endRemoveRows();
    }
    beginInsertRows({}, m_rows, m_rows);
    ++m_rows;
    endInsertRows();
}

QColor LogListModel::colorFor(LogEntry::Level level)
{
    switch (level) {
    case LogEntry::Level::warning:
        return TaviTheme::orange();
    case LogEntry::Level::error:
        return TaviTheme::red();
    case LogEntry::Level::info:
        break;
    }
    return TaviTheme::white(0.84);
}
