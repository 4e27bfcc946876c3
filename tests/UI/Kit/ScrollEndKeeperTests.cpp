#include "UI/Kit/ScrollEndKeeper.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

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
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.resize(300, 200);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* panel = new QWidget;
        panel->setFixedHeight(qMax(c.panelBefore, 1));
        panel->setVisible(c.panelBefore > 0);
        column->addWidget(panel);
        std::vector<QWidget*> blocks;
        for (int i = 0; i < 8; ++i) {
            blocks.push_back(new QWidget);
            blocks.back()->setFixedHeight(60);
            column->addWidget(blocks.back());
        }
        scroll.setWidget(content);
        new ScrollEndKeeper(scroll);
        scroll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
        QScrollBar* bar = scroll.verticalScrollBar();
        ASSERT_GT(bar->maximum(), 200);
        const int start = c.from == From::top ? 0
            : c.from == From::middle          ? bar->maximum() / 2
                                              : bar->maximum();
        bar->setValue(start);
        const int lastShownAt = blocks.back()->mapTo(scroll.viewport(), QPoint()).y();

        panel->setFixedHeight(qMax(c.panelAfter, 1));
        panel->setVisible(c.panelAfter > 0);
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
