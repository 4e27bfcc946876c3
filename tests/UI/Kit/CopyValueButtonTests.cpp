/*
 * Clicks a copy button and follows its clipboard text, symbol and tooltip into the copied look and
 * back. The steps share one button and one clock, so their order and waits matter.
 */
#include "UI/Kit/CopyValueButton.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <memory>

TEST(CopyValueButtonTest, CopiesAndShowsTheCopiedLookForItsOwnSpan)
{
    // A different text first, so that the check after the click cannot pass on something left in
    // the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    auto button = std::make_unique<CopyValueButton>(
        QStringLiteral("http://192.0.2.10:5055"), QStringLiteral("rurire URL"));
    EXPECT_EQ(button->size(), QSize(26, 26));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Copy rurire URL."));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Copy rurire URL"));
    EXPECT_EQ(button->symbol(), QStringLiteral("doc.on.doc"));
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));

    // Started before the click, so the time measured is never shorter than the look itself.
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button.get(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://192.0.2.10:5055"));
    EXPECT_TRUE(button->isCopied());
    EXPECT_EQ(button->symbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Copied rurire URL."));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Copy rurire URL"));

    // A second click a second later does not extend the first click's look.
    QTest::qWait(1000);
    QTest::mouseClick(button.get(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isCopied(); }, 3000));
    // Had the second click, a second in, restarted the look, it would need to last under 1.1 s to
    // pass here.
    EXPECT_LT(clock.elapsed(), 2100);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Copy rurire URL."));
    EXPECT_EQ(button->symbol(), QStringLiteral("doc.on.doc"));

    // A reset due after the button is gone is harmless.
    QTest::mouseClick(button.get(), Qt::LeftButton);
    // Destroyed while the copied look is still on; the wait then runs the event loop past the time
    // its reset was due.
    button.reset();
    QTest::qWait(1400);
}
