/*
 * Renders an info tile over black and compares the brightest pixel around its icon with white at
 * 0.72 over the icon's tint and the tile's fill. Taking the brightest makes the check independent
 * of the symbol's shape.
 */
#include "KitPixels.h"
#include "UI/Kit/InfoTile.h"
#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

TEST(InfoTileTest, NeutralIconIsWhiteAtPoint72)
{
    const QColor neutral = TaviTheme::white(0.72);
    const QColor expected = overBlack({TaviTheme::softFill(), TaviTheme::withAlpha(neutral, 0.14), neutral});
    const QImage image = render(QSize(200, InfoTilePainter::height()), [](QPainter& p, const QRectF& r) {
        InfoTilePainter::paint(p, r, QStringLiteral("Songs"), QStringLiteral("0"),
            QStringLiteral("bolt.fill"), StatusPillTone::neutral);
    });
    int brightest = 0;
    for (int y = 10; y < 38; ++y)
        for (int x = 10; x < 38; ++x)
            brightest = qMax(brightest, qRed(image.pixel(x, y)));
    EXPECT_NEAR(brightest, expected.red(), 2);
}
