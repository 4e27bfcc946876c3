#include "UI/Kit/ScrollEndKeeper.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace {

// A 300 x 200 scroll area with a keeper over a page: a panel (0 high: hidden), then blocks 60 high, all
// 10 apart.
struct Page
{
    Page(int panelHeight, int blockCount)
    {
        scroll.setWidgetResizable(true);
        scroll.resize(300, 200);
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        panel = new QWidget;
        setPanel(panelHeight);
        column->addWidget(panel);
        for (int i = 0; i < blockCount; ++i) {
            blocks.push_back(new QWidget);
            blocks.back()->setFixedHeight(60);
            column->addWidget(blocks.back());
        }
        scroll.setWidget(content);
        new ScrollEndKeeper(scroll);
        scroll.show();
    }

    void setPanel(int height)
    {
        panel->setFixedHeight(qMax(height, 1));
        panel->setVisible(height > 0);
    }

    QScrollArea scroll;
    QWidget* content;
    QWidget* panel;
    std::vector<QWidget*> blocks;
};

} // namespace

// A page whose bar is at its end stays at its end when a panel above what it shows appears, grows or
// shrinks; anywhere else, and for growth inside what it shows, the view stays where it is.
TEST(ScrollEndKeeperTest, APageAtItsEndStaysThereWhenAPanelAboveChanges)
{
    enum class From { top, middle, end };
    struct Case
    {
        const char* name;
        From from;
        int panelBefore; // 0: hidden
        int panelAfter;
        int lastBlockAfter; // the height of the last block, 60 before
        bool atEnd;
    };
    const Case cases[] = {
        {"a panel appears above the end", From::end, 0, 50, 60, true},
        {"a panel above the end grows", From::end, 40, 120, 60, true},
        {"a panel above the end shrinks", From::end, 120, 40, 60, true},
        {"a panel above the end goes", From::end, 40, 0, 60, true},
        {"the shown block grows at the end", From::end, 0, 0, 160, false},
        {"a panel appears above the top", From::top, 0, 50, 60, false},
        {"a panel appears above the middle", From::middle, 0, 50, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(c.panelBefore, 8);
        QScrollArea& scroll = page.scroll;
        const std::vector<QWidget*>& blocks = page.blocks;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
        QCursor::setPos(scroll.mapToGlobal(QPoint(400, 400))); // away from the view
        QScrollBar* bar = scroll.verticalScrollBar();
        ASSERT_GT(bar->maximum(), 200);
        const int start = c.from == From::top ? 0
            : c.from == From::middle          ? bar->maximum() / 2
                                              : bar->maximum();
        bar->setValue(start);
        const int lastShownAt = blocks.back()->mapTo(scroll.viewport(), QPoint()).y();

        page.setPanel(c.panelAfter);
        blocks.back()->setFixedHeight(c.lastBlockAfter);
        QTest::qWait(20);
        QCoreApplication::processEvents();

        if (c.atEnd) {
            EXPECT_EQ(bar->value(), bar->maximum());
            EXPECT_EQ(blocks.back()->mapTo(scroll.viewport(), QPoint()).y(), lastShownAt);
        } else {
            EXPECT_EQ(bar->value(), start);
        }
    }
}

// Away from the end, the block under the pointer stays where it was when a panel above it appears, grows,
// shrinks or goes, so a second click on one spot lands on the same block.
TEST(ScrollEndKeeperTest, TheBlockUnderThePointerStaysWhenAPanelAboveItChanges)
{
    struct Case
    {
        const char* name;
        bool fromTop;
        int panelBefore; // 0: hidden
        int panelAfter;
    };
    const Case cases[] = {
        {"a panel appears above the top", true, 0, 50},
        {"a panel above the middle appears", false, 0, 50},
        {"a panel above the middle grows", false, 40, 120},
        {"a panel above the middle shrinks", false, 120, 40},
        {"a panel above the middle goes", false, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(c.panelBefore, 12);
        QScrollArea& scroll = page.scroll;
        const QWidget* content = page.content;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
        QScrollBar* bar = scroll.verticalScrollBar();
        bar->setValue(c.fromTop ? 0 : bar->maximum() / 2);
        const QPoint spot(150, 150);
        QCursor::setPos(scroll.viewport()->mapToGlobal(spot));
        QCoreApplication::processEvents(); // the pointer comes onto the block
        const QWidget* under = content->childAt(content->mapFrom(scroll.viewport(), spot));
        ASSERT_TRUE(under && under != page.panel);

        page.setPanel(c.panelAfter);
        QTest::qWait(20);
        QCoreApplication::processEvents();

        EXPECT_EQ(content->childAt(content->mapFrom(scroll.viewport(), spot)), under);
    }
}
