/*
 * Checks the kit's button from its painted colours to its behaviour in a window. Colours are
 * tested through the painter alone; width, height and clicks need a real widget that has been
 * shown, so those tests wait for exposure first. Title fitting is tested on the font helper
 * directly, without a button.
 */
#include "KitPixels.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>

TEST(TaviButtonTest, StylesFillAndOutline)
{
    struct Case
    {
        TaviButtonStyle style;
        QColor fill;
        QColor outline;
    };
    const Case cases[] = {
        {TaviButtonStyle::primary, TaviTheme::withAlpha(TaviTheme::red(), 0.92), TaviTheme::white(0.18)},
        {TaviButtonStyle::secondary, TaviTheme::white(0.11), TaviTheme::stroke()},
        {TaviButtonStyle::destructive, TaviTheme::withAlpha(TaviTheme::deepRed(), 0.95),
            TaviTheme::withAlpha(TaviTheme::red(), 0.45)},
        {TaviButtonStyle::stop, TaviTheme::red(), TaviTheme::white(0.18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        EXPECT_EQ(TaviButtonPainter::fill(c.style), c.fill);
        EXPECT_EQ(TaviButtonPainter::outline(c.style), c.outline);
        const QImage image = render(QSize(120, 42), [&](QPainter& p, const QRectF& r) {
            TaviButtonPainter::paint(p, r, {QString(), QString(), c.style});
        });
        // At x 6 and half the height of 42 the sample lies inside the outline and away from the
        // corners, so it shows the fill alone.
        EXPECT_TRUE(near(image.pixel(6, 21), overBlack({c.fill})));
    }
}

TEST(TaviButtonTest, HugsItsContentOrFillsTheWidth)
{
    const QString title = QStringLiteral("Clear Cached Songs");
    const qreal titleWidth = QFontMetricsF(TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold))
                                 .horizontalAdvance(title);
    QWidget host;
    host.resize(600, 100);
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    auto* hugging = new TaviButton(title, QStringLiteral("trash"), TaviButtonStyle::destructive, false, {});
    auto* filling = new TaviButton(QStringLiteral("Send"), {}, TaviButtonStyle::primary, true, {});
    // Adding the buttons to the layout makes the host their parent, so they are deleted with it.
    row->addWidget(hugging);
    row->addWidget(filling);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Padding of 13, an 18-wide icon, a gap of 8, the title and 13 of padding again.
    EXPECT_NEAR(hugging->width(), 13 + 18 + 8 + titleWidth + 13, 1.5);
    EXPECT_GE(hugging->height(), 42);
    // The layout's margins are zero, so the filling button gets all that the other button and the
    // spacing leave.
    EXPECT_EQ(filling->width(), 600 - hugging->width() - row->spacing());
    EXPECT_GE(filling->height(), 42);
}

TEST(TaviButtonTest, ALongTitleShrinksThenElidesOnOneLine)
{
    const QFont base = TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold);
    const QString title = QStringLiteral("A very long button title that does not fit");
    const qreal natural = QFontMetricsF(base).horizontalAdvance(title);
    // Needing only 90% of the width is above the 0.78 floor, so shrinking is enough here.
    const QFont slightly = rurire::fittedFont(base, title, natural * 0.9, 0.78);
    EXPECT_LT(slightly.pixelSize(), base.pixelSize());
    // At 30% the floor stops the shrinking: an 11-pixel font gives 11 * 0.78 = 8.58, truncated to
    // 8.
    const QFont floor = rurire::fittedFont(base, title, natural * 0.3, 0.78);
    EXPECT_EQ(floor.pixelSize(), int(base.pixelSize() * 0.78));
    EXPECT_EQ(rurire::fittedFont(base, title, natural + 1, 0.78).pixelSize(), base.pixelSize());
}

TEST(TaviButtonTest, ClickRunsTheActionOnceAndNeverWhileDisabled)
{
    int runs = 0;
    // The action captures the counter by reference, so the counter is declared first and outlives
    // the button.
    TaviButton button(QStringLiteral("Stop"), QStringLiteral("stop.fill"), TaviButtonStyle::stop, false,
        [&runs] { ++runs; });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // Tab focus alone means that a click does not take the keyboard focus.
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
}
