#pragma once

// The icons the views name by their SF Symbol names, drawn from the Bootstrap Icons in the resource, and
// the application's own pictures ("TaviBackground", "TaviTitle", "ProToolsLogo"). Main thread only.

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace rurire {

// The resource path of a symbol's picture; empty for a name the table does not know.
QString symbolFile(const QString& symbolName);
// Every symbol name the table knows.
QStringList knownSymbolNames();
// The resource path of one of the application's pictures; empty when unknown.
QString assetFile(const QString& assetName);

} // namespace rurire

namespace TaviIcons {

// The symbol tinted in `color`, `pixels` square at `devicePixelRatio`; a null pixmap for an unknown name.
// Cached, so painting the same icon again costs a lookup.
QPixmap symbol(const QString& symbolName, int pixels, const QColor& color, qreal devicePixelRatio);

// Draws the symbol centred in `box` at `pixels` size. An unknown name draws nothing.
void paintSymbol(
    QPainter& painter, const QRectF& box, const QString& symbolName, qreal pixels, const QColor& color);

// Draws an application picture scaled to fit `box` (aspect kept) or to fill it (cropped, centred).
enum class Scaling { fit, fill };
void paintAsset(QPainter& painter, const QRectF& box, const QString& assetName, Scaling scaling);

// The picture's natural aspect (width / height); 1 when unknown.
qreal assetAspect(const QString& assetName);

} // namespace TaviIcons
