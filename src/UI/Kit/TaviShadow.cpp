#include "UI/Kit/TaviShadow.h"

#include "UI/Kit/TaviPainting.h"

#include <QCache>
#include <QEvent>
#include <QImage>
#include <QMultiHash>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <vector>

namespace {

// Three box blurs in a row come close to a Gaussian; alpha only, since the shadow is one colour.
void blurAlpha(std::vector<float>& alpha, int width, int height, int radius)
{
    if (radius <= 0)
        return;
    std::vector<float> scratch(alpha.size());
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? height : width;
        const int length = horizontal ? width : height;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> float& {
                return horizontal ? alpha[size_t(line * width + i)] : alpha[size_t(i * width + line)];
            };
            auto out = [&](int i) -> float& {
                return horizontal ? scratch[size_t(line * width + i)] : scratch[size_t(i * width + line)];
            };
            float sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < length) ? at(i) : 0.0f;
            for (int i = 0; i < length; ++i) {
                out(i) = sum / float(2 * radius + 1);
                const int leaving = i - radius;
                const int entering = i + radius + 1;
                if (leaving >= 0)
                    sum -= at(leaving);
                if (entering < length)
                    sum += at(entering);
            }
        }
        alpha.swap(scratch);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

// The box radius of each of the three passes: a blur radius of r spreads the shadow about r.
int blurPassRadius(qreal blur)
{
    return qMax(1, int(std::round(blur / 3)));
}

// The shadow of a rounded box of `size`, with the blur's margin all round, computed in full.
QImage blurredShadow(QSize size, qreal radius, const QColor& color, qreal blur)
{
    const int margin = int(std::ceil(blur));
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(color.rgba())
                            .arg(blur);
    static QCache<QString, QImage> cache(64);
    if (QImage* cached = cache.object(key))
        return *cached;

    const int w = size.width() + 2 * margin;
    const int h = size.height() + 2 * margin;
    QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()), radius, radius);
    }
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y * w + x)] = float(qAlpha(row[x])) / 255.0f;
    }
    blurAlpha(alpha, w, h, blurPassRadius(blur));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const int red = color.red();
    const int green = color.green();
    const int blue = color.blue();
    const float strength = float(color.alphaF()) * 255.0f;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qPremultiply(qRgba(red, green, blue, int(alpha[size_t(y * w + x)] * strength + 0.5f)));
    }
    cache.insert(key, new QImage(image));
    return image;
}

// Away from its corners a box's shadow is the same all along each side, so only a box just large enough to
// hold the corners and one pixel of each side is blurred; a larger box's shadow repeats that pixel's row and
// column. The shadow's cost so stays the same for a box of any size.
void paintShadow(QPainter& painter, QPoint origin, QSize size, qreal radius, const QColor& color, qreal blur)
{
    const int margin = int(std::ceil(blur));
    // From a side of the box to where the blurred corner has ended, with a pixel for the antialiased edge.
    const int corner = int(std::ceil(radius)) + 3 * blurPassRadius(blur) + 1;
    const QSize blurredSize(qMin(size.width(), 2 * corner + 1), qMin(size.height(), 2 * corner + 1));
    const QImage image = blurredShadow(blurredSize, radius, color, blur);
    rurire::paintStretched(painter, QRect(origin, size + QSize(2 * margin, 2 * margin)), image,
        QPoint(margin + corner, margin + corner), 1);
}

} // namespace

TaviShadow::TaviShadow(QWidget* target, qreal radius, const QColor& color, qreal blur, QPointF offset)
    : QObject(target)
    , m_target(target)
    , m_radius(radius)
    , m_color(color)
    , m_blur(blur)
    , m_offset(offset)
{
    target->installEventFilter(this);
    watchParent();
}

void TaviShadow::watchParent()
{
    if (!m_fixedCanvas)
        watch(m_target->parentWidget());
}

namespace {

QMultiHash<const QWidget*, TaviShadow*>& shadowsPaintedByAncestors()
{
    static QMultiHash<const QWidget*, TaviShadow*> shadows;
    return shadows;
}

} // namespace

void TaviShadow::setPaintedBy(QWidget* ancestor)
{
    m_fixedCanvas = true;
    watch(ancestor);
    m_registeredCanvas = ancestor;
    shadowsPaintedByAncestors().insert(ancestor, this);
}

void TaviShadow::paintShadowsOn(QWidget* ancestor, QPainter& painter)
{
    const QList<TaviShadow*> shadows = shadowsPaintedByAncestors().values(ancestor);
    for (TaviShadow* shadow : shadows)
        shadow->paintUnderTarget(painter);
}

TaviShadow::~TaviShadow()
{
    if (m_registeredCanvas)
        shadowsPaintedByAncestors().remove(m_registeredCanvas, this);
}

void TaviShadow::watch(QWidget* canvas)
{
    if (m_canvas == canvas)
        return;
    if (m_canvas)
        m_canvas->removeEventFilter(this);
    m_canvas = canvas;
    if (m_canvas)
        m_canvas->installEventFilter(this);
}

QRect TaviShadow::shadowRect() const
{
    const int margin = int(std::ceil(m_blur));
    const QPoint origin = m_canvas ? m_target->mapTo(m_canvas, QPoint(0, 0)) : m_target->pos();
    return QRect(origin, m_target->size())
        .translated(m_offset.toPoint())
        .adjusted(-margin, -margin, margin, margin);
}

bool TaviShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::ParentChange:
            watchParent();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (m_canvas)
                m_canvas->update();
            break;
        default:
            break;
        }
    } else if (watched == m_canvas && event->type() == QEvent::Paint && !m_fixedCanvas) {
        QPainter painter(m_canvas);
        paintUnderTarget(painter);
    }
    return false;
}

void TaviShadow::paintUnderTarget(QPainter& painter)
{
    if (!m_canvas || !m_target->isVisible() || m_target->size().isEmpty())
        return;
    paintShadow(painter, shadowRect().topLeft(), m_target->size(), m_radius, m_color, m_blur);
}
