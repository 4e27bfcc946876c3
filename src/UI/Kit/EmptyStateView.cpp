/*
 * Draws a rounded box with a symbol, a title and a wrapped message, centred as a group from top to
 * bottom. Measuring and painting use the same fonts, wrap flags and gaps, so the height asked for
 * a width is the height the drawing needs; a change to one must be made in the other. The widget
 * holds the three texts and leaves both jobs to the painter, which keeps no state.
 */
#include "UI/Kit/EmptyStateView.h"

#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal padding = 22;
constexpr qreal spacing = 10;
constexpr qreal symbolSize = 30;

QFont titleFont()
{
    return TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold);
}
QFont messageFont()
{
    return TaviTheme::font(TaviTextStyle::caption);
}

// Shared by measuring and drawing, so that lines break at the same places in both.
constexpr int wrapFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

qreal messageHeight(qreal width, const QString& message)
{
    // An empty message takes no height, though the gap above it is still counted.
    if (message.isEmpty())
        return 0;
    // The huge height leaves only the width to limit the text, so the result is the full wrapped
    // height.
    return QFontMetricsF(messageFont()).boundingRect(QRectF(0, 0, width, 1e6), wrapFlags, message).height();
}

qreal titleHeight(qreal width, const QString& title)
{
    return QFontMetricsF(titleFont()).boundingRect(QRectF(0, 0, width, 1e6), wrapFlags, title).height();
}

} // namespace

int EmptyStateViewPainter::heightForWidth(int width, const QString& title, const QString& message)
{
    // Keeps the text width positive when the widget is narrower than its two paddings, 44 pixels.
    const qreal inner = qMax<qreal>(1, width - 2 * padding);
    // The fixed parts add up to 22 + 36 + 10 + 10 + 22 = 100. With a title of 17.5 and a message
    // of 15 the sum is 132.5, rounded up to 133 so that the last line is not cut.
    return int(std::ceil(padding + symbolSize * 1.2 + spacing + titleHeight(inner, title) + spacing
        + messageHeight(inner, message) + padding));
}

void EmptyStateViewPainter::paint(QPainter& painter, const QRectF& rect, const QString& systemImage,
    const QString& title, const QString& message)
{
    rurire::paintRoundedBox(painter, rect, 14, TaviTheme::softFill(), TaviTheme::stroke());
    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    const qreal contentHeight = symbolSize * 1.2 + spacing + titleHeight(inner.width(), title) + spacing
        + messageHeight(inner.width(), message);
    // Spare height is split evenly above and below. In a box that is too short the content starts
    // at the top padding rather than above it.
    qreal y = inner.top() + qMax<qreal>(0, (inner.height() - contentHeight) / 2);
    TaviIcons::paintSymbol(painter, QRectF(inner.left(), y, inner.width(), symbolSize * 1.2), systemImage,
        symbolSize, TaviTheme::muted());
    y += symbolSize * 1.2 + spacing;
    painter.save();
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    const qreal th = titleHeight(inner.width(), title);
    painter.drawText(QRectF(inner.left(), y, inner.width(), th), wrapFlags, title);
    y += th + spacing;
    painter.setFont(messageFont());
    painter.setPen(TaviTheme::muted());
    painter.drawText(QRectF(inner.left(), y, inner.width(), inner.bottom() - y + 1), wrapFlags, message);
    painter.restore();
}

EmptyStateView::EmptyStateView(
    const QString& systemImage, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_title(title)
    , m_message(message)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and the height would not
    // follow the wrapping.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int EmptyStateView::heightForWidth(int width) const
{
    return EmptyStateViewPainter::heightForWidth(width, m_title, m_message);
}

QSize EmptyStateView::sizeHint() const
{
    // 360 is only a preferred width; the height is measured for that same width, so the two belong
    // together.
    return QSize(360, heightForWidth(360));
}

void EmptyStateView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    EmptyStateViewPainter::paint(painter, QRectF(rect()), m_systemImage, m_title, m_message);
}
