#pragma once

// The pairing payload drawn as a QR code: rendered once per distinct text, painted nearest-neighbour on a
// white rounded tile. Main thread only.

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class QRCodeView : public QWidget
{
    Q_OBJECT

public:
    using ImageMaker = std::function<QImage(const QString&)>;

    static constexpr int side = 168;
    static constexpr int margin = 10;
    static constexpr int pixelsPerModule = 12;
    static constexpr int quietZoneModules = 4;

    explicit QRCodeView(QWidget* parent = nullptr, ImageMaker maker = &QRCodeView::makeQRCodeImage);

    // Renders at once when the view is shown; otherwise on its next showing.
    void setPayload(const QString& payload);
    const QString& payload() const { return m_payload; }
    const QImage& renderedImage() const { return m_renderedImage; }

    // The code of `text` at level M, 12 × 12 pixels per module, black on white with a quiet zone; a null
    // image when the text is empty, does not survive UTF-8, or is too long for a QR code.
    static QImage makeQRCodeImage(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateRenderedImageIfNeeded();

    ImageMaker m_maker;
    QString m_payload;
    QString m_renderedPayload;
    QImage m_renderedImage;
};
