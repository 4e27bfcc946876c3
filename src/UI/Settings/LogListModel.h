#pragma once

// A list model over the coordinator's log: one row per entry, oldest first, "<time> [<LEVEL>] <message>",
// with its colour by level. Main thread only. It reads the log in place and follows each append in constant
// time, dropping its first rows when the log drops its oldest entries (one or several for one append).

#include "Model/RurireLogger.h"

#include <QAbstractListModel>
#include <QColor>

class LogListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { LevelRole = Qt::UserRole + 1 };

    explicit LogListModel(const RurireLogger& logger, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const LogEntry& entry(int row) const;
    // The row's text with every line break made a line separator, so that one entry stays one row.
    QString lineText(int row) const;

    static QColor colorFor(LogEntry::Level level);

private:
    void followAppend();

    const RurireLogger& m_logger;
    int m_rows = 0;
    // Entries the log has dropped that this model still lists as its first rows.
    int m_droppedAhead = 0;
};
