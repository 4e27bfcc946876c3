#pragma once

// Pixel checks the kit's painter tests share: a painter call rendered over black, and colours compared as
// they look composited over black.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <initializer_list>

// Channel-wise closeness of an 8-bit sample to an expected colour composited over black.
inline ::testing::AssertionResult near(QRgb actual, const QColor& expectedOverBlack, int tolerance = 2)
{
    const int r = qRed(actual), g = qGreen(actual), b = qBlue(actual);
    const int er = expectedOverBlack.red(), eg = expectedOverBlack.green(), eb = expectedOverBlack.blue();
    if (qAbs(r - er) <= tolerance && qAbs(g - eg) <= tolerance && qAbs(b - eb) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "got (" << r << "," << g << "," << b << ") expected (" << er << "," << eg << "," << eb << ")";
}

// The layers, bottom first, composited over black.
inline QColor overBlack(std::initializer_list<QColor> layers)
{
    qreal r = 0, g = 0, b = 0;
    for (const QColor& c : layers) {
        const qreal a = c.alphaF();
        r = r * (1 - a) + c.redF() * a;
        g = g * (1 - a) + c.greenF() * a;
        b = b * (1 - a) + c.blueF() * a;
    }
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// Renders a painter call into an opaque black image.
template <typename Paint> QImage render(QSize size, Paint paint)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}
