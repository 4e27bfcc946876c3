#pragma once

// The live debug log: a list view over the log model that paints one row per entry,
// "<time> [<LEVEL>] <message>", coloured by level and wrapped to the width at word boundaries, kept
// scrolled to the newest entry; whole entries can be selected and copied, with the mouse or the keyboard.
// Main thread only. Rows are measured on a monospaced face without laying out text, so opening the view and
// following an append stay cheap at the log's 50,000 entries, and the frame grows with its entries up to its
// highest. The frame is opaque, so a scroll inside it repaints only the rows it uncovers, and while no part
// of the list is on screen it only follows the log, scrolling to the newest entry once it comes into view.

#include "Model/RurireLogger.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Settings/LogRowLayout.h"
#include "UI/Settings/LogScrollPacer.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QColor>
#include <QPointF>
#include <QStaticText>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class LogListModel;
class LogScrollBar;

// The scrolling list inside the log's frame.
class LogListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit LogListView(LogListModel& model, QWidget* parent = nullptr);

    const LogRowLayout& rows() const { return m_layout; }
    // The opaque colour under the rows and the scroll bar.
    void setGround(const QColor& ground);

    // Posts one animated step to the newest entry; several calls in one turn of the event loop post one, and
    // a scroll that runs already takes the new entries with it. Off screen, the step waits until the list is
    // painted again.
    void scrollToLatest() { m_pacer->scrollToLatest(); }
    bool isAtNewest() const;

    // The selected rows' texts, one per line; empty without a selection.
    QString selectedText() const;
    void selectRows(int first, int last);
    void copySelection() const;
    // The arrows, Page Up and Down, Home and End move the selection (Shift extends it) and the list shows
    // it; the copy and select-all shortcuts copy and select. False for any other key.
    bool handleKey(const QKeyEvent& event);

Q_SIGNALS:
    void contentHeightChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutAllRows();
    void appendRows(int first, int last);
    void dropFirstRows(int count);
    void updateScrollRange();
    int rowShownAtBottom() const;
    void showRow(int row);
    int lastRow() const { return m_layout.rowCount() - 1; }

    // A row's pieces, each laid out once for the width.
    struct RowText
    {
        std::vector<std::pair<QPointF, QStaticText>> lines;
    };
    const RowText& rowText(int row) const;
    QStaticText laidOut(const QString& text) const;

    LogListModel& m_model;
    QFont m_font;
    LogRowLayout m_layout;
    LogScrollBar* m_bar;
    LogScrollPacer* m_pacer;
    QColor m_ground = Qt::black;
    int m_shownContentHeight = 0;
    int m_anchorRow = -1;
    int m_currentRow = -1;
    mutable QCache<QUuid, RowText> m_rowTexts{256}; // the rows drawn lately
    // Pieces laid out lately, by their text: the log repeats its lines, each laid out once.
    mutable QCache<QString, QStaticText> m_laidOut{512};
    // The last row's prefix, laid out, by the second and level that make it.
    mutable std::optional<std::pair<std::pair<qint64, LogEntry::Level>, QStaticText>> m_prefix;
};

// The framed log list of the advanced details card. It is the log's one stop for the keyboard (Tab or a
// click gives it the focus; the kit's ring then marks the frame) and hands the keys to the list.
class LogStream : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumListHeight = 220;
    static constexpr int maximumListHeight = 340;

    // The frame's translucent fill is drawn opaque, as it shows over `under`: the opaque colour it lies on.
    explicit LogStream(const RurireLogger& logger, const QColor& under = TaviTheme::cardOverPage(),
        QWidget* parent = nullptr);

    LogListModel& model() const { return *m_model; }
    LogListView* listView() const { return m_list; }

    // Tall enough for every entry, between the lowest and the highest height.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LogListModel* m_model;
    LogListView* m_list;
    int m_hintedHeight = 0;
    QColor m_ground;
};
