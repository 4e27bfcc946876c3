#include "UI/Kit/AdaptiveGridLayout.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

TEST(AdaptiveGridLayoutTest, ColumnsFromTheWidth)
{
    AdaptiveGridLayout grid(430, 18);
    EXPECT_EQ(grid.columnsForWidth(878), 2);
    EXPECT_EQ(grid.columnsForWidth(877), 1);
    EXPECT_EQ(grid.columnsForWidth(100), 1);
    AdaptiveGridLayout fixed(170, 12, 4);
    EXPECT_EQ(fixed.columnsForWidth(300), 4);
}

// A grid wide enough for two columns in a scroll area's content takes the height of one row, not the height
// it would need one item per row: nothing blank below the page.
TEST(AdaptiveGridLayoutTest, AScrolledPageIsAsTallAsItsRowsAtItsWidth)
{
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.resize(1000, 300);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* host = new QWidget;
    auto* grid = new AdaptiveGridLayout(430, 18, 0, host);
    for (int i = 0; i < 2; ++i) {
        auto* cell = new QWidget;
        cell->setFixedHeight(400);
        grid->addWidget(cell);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    host->setSizePolicy(policy);
    column->addWidget(host);
    scroll.setWidget(content);
    scroll.show();
    QCoreApplication::processEvents();
    ASSERT_GE(scroll.viewport()->width(), 878);
    EXPECT_EQ(host->height(), 400);
    EXPECT_EQ(content->height(), 400);
    EXPECT_EQ(grid->minimumSize().height(), 400);
}
