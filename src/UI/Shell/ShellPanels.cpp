/*
 * Paints the window's backdrop and builds the two message panels. The background composes its
 * picture and shade into a pixmap and copies the exposed part from it on a repaint. The armed
 * warning lays out its labels but paints its icon by hand, so its layout and its paintEvent share
 * measurements. The error panel leaves its text entirely to its label.
 */
#include "UI/Shell/ShellPanels.h"

#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>

TaviBackground::TaviBackground(QWidget* parent)
    : QWidget(parent)
{
    // Tells Qt not to erase the widget before painting, so paintEvent has to cover the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TaviBackground::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    // Moving to a screen with another pixel ratio also calls for a new picture, even at the same
    // size.
    if (m_rendered.deviceIndependentSize() != QSizeF(size()) || m_rendered.devicePixelRatio() != ratio) {
        m_rendered = QPixmap((QSizeF(size()) * ratio).toSize());
        // Lets the painter below work in widget coordinates: a 1000 x 700 widget at ratio 2 gets a
        // 2000 x 1400 pixmap but is still drawn as 1000 x 700. It must be set before that painter
        // is opened.
        m_rendered.setDevicePixelRatio(ratio);
        QPainter artwork(&m_rendered);
        artwork.fillRect(rect(), TaviTheme::page());
        TaviIcons::paintAsset(
            artwork, QRectF(rect()), QStringLiteral("TaviBackground"), TaviIcons::Scaling::fill);
        // Goes on last, over the artwork, and darkens it from 0.68 black at the top to 0.90 at the
        // bottom.
        artwork.fillRect(rect(),
            rurire::unitGradient(
                {0, 0}, {0, 1}, {TaviTheme::black(0.68), TaviTheme::black(0.78), TaviTheme::black(0.90)}));
    }
    QPainter painter(this);
    const QRect exposed = event->rect();
    // The target is in widget coordinates but the source is in pixmap pixels, hence the ratio: at
    // ratio 2, an exposed area of 100 x 30 at (10, 20) is copied from 200 x 60 at (20, 40).
    painter.drawPixmap(
        exposed, m_rendered, QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
}

namespace {

constexpr int warningIconBox = 26;

} // namespace

ArmedWarningPanel::ArmedWarningPanel(QWidget* parent)
    : RoundedPanel(parent)
{
    setObjectName(QStringLiteral("scroll.armedWarning"));
    setFill(TaviTheme::black(0.42));
    setRadius(13);
    setOutline(TaviTheme::withAlpha(TaviTheme::red(), 0.35));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    // Keeps a gap for the icon, which is no widget and so is unknown to the layout.
    row->addSpacing(warningIconBox);
    row->addWidget(rurire::makeLabel(QStringLiteral("Rera control armed"),
        TaviTheme::font(TaviTextStyle::subheadline, QFont::Bold), Qt::white, this));
    row->addWidget(rurire::makeLabel(QStringLiteral("Tavi can send triggers to enabled outputs."),
        TaviTheme::font(TaviTextStyle::caption, QFont::Medium), TaviTheme::muted(), this));
    row->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ArmedWarningPanel::paintEvent(QPaintEvent* event)
{
    // The panel's own painting comes first; called later, it would cover the icon.
    RoundedPanel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 12 has to match the row's left margin, or the circle leaves the gap kept for it.
    // Vertically it is centred: a panel 46 high puts it at (46 - 26) / 2 = 10.
    const QRectF circle(12, (height() - warningIconBox) / 2.0, warningIconBox, warningIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TaviTheme::redTint());
    painter.drawEllipse(circle);
    TaviIcons::paintSymbol(painter, circle, QStringLiteral("bolt.fill"),
        TaviTheme::font(TaviTextStyle::caption, QFont::Bold).pixelSize() * 1.2, TaviTheme::red());
}

ErrorPanel::ErrorPanel(const QString& message, QWidget* parent)
    : RoundedPanel(parent)
{
    setObjectName(QStringLiteral("scroll.errorPanel"));
    setFill(TaviTheme::black(0.72));
    setRadius(14);
    setOutline(TaviTheme::withAlpha(TaviTheme::red(), 0.75));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    QLabel* title = rurire::makeLabel(QStringLiteral("Last Error"),
        TaviTheme::font(TaviTextStyle::headline, QFont::DemiBold), TaviTheme::red(), this);
    row->addWidget(title, 0, Qt::AlignVCenter);
    m_message
        = new LineLimitedLabel(message, TaviTheme::font(TaviTextStyle::subheadline), Qt::white, 2, this);
    m_message->setObjectName(QStringLiteral("errorPanel.message"));
    // The message alone stretches, so the title keeps its own width.
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Read back from the label, which holds the only copy, so the property cannot differ from what
// setMessage last stored.
const QString& ErrorPanel::message() const
{
    return m_message->fullText();
}

// Swaps the text in place, so a new error needs no new panel.
void ErrorPanel::setMessage(const QString& message)
{
    m_message->setFullText(message);
}
