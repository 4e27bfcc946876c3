/*
 * Follows each known symbol name to its file and then to a picture with something in it, and
 * checks the bundled assets and the wordmark's extent. An unknown name must come out empty at each
 * stage: no file, a null pixmap and an untouched canvas.
 */
#include "KitPixels.h"
#include "UI/Kit/TaviIcons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>

TEST(TaviIconsTest, EverySymbolNameResolvesToAPicture)
{
    const QStringList names = rurire::knownSymbolNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const QString file = rurire::symbolFile(name);
        // A name without a file ends the test here, as the steps after it build on the file.
        ASSERT_FALSE(file.isEmpty()) << qPrintable(name);
        EXPECT_TRUE(QFile::exists(file)) << qPrintable(name) << " " << qPrintable(file);
        const QPixmap pixmap = TaviIcons::symbol(name, 16, Qt::white, 1.0);
        ASSERT_FALSE(pixmap.isNull()) << qPrintable(name);
        const QImage image = pixmap.toImage();
        // A pixmap can be valid yet fully transparent, so the scan looks for one pixel with some
        // alpha and stops at the first.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << qPrintable(name) << " draws nothing";
    }
    for (const char* asset : {"TaviBackground", "TaviTitle", "ProToolsLogo"})
        EXPECT_TRUE(QFile::exists(rurire::assetFile(QLatin1String(asset)))) << asset;
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/LICENSE-bootstrap-icons.txt")));
}

// The wordmark's letters reach across the 184 points it is shown at: they are outlines, which no renderer
// spaces otherwise.
TEST(TaviIconsTest, TheWordmarkFillsItsWidth)
{
    const QString title = QStringLiteral("TaviTitle");
    // The height follows from the asset's aspect, so fitting it leaves no empty bands at the sides
    // to upset the measurement.
    const QSize size(184, qRound(184 / TaviIcons::assetAspect(title)));
    const QImage image = render(size,
        [&](QPainter& p, const QRectF& r) { TaviIcons::paintAsset(p, r, title, TaviIcons::Scaling::fit); });
    // The bounds start inverted, at 184 and -1, so a picture with no bright pixel fails both
    // checks.
    int left = size.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The threshold skips faint antialiased fringes.
            if (qGray(image.pixel(x, y)) > 64) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    EXPECT_LE(left, 4);
    EXPECT_GE(right, size.width() - 4);
}

TEST(TaviIconsTest, AnUnknownNameDrawsNothing)
{
    EXPECT_TRUE(rurire::symbolFile(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(TaviIcons::symbol(QStringLiteral("no.such.symbol"), 16, Qt::white, 1.0).isNull());
    const QImage image = render(QSize(20, 20), [](QPainter& p, const QRectF& r) {
        TaviIcons::paintSymbol(p, r, QStringLiteral("no.such.symbol"), 16, Qt::white);
    });
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0));
}
