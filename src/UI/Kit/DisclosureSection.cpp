/*
 * Shows a clickable header and, under it, content that opens and closes. A click flips the
 * header's checked state and passes the new state to setExpanded(), which also serves calls from
 * code and updates the label, the content and the listeners in one place. Content is either a kept
 * widget that is shown and hidden, or one built at each opening and deleted at each closing.
 */
#include "UI/Kit/DisclosureSection.h"

#include "UI/Kit/FocusRing.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int arrowBox = 14;
constexpr int arrowGap = 6;

} // namespace

DisclosureHeader::DisclosureHeader(const QFont& font, const QColor& color, QWidget* parent)
    : KitButton(parent)
    , m_font(font)
    , m_color(color)
{
    // A checkable button sends its new checked state with clicked(), and that becomes the argument
    // of setExpanded().
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DisclosureHeader::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    // The width follows the current label, so a label change has to be followed by
    // updateGeometry().
    return {
        arrowBox + arrowGap + metrics.horizontalAdvance(text()), std::max(arrowBox, metrics.height()) + 4};
}

void DisclosureHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - arrowBox) / 2.0, arrowBox, arrowBox);
    QPainterPath arrow;
    // Within the 14-pixel box, the open arrow points down through (3, 5), (11, 5) and (7, 10); the
    // closed one points right through (5, 3), (10, 7) and (5, 11).
    if (isChecked()) {
        arrow.moveTo(box.left() + 3, box.top() + 5);
        arrow.lineTo(box.right() - 3, box.top() + 5);
        arrow.lineTo(box.center().x(), box.bottom() - 4);
    } else {
        arrow.moveTo(box.left() + 5, box.top() + 3);
        arrow.lineTo(box.right() - 4, box.center().y());
        arrow.lineTo(box.left() + 5, box.bottom() - 3);
    }
    arrow.closeSubpath();
    painter.fillPath(arrow, m_color);
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.drawText(rect().adjusted(arrowBox + arrowGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (rurire::hasKeyboardFocus(*this))
        rurire::paintFocusRing(painter, QRectF(rect()), 6);
}

// The header is built from m_options, as `options` has been moved from by then. This relies on
// m_options being declared before m_header.
DisclosureSection::DisclosureSection(Options options, QWidget* keptContent, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_header(new DisclosureHeader(m_options.font, m_options.color, this))
    , m_layout(new QVBoxLayout(this))
    , m_content(keptContent)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(m_options.contentTopPadding);
    m_layout->addWidget(m_header);
    m_header->setText(m_options.collapsedLabel);
    m_header->setAccessibleName(m_options.collapsedLabel);
    if (m_content) {
        m_layout->addWidget(m_content);
        // The section starts closed, so kept content must start hidden to match m_expanded.
        m_content->hide();
    }
    // Only a user's click opens or closes the section.
    QObject::connect(m_header, &QAbstractButton::clicked, this, &DisclosureSection::setExpanded);
}

void DisclosureSection::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // After a click the header already has this state; after a call from code it does not.
    // setChecked() does not emit clicked(), so this cannot call back into setExpanded().
    m_header->setChecked(expanded);
    const QString label
        = expanded && !m_options.expandedLabel.isEmpty() ? m_options.expandedLabel : m_options.collapsedLabel;
    m_header->setText(label);
    m_header->setAccessibleName(label);
    m_header->updateGeometry();
    if (m_options.buildContent) {
        if (expanded) {
            m_content = m_options.buildContent();
            m_layout->addWidget(m_content);
        } else {
            // Deleting the widget also takes it out of the layout and clears the QPointer, so
            // content() returns null until the next opening.
            delete m_content;
        }
    } else if (m_content) {
        m_content->setVisible(expanded);
    }
    // Emitted last, so listeners find the label and the content already in the new state.
    Q_EMIT expandedChanged(expanded);
}
