#include "UI/Kit/TaviPainting.h"

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace rurire {

namespace {

void drawRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill,
    const QColor& outline, qreal outlineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
    if (outlineWidth > 0 && outline.alpha() > 0) {
        const qreal inset = outlineWidth / 2;
        QPen pen(outline, outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal r = qMax<qreal>(0, radius - inset);
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), r, r);
    }
    painter.restore();
}

template <typename T> void append(QByteArray& key, const T& value)
{
    key.append(reinterpret_cast<const char*>(&value), qsizetype(sizeof(value)));
}

// The axes along which a box's fill stays the same, so that a longer box repeats its middle pixels there.
struct EvenAxes
{
    bool across = true;
    bool down = true;
};

// Appends what decides how `fill` looks inside a box of a given size and tells along which axes it stays
// the same; nothing for a brush that depends on where the box sits (a texture, a gradient in absolute
// coordinates), which is then drawn directly.
std::optional<EvenAxes> appendFill(QByteArray& key, const QBrush& fill)
{
    append(key, fill.style());
    switch (fill.style()) {
    case Qt::NoBrush:
        return EvenAxes{};
    case Qt::SolidPattern:
        append(key, fill.color().rgba64());
        return fill.transform().isIdentity() ? std::optional(EvenAxes{}) : std::nullopt;
    case Qt::LinearGradientPattern: {
        const auto* gradient = static_cast<const QLinearGradient*>(fill.gradient());
        if ((gradient->coordinateMode() != QGradient::ObjectMode
                && gradient->coordinateMode() != QGradient::ObjectBoundingMode)
            || !fill.transform().isIdentity())
            return std::nullopt;
        append(key, gradient->coordinateMode());
        append(key, gradient->spread());
        append(key, gradient->start());
        append(key, gradient->finalStop());
        for (const QGradientStop& stop : gradient->stops()) {
            append(key, stop.first);
            append(key, stop.second.rgba64());
        }
        return EvenAxes{gradient->start().x() == gradient->finalStop().x(),
            gradient->start().y() == gradient->finalStop().y()};
    }
    default:
        return std::nullopt;
    }
}

// Boxes already drawn, each no larger than its corners and a pixel between them along an axis where its
// fill stays the same: by size, offset within the pixel, radius, fill and outline. Cost in KiB.
QCache<QByteArray, QImage>& pieceCache()
{
    static QCache<QByteArray, QImage> cache(16 * 1024);
    return cache;
}

} // namespace

void paintRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill,
    const QColor& outline, qreal outlineWidth)
{
    // Away from its corners a box looks the same all along each side where its fill does, so a box just
    // large enough to hold its corners and a pixel between them is drawn once per look and stretched over
    // the box: a box of any size costs a few copies, never an antialiased path or a picture of its size.
    const QTransform& world = painter.worldTransform();
    QByteArray key;
    key.reserve(96);
    if (rect.isEmpty() || world.type() > QTransform::TxTranslate
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || !painter.device())
        return drawRoundedBox(painter, rect, radius, fill, outline, outlineWidth);
    const std::optional<EvenAxes> even = appendFill(key, fill);
    if (!even)
        return drawRoundedBox(painter, rect, radius, fill, outline, outlineWidth);
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QPointF origin = world.map(rect.topLeft()) * ratio;
    // Quarter pixels are as fine as an antialiased edge shows.
    QPoint pixel(int(std::floor(origin.x())), int(std::floor(origin.y())));
    QPoint quarters(
        int(std::lround((origin.x() - pixel.x()) * 4)), int(std::lround((origin.y() - pixel.y()) * 4)));
    if (quarters.x() == 4) {
        pixel.rx() += 1;
        quarters.rx() = 0;
    }
    if (quarters.y() == 4) {
        pixel.ry() += 1;
        quarters.ry() = 0;
    }
    const QPointF offset(quarters.x() / 4.0, quarters.y() / 4.0);
    const QSize pixels(int(std::ceil(rect.width() * ratio + offset.x())),
        int(std::ceil(rect.height() * ratio + offset.y())));
    // From a side to where the corner's antialiased curve has ended, whatever the offset within the pixel.
    const int corner = int(std::ceil(radius * ratio)) + 2;
    const QSize drawn(even->across ? qMin(pixels.width(), 2 * corner + 1) : pixels.width(),
        even->down ? qMin(pixels.height(), 2 * corner + 1) : pixels.height());
    const QSizeF drawnSize = rect.size() * ratio - QSizeF(pixels - drawn);
    append(key, drawn);
    append(key, quarters);
    append(key, drawnSize);
    append(key, radius * ratio);
    append(key, outline.rgba64());
    append(key, outlineWidth * ratio);

    const QImage* pieces = pieceCache().object(key);
    if (!pieces) {
        auto* image = new QImage(drawn, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        {
            QPainter piecePainter(image);
            piecePainter.translate(offset);
            piecePainter.scale(ratio, ratio);
            drawRoundedBox(
                piecePainter, QRectF(QPointF(0, 0), drawnSize / ratio), radius, fill, outline, outlineWidth);
        }
        const int kibibytes = qMax(1, int(image->sizeInBytes() / 1024));
        if (!pieceCache().insert(key, image, kibibytes))
            return drawRoundedBox(painter, rect, radius, fill, outline, outlineWidth);
        pieces = pieceCache().object(key);
    }
    painter.save();
    painter.setWorldTransform(QTransform());
    paintStretched(painter, QRect(pixel, pixels), *pieces, QPoint(corner, corner), ratio);
    painter.restore();
}

void paintStretched(QPainter& painter, const QRect& target, const QImage& image, QPoint straight, qreal ratio)
{
    // One stretch along one axis: where it comes from in the image and where it goes.
    struct Span
    {
        int from, fromLength, to, toLength;
    };
    auto spans = [](int length, int drawn, int straight) -> std::vector<Span> {
        if (length == drawn)
            return {{0, drawn, 0, length}};
        const int tail = drawn - straight - 1;
        return {{0, straight, 0, straight}, {straight, 1, straight, length - straight - tail},
            {straight + 1, tail, length - tail, tail}};
    };
    // Each copy lands pixel for pixel or repeats one row or column, so none needs smoothing; with it the
    // raster engine blends the copies line by line on its thread pool instead of in one pass.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Span& x : spans(target.width(), image.width(), straight.x())) {
        for (const Span& y : spans(target.height(), image.height(), straight.y())) {
            if (x.toLength > 0 && y.toLength > 0)
                painter.drawImage(QRectF(QPointF(target.x() + x.to, target.y() + y.to) / ratio,
                                      QSizeF(x.toLength, y.toLength) / ratio),
                    image, QRectF(x.from, y.from, x.fromLength, y.fromLength));
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void paintCapsule(
    QPainter& painter, const QRectF& rect, const QBrush& fill, const QColor& outline, qreal outlineWidth)
{
    paintRoundedBox(painter, rect, qMin(rect.width(), rect.height()) / 2, fill, outline, outlineWidth);
}

QBrush unitGradient(QPointF from, QPointF to, std::initializer_list<QColor> colors)
{
    QLinearGradient gradient(from, to);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    const qsizetype count = qsizetype(colors.size());
    qsizetype i = 0;
    for (const QColor& color : colors)
        gradient.setColorAt(count > 1 ? qreal(i++) / qreal(count - 1) : 0, color);
    return QBrush(gradient);
}

qreal textWidth(const QFont& font, const QString& text)
{
    // Kit painters draw the same few titles again and again, at every frame of an ease; each measure would
    // shape the text anew. Keyed by text alone, the widths outlive the application's fonts safely.
    static QHash<QString, qreal> widths;
    QString key = font.key() + QChar(0) + text;
    if (const auto found = widths.constFind(key); found != widths.cend())
        return *found;
    if (widths.size() >= 512)
        widths.clear();
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    widths.insert(std::move(key), width);
    return width;
}

QFont fittedFont(const QFont& font, const QString& text, qreal width, qreal minimumScale)
{
    QFont result = font;
    const qreal natural = textWidth(font, text);
    if (natural <= width || natural <= 0)
        return result;
    const qreal scale = qMax(minimumScale, width / natural);
    const qreal base = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    const qreal size = base * scale;
    if (font.pixelSize() > 0)
        result.setPixelSize(qMax(1, int(std::floor(size))));
    else
        result.setPointSizeF(size);
    return result;
}

void paintFittedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
    const QColor& color, qreal minimumScale, Qt::Alignment alignment)
{
    const QFont fitted = fittedFont(font, text, rect.width(), minimumScale);
    const QString shown = textWidth(fitted, text) <= rect.width()
        ? text
        : QFontMetricsF(fitted).elidedText(text, Qt::ElideRight, rect.width());
    painter.save();
    painter.setFont(fitted);
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    painter.restore();
}

} // namespace rurire
