/*
 * Places items row by row in columns of equal width, working out the number of columns again from
 * each width it is given. One routine, arrange(), both measures and places, so the height reported
 * for a width and the final positions follow the same row rules. The layout owns its items until
 * takeAt() hands one out.
 */
#include "UI/Kit/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int spacing, int fixedColumns, QWidget* parent)
    : QLayout(parent)
    , m_minimumColumnWidth(minimumColumnWidth)
    , m_spacing(spacing)
    , m_rowSpacing(spacing)
    , m_fixedColumns(fixedColumns)
{
    setContentsMargins(0, 0, 0, 0);
}

// takeAt(0) returns null once the list is empty, which ends the loop. Deleting a layout item does
// not delete the widget it stands for.
AdaptiveGridLayout::~AdaptiveGridLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::setRowSpacing(int spacing)
{
    m_rowSpacing = spacing;
    // Row spacing changes the total height, so sizes worked out before must be dropped.
    invalidate();
}

int AdaptiveGridLayout::columnsForWidth(int width) const
{
    if (m_fixedColumns > 0)
        return m_fixedColumns;
    // n columns need n widths but only n - 1 gaps; adding one gap to the width makes this a plain
    // division. With a minimum of 200 and a spacing of 10, a width of 620 gives 630 / 210 = 3
    // columns and 619 gives 2. A width too small for one column still gets one.
    return qMax(1, (width + m_spacing) / (m_minimumColumnWidth + m_spacing));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const
{
    // Null past the end is what Qt relies on when it walks a layout's items.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return arrange(QRect(0, 0, width, 0), false) + m.top() + m.bottom();
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const int columns = m_fixedColumns > 0 ? m_fixedColumns : 1;
    const int width = columns * m_minimumColumnWidth + (columns - 1) * m_spacing;
    return QSize(width, heightForWidth(width));
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const int columns = m_fixedColumns > 0 ? m_fixedColumns : 1;
    const int width = columns * m_minimumColumnWidth + (columns - 1) * m_spacing;
    const QMargins m = contentsMargins();
    // The height of the fewest rows, with every item side by side: the height at the narrowest width would
    // hold a wide parent (a scroll area's content) at the height of one item per row.
    int height = heightForWidth(width);
    if (m_fixedColumns == 0) {
        const int items = int(std::count_if(
            m_items.begin(), m_items.end(), [](const QLayoutItem* item) { return !item->isEmpty(); }));
        // The width at which all items just fit in one row: four items of 200 with a spacing of 10
        // give 4 * 210 - 10 = 830. With no items, one is assumed, so the width does not become
        // negative.
        height = heightForWidth(qMax(1, items) * (m_minimumColumnWidth + m_spacing) - m_spacing);
    }
    return QSize(width + m.left() + m.right(), height);
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(contentsRect(), true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const
{
    // Empty items, such as hidden widgets, get no cell, so the ones after them move up.
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            shown << item;
    }
    // Without this return, the subtraction at the end would give a negative height.
    if (shown.isEmpty())
        return 0;
    const int columns = columnsForWidth(rect.width());
    // Kept fractional so that rounding does not add up along a row: for a width of 101, three
    // columns and a spacing of 5, a column is 30.33 wide and the items start at 0, 35 and 70.
    const qreal columnWidth = qMax<qreal>(0, (rect.width() - (columns - 1) * m_spacing) / qreal(columns));
    int y = rect.top();
    for (qsizetype start = 0; start < shown.size(); start += columns) {
        int rowHeight = 0;
        const qsizetype end = qMin(start + columns, shown.size());
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem* item = shown[i];
            const int w = int(columnWidth);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            rowHeight = qMax(rowHeight, qMax(h, item->minimumSize().height()));
        }
        if (apply) {
            for (qsizetype i = start; i < end; ++i) {
                QLayoutItem* item = shown[i];
                const int x = rect.left() + int((i - start) * (columnWidth + m_spacing));
                const int w = int(columnWidth);
                const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
                // The item keeps its own height, not the row's, which leaves it at the top of its
                // cell.
                item->setGeometry(QRect(x, y, w, qMax(h, item->minimumSize().height())));
            }
        }
        y += rowHeight + m_rowSpacing;
    }
    // Each row added a gap below itself; the last one is taken off again.
    return y - m_rowSpacing - rect.top();
}
