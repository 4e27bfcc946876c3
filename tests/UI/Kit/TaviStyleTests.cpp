/*
 * Checks the style's scroll bar through its geometry and its pixels. The bar is shown on a black
 * backdrop, the style is asked which part lies at given points, and the grabbed image is then
 * sampled in the handle, in the track and beside them.
 */
#include "UI/Kit/TaviStyle.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

// The kit's bar: thin, dark, a lighter handle, and no arrow buttons at its ends, where a click pages instead.
TEST(TaviStyleTest, TheScrollBarIsThinDarkAndHasNoArrows)
{
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette black = backdrop.palette();
    black.setColor(QPalette::Window, Qt::black);
    backdrop.setPalette(black);
    auto* bar = new QScrollBar(Qt::Vertical, &backdrop);
    bar->setRange(0, 1000);
    bar->setPageStep(100);
    EXPECT_EQ(bar->sizeHint().width(), TaviStyle::scrollBarExtent);
    bar->setGeometry(0, 0, TaviStyle::scrollBarExtent, 200);
    backdrop.resize(TaviStyle::scrollBarExtent, 200);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    // The style works from this option, so it must repeat the bar's range and page step.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 1000;
    option.pageStep = 100;
    option.sliderPosition = 0;
    const auto hit = [&](int y) {
        return bar->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, y), bar);
    };
    // With the slider at 0, the first pixel is already the handle and the last belongs to the
    // paging area, which leaves no place for arrows.
    EXPECT_EQ(hit(0), QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(hit(199), QStyle::SC_ScrollBarAddPage);
    const QRect handle
        = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    EXPECT_EQ(handle.top(), 0);
    // In proportion the handle would be 200 * 100 / 1100, about 18 pixels, so the minimum length
    // decides.
    EXPECT_EQ(handle.height(), TaviStyle::scrollHandleMinLength);

    const QImage image = backdrop.grab().toImage();
    const QRgb inHandle = image.pixel(5, handle.center().y());
    const QRgb inTrack = image.pixel(5, 150);
    EXPECT_GT(qGray(inHandle), qGray(inTrack) + 20);
    EXPECT_LT(qGray(inHandle), 128) << "a dark bar";
    EXPECT_LT(qGray(inTrack), 40);
    EXPECT_EQ(image.pixel(0, 150), qRgb(0, 0, 0)) << "the bar is thinner than its place";
}
