#pragma once

// A grid that fits as many columns of at least a minimum width as the width allows (or a fixed number),
// rows as tall as their tallest item, items at the top of their cells. Main thread only.

#include <QLayout>
#include <QList>

class AdaptiveGridLayout : public QLayout
{
public:
    // fixedColumns 0: as many as fit.
    AdaptiveGridLayout(int minimumColumnWidth, int spacing, int fixedColumns = 0, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // The space between rows, the same as between columns unless set.
    void setRowSpacing(int spacing);

    // The number of columns at a given width.
    int columnsForWidth(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_minimumColumnWidth;
    int m_spacing;
    int m_rowSpacing;
    int m_fixedColumns;
};
