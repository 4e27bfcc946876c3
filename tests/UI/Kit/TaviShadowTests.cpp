// The soft shadow under a rounded box: a large box's shadow, which repeats the straight stretch of a small
// one along its sides, must look exactly as if it had been blurred whole.

#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cstdlib>

namespace {

constexpr int blur = 18;
constexpr int inset = 60; // the box's distance from the canvas's edges, more than the blur reaches

// The shadow alone of a box of `size`: the canvas paints it, and the box itself is left out.
QImage shadowOf(QSize size)
{
    QWidget canvas;
    canvas.resize(size + QSize(2 * inset, 2 * inset));
    auto* box = new RoundedPanel(&canvas);
    box->setRadius(18);
    box->addShadow(TaviTheme::black(0.28), blur, QPointF(0, 0));
    box->setGeometry(QRect(QPoint(inset, inset), size));
    canvas.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    canvas.render(&image, QPoint(), QRegion(canvas.rect()), QWidget::RenderFlags());
    return image;
}

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

TEST(TaviShadowTest, ALargeBoxsShadowMatchesASmallOnesAtTheCornersAndRunsEvenlyAlongTheSides)
{
    const QSize small(60, 60); // blurred whole
    const QSize large(700, 420);
    const QImage whole = shadowOf(small);
    const QImage repeated = shadowOf(large);
    // Each corner: the blur's reach outside the box and a stretch inside it that the small box's far sides
    // do not reach.
    const int reach = blur + 20;
    const int first = inset - blur;
    for (int dy = 0; dy < reach; ++dy) {
        for (int dx = 0; dx < reach; ++dx) {
            const int wx = small.width() + 2 * inset - 1 - (first + dx);
            const int wy = small.height() + 2 * inset - 1 - (first + dy);
            const int rx = large.width() + 2 * inset - 1 - (first + dx);
            const int ry = large.height() + 2 * inset - 1 - (first + dy);
            const struct
            {
                int expected, actual;
            } corners[] = {
                {alphaAt(whole, first + dx, first + dy), alphaAt(repeated, first + dx, first + dy)},
                {alphaAt(whole, wx, first + dy), alphaAt(repeated, rx, first + dy)},
                {alphaAt(whole, first + dx, wy), alphaAt(repeated, first + dx, ry)},
                {alphaAt(whole, wx, wy), alphaAt(repeated, rx, ry)},
            };
            for (const auto& corner : corners)
                ASSERT_LE(std::abs(corner.expected - corner.actual), 1) << "at " << dx << ", " << dy;
        }
    }
    // Along each side past the corners, every column (or row) of the shadow outside the box is the one at the
    // side's middle.
    const int pastCorner = 40;
    ASSERT_GT(alphaAt(repeated, inset + large.width() / 2, inset + large.height()), 0);
    for (int d = 1; d <= blur; ++d) {
        const int below = inset + large.height() - 1 + d;
        const int right = inset + large.width() - 1 + d;
        for (int x = inset + pastCorner; x < inset + large.width() - pastCorner; ++x)
            ASSERT_EQ(alphaAt(repeated, x, below), alphaAt(repeated, inset + large.width() / 2, below)) << x;
        for (int y = inset + pastCorner; y < inset + large.height() - pastCorner; ++y)
            ASSERT_EQ(alphaAt(repeated, right, y), alphaAt(repeated, right, inset + large.height() / 2)) << y;
    }
}
