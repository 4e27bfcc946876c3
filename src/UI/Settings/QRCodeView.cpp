/*
 * Turns a text into an image through the maker it was given and paints that image on a tile.
 * setPayload stores the text, but rendering waits until the view is visible, and showEvent catches
 * up on what was set before. Painting never renders: it draws the last image, or a short notice
 * when that image is null.
 */
#include "UI/Settings/QRCodeView.h"

#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Settings/QRCodeModules.h"

#include <QPainter>

QRCodeView::QRCodeView(QWidget* parent, ImageMaker maker)
    : QWidget(parent)
    , m_maker(std::move(maker))
{
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Pairing QR code"));
}

void QRCodeView::setPayload(const QString& payload)
{
    m_payload = payload;
    if (isVisible())
        updateRenderedImageIfNeeded();
}

void QRCodeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateRenderedImageIfNeeded();
}

void QRCodeView::updateRenderedImageIfNeeded()
{
    // Both texts start out empty, so a view that has only ever had an empty payload never calls
    // the maker and paints the notice.
    if (m_payload == m_renderedPayload)
        return;
    // Noted before the maker runs, so a text that yields a null image is not tried again on each
    // call, only after the payload has changed.
    m_renderedPayload = m_payload;
    m_renderedImage = m_maker(m_payload);
    update();
}

QImage QRCodeView::makeQRCodeImage(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // toUtf8 turns a lone surrogate into U+FFFD: such a text has no lossless encoding.
    if (bytes.isEmpty() || QString::fromUtf8(bytes) != text)
        return {};
    const std::optional<rurire::QRCodeModules> code = rurire::encodeQRCodeModules(bytes);
    if (!code)
        return {};
    // The quiet zone counts on both sides: a code of 21 modules gives 21 + 2 * 4 = 29 modules and
    // 29 * 12 = 348 pixels a side, with its first module starting at pixel 48.
    const int modules = code->size + 2 * quietZoneModules;
    const int pixels = modules * pixelsPerModule;
    QImage image(pixels, pixels, QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    image.fill(255);
    for (int y = 0; y < code->size; ++y) {
        for (int x = 0; x < code->size; ++x) {
            if (!code->dark[std::size_t(y) * std::size_t(code->size) + std::size_t(x)])
                continue;
            const int left = (x + quietZoneModules) * pixelsPerModule;
            const int top = (y + quietZoneModules) * pixelsPerModule;
            // Each line is fetched by itself because QImage may pad its lines. At one byte per
            // pixel, 12 bytes make the module's width.
            for (int row = top; row < top + pixelsPerModule; ++row)
                std::fill_n(image.scanLine(row) + left, pixelsPerModule, uchar(0));
        }
    }
    return image;
}

void QRCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_renderedImage.isNull()) {
        painter.setFont(TaviTheme::font(TaviTextStyle::caption));
        painter.setPen(TaviTheme::muted());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("QR unavailable"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    rurire::paintRoundedBox(painter, rect(), 14, Qt::white, TaviTheme::redOutline());

    const QRect inner = rect().adjusted(margin, margin, -margin, -margin);
    const QSize fitted = m_renderedImage.size().scaled(inner.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), fitted);
    target.moveCenter(inner.center());
    // Smoothing would blur the module edges when the image is scaled into the 148-pixel inner
    // square; antialiasing was wanted only for the tile's rounded corners.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(target, m_renderedImage);
}
