// Rounded boxes drawn from their cached corners and edges must look as the same box drawn whole as an
// antialiased path, at any size, place within a pixel and pixel ratio.

#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct BoxLook
{
    QRectF box;
    qreal radius;
    QBrush fill;
    QColor outline;
    qreal outlineWidth;
};

// The canvas the box lies on: dark grey, so that a clear pixel and a black one differ.
QImage canvas(QSize size, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(30, 30, 30));
    return image;
}

// The box as one path: its fill, then its outline centred on an edge inset by half the outline's width.
void paintWhole(QPainter& painter, const BoxLook& look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(look.box, look.radius, look.radius);
    painter.fillPath(path, look.fill);
    const qreal inset = look.outlineWidth / 2;
    painter.setPen(QPen(look.outline, look.outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    const qreal r = qMax<qreal>(0, look.radius - inset);
    painter.drawRoundedRect(look.box.adjusted(inset, inset, -inset, -inset), r, r);
}

int largestDifference(const QImage& a, const QImage& b, QPoint* where)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > largest) {
                largest = d;
                *where = QPoint(x, y);
            }
        }
    }
    return largest;
}

} // namespace

TEST(RoundedBoxPiecesTest, ABoxOfAnySizeLooksAsIfDrawnWhole)
{
    const QColor red = TaviTheme::red();
    const struct
    {
        const char* what;
        BoxLook look;
        qreal ratio;
    } cases[] = {
        {"a card", {QRectF(20, 20, 640, 300), 18, TaviTheme::card(), TaviTheme::stroke(), 1}, 1},
        {"a warning card", {QRectF(20, 20, 640, 300), 18, TaviTheme::card(), red, 1.6}, 1},
        {"a quarter pixel along and half down", {QRectF(20.25, 20.5, 300.5, 120.75), 14, red, Qt::white, 1},
            1},
        {"a capsule", {QRectF(20, 20, 400, 30), 15, TaviTheme::white(0.16), TaviTheme::stroke(), 1}, 1},
        {"square corners", {QRectF(20, 20, 200, 90), 0, red, Qt::white, 2}, 1},
        {"no outline", {QRectF(20, 20, 200, 90), 10, TaviTheme::white(0.08), Qt::transparent, 0}, 1},
        {"smaller than its corners", {QRectF(20, 20, 30, 24), 12, red, Qt::white, 1}, 1},
        {"twice the pixels", {QRectF(20, 20, 300.5, 120), 18, TaviTheme::card(), TaviTheme::stroke(), 1}, 2},
        {"top to bottom",
            {QRectF(20, 20, 500, 200), 22, rurire::unitGradient({0, 0}, {0, 1}, {Qt::white, Qt::black}),
                TaviTheme::stroke(), 1},
            1},
        {"top-leading to bottom-trailing",
            {QRectF(20, 20, 500, 200), 22, rurire::unitGradient({0, 0}, {1, 1}, {Qt::white, Qt::black}),
                TaviTheme::stroke(), 1},
            1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QSize size(int(std::ceil(c.look.box.right())) + 20, int(std::ceil(c.look.box.bottom())) + 20);
        QImage whole = canvas(size, c.ratio);
        {
            QPainter painter(&whole);
            paintWhole(painter, c.look);
        }
        // Twice: the first draws the pieces, the second copies them from the cache.
        for (int time = 0; time < 2; ++time) {
            QImage pieces = canvas(size, c.ratio);
            {
                QPainter painter(&pieces);
                rurire::paintRoundedBox(
                    painter, c.look.box, c.look.radius, c.look.fill, c.look.outline, c.look.outlineWidth);
            }
            QPoint where;
            // A box is drawn onto a clear picture and that copied on, so an edge pixel is blended twice.
            EXPECT_LE(largestDifference(whole, pieces, &where), 2) << "at " << where.x() << ", " << where.y();
        }
    }
}
