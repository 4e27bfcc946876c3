/*
 * Checks rounded boxes by their pixels and a panel's repaints by its events. The first test draws
 * boxes that differ in fill, outline, offset or pixel ratio, then samples the inside, the left
 * edge and the pixel beyond it. The second lets a shown panel settle, then counts paint events
 * while its look is set to the same values and then to a new fill.
 */
#include "KitPixels.h"
#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

TEST(RoundedFramesTest, EachLookAndPlaceIsDrawnAsItsOwnFrame)
{
    const QColor red = TaviTheme::red();
    const QColor green = TaviTheme::green();
    // The same box again and again in different looks and at different places within a pixel: each
    // shows its own fill, outline and edge, never a frame drawn for another.
    struct Case
    {
        const char* what;
        QRectF box;
        QBrush fill;
        QColor outline;
        qreal ratio;
    };
    // Cases two to four each change one thing from the case before, and the two gradients differ
    // only in the order of their stops, so a frame reused for the wrong look shows up.
    const Case cases[] = {
        {"red", QRectF(10, 10, 80, 40), red, Qt::white, 1},
        {"green, same size", QRectF(10, 10, 80, 40), green, Qt::white, 1},
        {"green, red outline", QRectF(10, 10, 80, 40), green, red, 1},
        {"half a pixel along", QRectF(10.5, 10, 80, 40), green, red, 1},
        {"top to bottom, white to black", QRectF(10, 10, 80, 40),
            rurire::unitGradient({0, 0}, {0, 1}, {Qt::white, Qt::black}), Qt::white, 1},
        {"top to bottom, black to white", QRectF(10, 10, 80, 40),
            rurire::unitGradient({0, 0}, {0, 1}, {Qt::black, Qt::white}), Qt::white, 1},
        {"twice the pixels", QRectF(10, 10, 80, 40), red, green, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second pass repeats the look on a fresh image, so a frame kept from the first must
        // pass too.
        for (int time = 0; time < 2; ++time) {
            QImage image(QSize(100, 60) * c.ratio, QImage::Format_RGB32);
            image.setDevicePixelRatio(c.ratio);
            image.fill(Qt::black);
            {
                QPainter painter(&image);
                rurire::paintRoundedBox(painter, c.box, 8, c.fill, c.outline, 1);
            }
            // The painter works in logical units but pixel() in device pixels: at ratio 2, (50,
            // 30) reads pixel (100, 60).
            auto at = [&](qreal x, qreal y) { return image.pixel(int(x * c.ratio), int(y * c.ratio)); };
            const QPointF centre = c.box.center();
            // A gradient is sampled near its top, about 3.5 / 40 of the way down, where white has
            // already lost some 22 of 255; hence the looser 30.
            if (c.fill.style() == Qt::SolidPattern)
                EXPECT_TRUE(near(at(centre.x(), centre.y()), c.fill.color()));
            else
                EXPECT_TRUE(
                    near(at(centre.x(), c.box.top() + 3), c.fill.gradient()->stops().first().second, 30));
            // The outline lies on the box's own edge, to the part of a pixel.
            const qreal left = c.box.left();
            // At 10 the outline fills pixel 10; at 10.5 it covers only half of it, so the pixel
            // must be lit yet differ from the full outline colour.
            if (left == std::floor(left)) {
                EXPECT_TRUE(near(at(left, centre.y()), c.outline, 3));
            } else {
                const QRgb split = at(std::floor(left), centre.y());
                EXPECT_GT(qRed(split) + qGreen(split) + qBlue(split), 60);
                EXPECT_FALSE(near(split, c.outline, 20));
            }
            const qreal edge = std::floor(left);
            EXPECT_TRUE(near(at(edge - 1, centre.y()), Qt::black, 2));
        }
    }
}

TEST(RoundedFramesTest, SettingTheLookAPanelHasRepaintsNothing)
{
    RoundedPanel panel;
    panel.setFill(TaviTheme::card());
    panel.setOutline(TaviTheme::stroke());
    panel.setRadius(18);
    panel.resize(200, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Lets pending first paints pass before the counting starts.
    QCoreApplication::processEvents();
    int paints = 0;
    struct Counter final : QObject
    {
        int& paints;
        explicit Counter(int& p)
            : paints(p)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            // False passes the event on, so the panel still paints.
            return false;
        }
    } counter(paints);
    panel.installEventFilter(&counter);
    panel.setFill(TaviTheme::card());
    panel.setOutline(TaviTheme::stroke());
    panel.setRadius(18);
    // Qt delivers update() requests later through the event loop, so a zero means nothing until
    // the loop has run.
    QTest::qWait(50);
    EXPECT_EQ(paints, 0);
    // A real change must paint, which also shows that the counter sees paint events.
    panel.setFill(TaviTheme::softFill());
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints == 1; }, 1000));
}
