#include "UI/Kit/VisibleRefresh.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

// A view refreshes on every change while visible; while its page is hidden it skips them all and refreshes
// once when it is shown again, and a showing with nothing missed refreshes nothing.
TEST(VisibleRefresh, AHiddenViewCatchesUpOnceWhenShown)
{
    QWidget page;
    auto* view = new QWidget(&page);
    int refreshes = 0;
    auto* follower = new VisibleRefresh(*view, [&] { ++refreshes; });
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    const struct
    {
        const char* step;
        std::function<void()> act;
        int refreshes;
    } steps[] = {
        {"a change while shown", [&] { follower->changed(); }, 1},
        {"hidden", [&] { page.hide(); }, 1},
        {"three changes while hidden",
            [&] {
                for (int i = 0; i < 3; ++i)
                    follower->changed();
            },
            1},
        {"shown again", [&] { page.show(); }, 2},
        {"hidden and shown with no change",
            [&] {
                page.hide();
                page.show();
            },
            2},
        {"the view itself hidden, a change, shown",
            [&] {
                view->hide();
                follower->changed();
                view->show();
            },
            3},
        {"a change while shown again", [&] { follower->changed(); }, 4},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(refreshes, s.refreshes) << s.step;
    }
}

// A view on a scrolling page counts as on screen only while part of it lies in the part in view: scrolled
// away it skips changes, and scrolling it back, even by a few points, refreshes it once.
TEST(VisibleRefresh, AViewScrolledOutOfItsPageCatchesUpWhenScrolledBack)
{
    QScrollArea page;
    page.resize(300, 200);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* view = new QWidget;
    view->setFixedHeight(100);
    column->addWidget(view);
    column->addSpacing(1000);
    page.setWidget(content);
    page.setWidgetResizable(true);
    int refreshes = 0;
    auto* follower = new VisibleRefresh(*view, [&] { ++refreshes; });
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = page.verticalScrollBar();

    const struct
    {
        const char* step;
        std::function<void()> act;
        int refreshes;
    } steps[] = {
        {"a change in view", [&] { follower->changed(); }, 1},
        {"scrolled out of view", [&] { bar->setValue(600); }, 1},
        {"two changes out of view",
            [&] {
                follower->changed();
                follower->changed();
            },
            1},
        {"scrolled further away", [&] { bar->setValue(700); }, 1},
        {"scrolled back until its lower edge shows", [&] { bar->setValue(view->geometry().bottom() - 5); },
            2},
        {"a change in view again", [&] { follower->changed(); }, 3},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(refreshes, s.refreshes) << s.step;
    }
}
