/*
 * Paints mode icons into 50 × 50 images and counts the bright pixels in chosen areas, to tell an
 * empty tile from one with a symbol or a picture.
 */
#include "KitPixels.h"
#include "UI/Kit/ModeIcon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

TEST(ModeIconTest, AssetSymbolOrEmptyTile)
{
    // Counts pixels whose red channel is above 200. QRect's bottom() and right() are inclusive, so
    // QRect(2, 2, 46, 46) covers 2 to 47 and skips a 2-pixel rim.
    auto litPixels = [](const QImage& image, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += qRed(image.pixel(x, y)) > 200 ? 1 : 0;
        return count;
    };
    const auto draw = [](const QString& symbol, const QString& asset) {
        return render(QSize(50, 50),
            [&](QPainter& p, const QRectF& r) { ModeIconPainter::paint(p, r, symbol, asset); });
    };
    const QImage empty = draw({}, {});
    EXPECT_EQ(litPixels(empty, QRect(2, 2, 46, 46)), 0);
    const QImage symbol = draw(QStringLiteral("music.note"), {});
    // 0.44 × 50 = 22, centred from (50 − 22) / 2 = 14.
    EXPECT_GT(litPixels(symbol, QRect(14, 14, 22, 22)), 10);
    // The symbol is 0.44 of the tile: nothing bright near the edges.
    EXPECT_EQ(litPixels(symbol, QRect(2, 2, 46, 8)), 0);
    const QImage asset = draw({}, QStringLiteral("ProToolsLogo"));
    // The picture sits inside an inset of 0.22 × 50 = 11.
    EXPECT_GT(litPixels(asset, QRect(11, 11, 28, 28)), 10);
    EXPECT_EQ(litPixels(asset, QRect(2, 2, 46, 8)), 0);
}
