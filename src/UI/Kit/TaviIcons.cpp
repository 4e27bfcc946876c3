/*
 * Turns symbol and picture names into resource paths, loads the SVG files and draws them. Symbols
 * go through two caches: one of parsed renderers by file, and one of tinted pixmaps by name, size,
 * colour and pixel ratio. Pictures use only the first and are rendered as vectors on each paint.
 * Both caches are function statics without a lock, so calls must stay on one thread. An unknown
 * name becomes an empty path, then a null renderer, and ends in nothing drawn.
 */
#include "UI/Kit/TaviIcons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>
#include <utility>

namespace {

// SF Symbol names and the Bootstrap Icons that stand for them.
constexpr std::pair<const char*, const char*> symbolTable[] = {
    {"gauge", "speedometer2"},
    {"music.note.list", "music-note-list"},
    {"play.circle", "play-circle"},
    {"gearshape", "gear"},
    {"questionmark.circle", "question-circle"},
    {"bolt.fill", "lightning-fill"},
    {"bolt.slash", "lightning-slash"},
    {"waveform", "soundwave"},
    {"music.note", "music-note"},
    {"iphone", "phone"},
    {"network", "diagram-3"},
    {"link", "link-45deg"},
    {"clock.arrow.circlepath", "clock-history"},
    {"arrow.triangle.2.circlepath", "arrow-repeat"},
    {"exclamationmark.triangle", "exclamation-triangle"},
    {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"checkmark", "check-lg"},
    {"doc.on.doc", "files"},
    {"slider.horizontal.3", "sliders"},
    {"wrench.and.screwdriver", "tools"},
    {"bolt.horizontal.circle.fill", "lightning-charge-fill"},
    {"dot.radiowaves.left.and.right", "broadcast"},
    {"iphone.radiowaves.left.and.right", "phone-vibrate"},
    {"qrcode", "qr-code"},
    {"xmark.circle", "x-circle"},
    {"paperplane.fill", "send-fill"},
    {"chevron.up", "chevron-up"},
    {"info.circle", "info-circle"},
    {"tray", "inbox"},
    {"flag", "flag"},
    {"flag.checkered", "flag-fill"},
    {"number.square", "hash"},
    {"arrow.turn.down.right", "arrow-return-right"},
    {"play.fill", "play-fill"},
    {"stop.fill", "stop-fill"},
    {"forward.end.fill", "skip-end-fill"},
    {"backward.end.fill", "skip-start-fill"},
    {"stop.circle", "stop-circle"},
    {"speaker.wave.3.fill", "volume-up-fill"},
    {"speaker.wave.1.fill", "volume-down-fill"},
    {"heart.text.square", "heart-pulse"},
    {"list.bullet.rectangle", "card-list"},
    {"scope", "bullseye"},
    {"clock", "clock"},
    {"trash", "trash"},
    {"arrow.counterclockwise", "arrow-counterclockwise"},
    {"arrow.right", "arrow-right"},
};

// A picture's name is also its file name, so a new one needs an entry here and an SVG of that name
// under :/images/.
constexpr const char* assetNames[] = {"TaviBackground", "TaviTitle", "ProToolsLogo"};

// The cache owns the renderer and drops no entry, so callers may use the pointer but must not
// delete it. A file that fails to load is kept too: it gives null each time and is not read again.
QSvgRenderer* renderer(const QString& file)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.find(file);
    if (found == renderers.end())
        found = renderers.insert(file, std::make_shared<QSvgRenderer>(file));
    return found.value()->isValid() ? found.value().get() : nullptr;
}

} // namespace

namespace rurire {

QString symbolFile(const QString& symbolName)
{
    // A linear search for an exact, case-sensitive match: "gauge" gives
    // ":/icons/speedometer2.svg".
    for (const auto& [name, file] : symbolTable) {
        if (symbolName == QLatin1String(name))
            return QStringLiteral(":/icons/") + QLatin1String(file) + QStringLiteral(".svg");
    }
    return {};
}

QStringList knownSymbolNames()
{
    QStringList names;
    for (const auto& entry : symbolTable)
        names << QLatin1String(entry.first);
    return names;
}

QString assetFile(const QString& assetName)
{
    for (const char* name : assetNames) {
        if (assetName == QLatin1String(name))
            return QStringLiteral(":/images/") + assetName + QStringLiteral(".svg");
    }
    return {};
}

} // namespace rurire

namespace TaviIcons {

QPixmap symbol(const QString& symbolName, int pixels, const QColor& color, qreal devicePixelRatio)
{
    if (pixels <= 0)
        return {};
    // The key must hold everything that changes the pixels, or one icon would be served for
    // another. Opaque white "gearshape" at 18 and ratio 2 gives "gearshape/18/ffffffff/2"; rgba()
    // includes the alpha.
    const QString key = symbolName + QLatin1Char('/') + QString::number(pixels) + QLatin1Char('/')
        + QString::number(color.rgba(), 16) + QLatin1Char('/') + QString::number(devicePixelRatio);
    static QHash<QString, QPixmap> cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return found.value();

    QPixmap result;
    if (QSvgRenderer* svg = renderer(rurire::symbolFile(symbolName))) {
        // Rounded up to whole device pixels: 18 at a ratio of 1.25 is 22.5, so the image is 23
        // square.
        const int side = qCeil(pixels * devicePixelRatio);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is turned into a pixmap.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            svg->render(&p, QRectF(0, 0, side, side));
            // SourceIn keeps the drawn shape's alpha and replaces its colours, so the fill tints
            // the icon and leaves the background clear. A translucent colour makes the icon
            // translucent too.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
        }
        result = QPixmap::fromImage(image);
        result.setDevicePixelRatio(devicePixelRatio);
    }
    // Null results are stored as well, so an unknown name is looked up in the table once per key.
    cache.insert(key, result);
    return result;
}

void paintSymbol(
    QPainter& painter, const QRectF& box, const QString& symbolName, qreal pixels, const QColor& color)
{
    // Sizes that round to 0 or less become 1, so symbol() does not reject them.
    const int side = qMax(1, qRound(pixels));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = symbol(symbolName, side, color, dpr);
    if (pixmap.isNull())
        return;
    const QPointF origin(box.center().x() - side / 2.0, box.center().y() - side / 2.0);
    // The source rect is in the pixmap's own pixels and the target in logical units, so at ratio 2
    // a 36-pixel image fills an 18-unit square.
    painter.drawPixmap(QRectF(origin, QSizeF(side, side)), pixmap, QRectF(pixmap.rect()));
}

qreal assetAspect(const QString& assetName)
{
    QSvgRenderer* svg = renderer(rurire::assetFile(assetName));
    if (!svg)
        return 1;
    const QSizeF size = svg->defaultSize();
    // The height check avoids dividing by zero for a picture without a usable size.
    return size.height() > 0 ? size.width() / size.height() : 1;
}

void paintAsset(QPainter& painter, const QRectF& box, const QString& assetName, Scaling scaling)
{
    QSvgRenderer* svg = renderer(rurire::assetFile(assetName));
    if (!svg || box.isEmpty())
        return;
    const qreal aspect = assetAspect(assetName);
    QSizeF size(box.width(), box.width() / aspect);
    const bool tooTall = size.height() > box.height();
    // The size starts at full box width and switches to full height when that suits the mode. In a
    // 200 by 100 box, aspect 1 gives 200 by 200, too tall: fit changes it to 100 by 100, fill
    // keeps it. Aspect 4 gives 200 by 50: fit keeps it, fill changes it to 400 by 100.
    if (tooTall == (scaling == Scaling::fit))
        size = QSizeF(box.height() * aspect, box.height());
    const QRectF target(
        QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), size);
    painter.save();
    // Cuts off what fill leaves outside the box; intersecting keeps any clip the caller has set.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, target);
    painter.restore();
}

} // namespace TaviIcons
