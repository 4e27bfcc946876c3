#pragma once

// The live debug log: a list view over the log model that paints one row per entry,
// "<time> [<LEVEL>] <message>", coloured by level and wrapped to the width at word boundaries, kept
// scrolled to the newest entry; whole entries can be selected and copied. Main thread only. Rows are
// measured on a monospaced face without laying out text, so opening the view and following an append stay
// cheap at the log's 50,000 entries, and the frame grows with its entries up to its highest.

#include "Model/RurireLogger.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QStaticText>
#include <QWidget>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

class LogListModel;
class QPropertyAnimation;

// The scrolling list inside the log's frame.
class LogListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int entrySpacing = 6;

    explicit LogListView(LogListModel& model, QWidget* parent = nullptr);

    // Posts one animated step to the newest entry; several calls in one turn of the event loop post one.
    void scrollToLatest();
    bool isAtNewest() const;

    // The selected rows' texts, one per line; empty without a selection.
    QString selectedText() const;
    void selectRows(int first, int last);
    void copySelection() const;

    int rowTop(int row) const { return int(m_tops[std::size_t(row)] - m_base); }
    int rowHeight(int row) const;
    int rowAt(int y) const; // content coordinates; -1 past the last row
    int lineCount(int row) const;
    // The height of every row with the gaps between them.
    int contentHeight() const;

    // Splits one row's text into the lines drawn at `width` in a face whose ASCII advance is `advance`.
    static void wrap(QStringView text, qreal startX, qreal width, qreal advance, const QFontMetricsF& metrics,
        const std::function<void(qsizetype start, qsizetype length)>& line);

Q_SIGNALS:
    void contentHeightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutAllRows();
    void appendRows(int first, int last);
    void dropFirstRows(int count);
    void updateScrollRange();
    void runScrollStep();
    int measure(int row) const;
    qreal prefixWidth(const LogEntry& entry) const;
    qreal wrapWidth() const;

    // A row's lines, laid out once for the width: the prefix, then the message's pieces.
    struct RowText
    {
        std::vector<std::pair<QPointF, QStaticText>> lines;
    };
    const RowText& rowText(int row) const;
    const QImage& backdrop();
    QRegion misplacedBackdrop(int dy);

    LogListModel& m_model;
    QFont m_font;
    qreal m_advance = 1;
    int m_lineHeight = 1;
    int m_wrapWidth = 0;
    std::deque<qint64> m_tops; // each row's top, plus the end of the content
    qint64 m_base = 0;
    int m_shownContentHeight = 0;
    int m_anchorRow = -1;
    int m_currentRow = -1;
    QPointer<QPropertyAnimation> m_scroll;
    bool m_scrollPosted = false;
    mutable QCache<qint64, RowText> m_rowTexts{256}; // by the row's top, for the rows drawn lately

    // What the backdrop was drawn for: the widget it starts from, that widget's size, and the viewport's
    // place on it.
    struct BackdropKey
    {
        const QWidget* bottom = nullptr;
        QSize bottomSize;
        QRect place;
        qreal ratio = 0;
        bool operator==(const BackdropKey&) const = default;
    };
    BackdropKey m_backdropKey;
    QImage m_backdrop;
};

// The framed log list of the advanced details card.
class LogStream : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumListHeight = 220;
    static constexpr int maximumListHeight = 340;

    explicit LogStream(const RurireLogger& logger, QWidget* parent = nullptr);

    LogListModel& model() const { return *m_model; }
    LogListView* listView() const { return m_list; }

    // Tall enough for every entry, between the lowest and the highest height.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    LogListModel* m_model;
    LogListView* m_list;
    int m_hintedHeight = 0;
};
