/*
 * Paints a square tile centred in the given rectangle and puts a picture or a symbol on it. The
 * widget fixes its own size to a square and leaves all drawing to the static painter.
 */
#include "UI/Kit/ModeIcon.h"

#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QPainter>

void ModeIconPainter::paint(
    QPainter& painter, const QRectF& rect, const QString& systemImage, const QString& assetImage)
{
    // The shorter side sets the tile: a 60 by 40 rectangle gets a 40 square with 10 free at the
    // left and right.
    const qreal size = qMin(rect.width(), rect.height());
    const QRectF tile(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    rurire::paintRoundedBox(painter, tile, 10, TaviTheme::white(0.09), TaviTheme::stroke());
    // The picture wins when both names are given; with neither, the bare tile remains.
    if (!assetImage.isEmpty()) {
        // A tile of 50 is inset by 11 on each side, which leaves 28 for the picture.
        const qreal inset = 0.22 * size;
        TaviIcons::paintAsset(
            painter, tile.adjusted(inset, inset, -inset, -inset), assetImage, TaviIcons::Scaling::fit);
    } else if (!systemImage.isEmpty()) {
        TaviIcons::paintSymbol(painter, tile, systemImage, 0.44 * size, Qt::white);
    }
}

ModeIcon::ModeIcon(const QString& systemImage, const QString& assetImage, int size, QWidget* parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_assetImage(assetImage)
{
    setFixedSize(size, size);
}

void ModeIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ModeIconPainter::paint(painter, QRectF(rect()), m_systemImage, m_assetImage);
}
