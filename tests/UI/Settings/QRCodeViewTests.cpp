/*
 * Checks the QR picture of a pairing payload, first from the static image maker and then from the
 * widget that draws it. Pictures are judged by their pixels: sampled modules give the correction
 * level, gray levels show whether edges are sharp, and the external zbarimg program reads the text
 * back. Two of the widget tests pass in a renderer that counts its calls, which tells when a
 * picture is made anew.
 */
#include "UI/Settings/QRCodeView.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString pairingPayload
    = QStringLiteral("{\"bridgeURL\":\"http://192.0.2.10:5055\",\"code\":\"042917\",\"pairingDeviceId\":"
                     "\"6F1C2A1E-1B8B-4E53-9A52-0C4D8E0E5A77\",\"expiresAt\":\"2025-01-05T15:09:05Z\"}");

// What zbar reads from the picture, or the error it gives.
QString decodeWithZbar(const QImage& image)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("code.png"));
    if (!image.save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // Also false when zbarimg could not be started. The error comes back as text, so the caller's
    // comparison fails with the cause in its message.
    if (!zbar.waitForFinished(20000) || zbar.exitCode() != 0)
        return QStringLiteral("<zbarimg failed: ") + QString::fromUtf8(zbar.readAllStandardError()) + u'>';
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

bool isDark(const QImage& image, int moduleX, int moduleY)
{
    // Samples the middle of a module, clear of its edges. With 12 pixels to a module the offset is
    // 6, so module 0 is read 6 pixels past the quiet zone.
    const int centre = QRCodeView::pixelsPerModule / 2;
    const int x = (moduleX + QRCodeView::quietZoneModules) * QRCodeView::pixelsPerModule + centre;
    const int y = (moduleY + QRCodeView::quietZoneModules) * QRCodeView::pixelsPerModule + centre;
    return qGray(image.pixel(x, y)) < 128;
}

// The correction level from the first copy of the format bits: 0 is M, 1 L, 2 H, 3 Q.
int correctionLevelBits(const QImage& image)
{
    int bits = 0;
    auto set = [&](int bit, int x, int y) {
        if (isDark(image, x, y))
            bits |= 1 << bit;
    };
    // Bits 0 to 7 run down column 8 and the rest go left along row 8. Row 6 and column 6 are
    // skipped, as they hold the timing pattern.
    for (int i = 0; i < 6; ++i)
        set(i, 8, i);
    set(6, 8, 7);
    set(7, 8, 8);
    set(8, 7, 8);
    for (int i = 9; i < 15; ++i)
        set(i, 14 - i, 8);
    // Undoes the fixed format mask and keeps the top two of 15 bits. Level M is stored as binary
    // 10, and 10 xor the mask's own 10 gives 0.
    return (bits ^ 0x5412) >> 13;
}

QSet<int> grayLevels(const QImage& image, const QRect& area)
{
    QSet<int> levels;
    // QRect's bottom and right are the last pixels inside it, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            levels.insert(qGray(image.pixel(x, y)));
    return levels;
}

} // namespace

TEST(QRCodeImage, EncodesThePayloadAtLevelMWithTwelvePixelsPerModule)
{
    const QImage image = QRCodeView::makeQRCodeImage(pairingPayload);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_EQ(image.width() % QRCodeView::pixelsPerModule, 0);
    const int modules = image.width() / QRCodeView::pixelsPerModule - 2 * QRCodeView::quietZoneModules;
    // A symbol has 17 + 4 x version modules a side: 21, 25, 29 and so on.
    EXPECT_EQ((modules - 17) % 4, 0) << modules;
    EXPECT_EQ(correctionLevelBits(image), 0);
    EXPECT_EQ(grayLevels(image, image.rect()), (QSet<int>{0, 255}));
    EXPECT_EQ(decodeWithZbar(image), pairingPayload);
}

TEST(QRCodeImage, GivesNoImageForTextWithoutALosslessEncoding)
{
    struct Case
    {
        const char* name;
        QString text;
    };
    const QString loneSurrogate = QStringLiteral("code ") + QChar(0xD800);
    for (const Case& c : {Case{"empty", QString()}, Case{"lone surrogate", loneSurrogate},
             Case{"longer than a symbol holds", QString(3000, u'7')}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(QRCodeView::makeQRCodeImage(c.text).isNull());
    }
}

TEST(QRCodeViewRendering, RendersOncePerDistinctTextWhileShown)
{
    int renders = 0;
    QRCodeView view(nullptr, [&](const QString& text) {
        ++renders;
        return QRCodeView::makeQRCodeImage(text);
    });
    view.setPayload(pairingPayload);
    EXPECT_EQ(renders, 0) << "nothing is rendered before the view is shown";
    view.show();
    EXPECT_EQ(renders, 1);
    for (int tick = 0; tick < 10; ++tick)
        view.setPayload(pairingPayload);
    EXPECT_EQ(renders, 1);
    view.setPayload(QStringLiteral("{\"code\":\"555123\"}"));
    EXPECT_EQ(renders, 2);
    view.setPayload(pairingPayload);
    // Going back to the first text renders again: only the latest picture is kept.
    EXPECT_EQ(renders, 3);
}

TEST(QRCodeViewRendering, EmptyPayloadShowsUnavailableWithoutRendering)
{
    int renders = 0;
    QRCodeView view(nullptr, [&](const QString& text) {
        ++renders;
        return QRCodeView::makeQRCodeImage(text);
    });
    view.show();
    view.setPayload(QString());
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(view.renderedImage().isNull());
}

TEST(QRCodeViewRendering, DrawnCodeIsSharpAndScannable)
{
    QRCodeView view;
    view.setPayload(pairingPayload);
    view.show();
    const QImage drawn = view.grab().toImage();
    // Holds at a device pixel ratio of 1, since grab() returns device pixels.
    ASSERT_EQ(drawn.size(), QSize(QRCodeView::side, QRCodeView::side));
    const QRect inner(QRCodeView::margin, QRCodeView::margin, QRCodeView::side - 2 * QRCodeView::margin,
        QRCodeView::side - 2 * QRCodeView::margin);
    EXPECT_EQ(grayLevels(drawn, inner), (QSet<int>{0, 255})) << "nearest-neighbour keeps modules sharp";
    EXPECT_EQ(decodeWithZbar(drawn), pairingPayload);
}
