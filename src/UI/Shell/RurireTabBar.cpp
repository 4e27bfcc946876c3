/*
 * Draws the tab buttons and keeps exactly one selection among them. The bar makes a button for
 * each row of the tab table; a click goes through the bar, which first moves its own selection and
 * then emits tabSelected. Each button turns a change of selection into a short animation of one
 * number, the highlight, and paintEvent derives fill, outline and text strength from it. The size
 * hints and the painting share the same padding, icon size and 0.78 shrink limit, so these have to
 * change together.
 */
#include "UI/Shell/RurireTabBar.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal padV = 9;
constexpr qreal padH = 14;
constexpr qreal spacing = 7;
constexpr int tabMinimumHeight = 38;

QFont titleFont()
{
    return TaviTheme::font(TaviTextStyle::subheadline, QFont::Bold);
}
QFont iconFont()
{
    return TaviTheme::font(TaviTextStyle::caption, QFont::Bold);
}
// Scales the font's pixel size, which Qt reports as -1 for a font set in points, so this relies on
// the theme setting its fonts in pixels.
qreal tabIconSize()
{
    return iconFont().pixelSize() * 1.2;
}

} // namespace

RurireTabButton::RurireTabButton(RurireMainTab tab, QWidget* parent)
    : KitButton(parent)
    , m_tab(tab)
{
    setObjectName(QStringLiteral("tab.") + rurire::rawValueOf(tab));
    setText(rurire::titleOf(tab));
    setAccessibleName(rurire::titleOf(tab));
    // The Tab key can reach the button, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(160);
    // The standard ease-out curve: quick at first, slowing into the new look.
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_fade->setEasingCurve(easeOut);
    QObject::connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toReal();
        update();
    });
}

QString RurireTabButton::symbol() const
{
    return rurire::symbolNameOf(m_tab);
}

// The early return keeps a repeated call from restarting a fade, which lets the bar call this on
// every button.
void RurireTabButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_fade->stop();
    // A hidden button takes its final look at once. The bar's constructor relies on this: the
    // first selected tab appears already highlighted instead of fading in.
    if (!isVisible()) {
        m_highlight = selected ? 1 : 0;
        update();
        return;
    }
    // Starts from the look now on screen, so a reversal does not jump: a button deselected when
    // its highlight is 0.4 fades from 0.4 to 0.
    m_fade->setStartValue(m_highlight);
    // Both ends must be of the same type as the start value, a qreal, for the animation to
    // interpolate, hence 1.0 and 0.0 rather than integers.
    m_fade->setEndValue(selected ? 1.0 : 0.0);
    m_fade->start();
}

QSize RurireTabButton::sizeHint() const
{
    const qreal width
        = padH + tabIconSize() + spacing + QFontMetricsF(titleFont()).horizontalAdvance(text()) + padH;
    // A title 18 high needs 9 + 18 + 9 = 36 and is raised to 38; one 24 high gives 42.
    const qreal height = qMax<qreal>(tabMinimumHeight, padV + QFontMetricsF(titleFont()).height() + padV);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

// Counts the title at 0.78 of its width, the smallest scale paintEvent allows: a title 100 wide
// needs only 78 here. Icon and padding do not shrink.
QSize RurireTabButton::minimumSizeHint() const
{
    const qreal width
        = padH + tabIconSize() + spacing + 0.78 * QFontMetricsF(titleFont()).horizontalAdvance(text()) + padH;
    return QSize(int(std::ceil(width)), sizeHint().height());
}

void RurireTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(rect());
    // The look eases between unselected (0) and selected (1): fill, outline and text fade together.
    if (m_highlight > 0)
        rurire::paintRoundedBox(painter, area, 10, TaviTheme::withAlpha(TaviTheme::red(), 0.95 * m_highlight),
            TaviTheme::white(0.16 * m_highlight));
    if (rurire::hasKeyboardFocus(*this))
        rurire::paintFocusRing(painter, area, 10);
    // White drawn at the muted strength and up: one icon picture serves every step of the ease.
    const qreal mutedAlpha = TaviTheme::muted().alphaF();
    // Set after the box and the focus ring, so it affects only the icon and the title. With a
    // muted alpha of 0.6, a highlight of 0.5 gives 0.6 + 0.4 * 0.5 = 0.8.
    painter.setOpacity(mutedAlpha + (1 - mutedAlpha) * m_highlight);
    const QColor foreground = Qt::white;
    const QRectF inner = area.adjusted(padH, padV, -padH, -padV);
    // This font serves only to measure the title for centring. The drawing below fits titleFont()
    // again, so both calls need the same limit of 0.78.
    const QFont fitted
        = rurire::fittedFont(titleFont(), text(), inner.width() - tabIconSize() - spacing, 0.78);
    const qreal titleWidth = qMin(inner.width() - tabIconSize() - spacing, rurire::textWidth(fitted, text()));
    // Centres icon, gap and title as one block: in an inner width of 100, an icon of 14, a gap of
    // 7 and a title of 59 make 80, so the block starts 10 in.
    const qreal x = inner.left() + (inner.width() - (tabIconSize() + spacing + titleWidth)) / 2;
    TaviIcons::paintSymbol(
        painter, QRectF(x, inner.top(), tabIconSize(), inner.height()), symbol(), tabIconSize(), foreground);
    rurire::paintFittedText(painter,
        QRectF(x + tabIconSize() + spacing, inner.top(), titleWidth + 1, inner.height()), text(), titleFont(),
        foreground, 0.78);
}

RurireTabBar::RurireTabBar(RurireMainTab selection, QWidget* parent)
    : RoundedPanel(parent)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("tabBar"));
    setFill(TaviTheme::white(0.075));
    setRadius(14);
    setOutline(TaviTheme::stroke());
    setMaximumWidth(maximumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (RurireMainTab tab : rurire::valuesOf(rurire::mainTabRows)) {
        auto* button = new RurireTabButton(tab, this);
        button->setSelected(tab == m_selection);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, tab] {
            if (tab == m_selection)
                return;
            // The selection moves before the signal goes out, so a slot that reads selection()
            // gets the new tab.
            setSelection(tab);
            Q_EMIT tabSelected(tab);
        });
        row->addWidget(button, 1); // the tabs share the bar's width equally
        m_buttons << button;
    }
}

QSize RurireTabBar::sizeHint() const
{
    // As wide as it may be: the window centres it and narrows it only when there is less room.
    return {maximumWidth, RoundedPanel::sizeHint().height()};
}

// Emits nothing, so code that changes the tab itself can call it without setting off tabSelected.
// Only buttons whose state differs react.
void RurireTabBar::setSelection(RurireMainTab tab)
{
    m_selection = tab;
    for (RurireTabButton* button : m_buttons)
        button->setSelected(button->tab() == tab);
}

// Returns null only for a value that is not in the tab table, since the constructor makes one
// button per row.
RurireTabButton* RurireTabBar::button(RurireMainTab tab) const
{
    for (RurireTabButton* b : m_buttons) {
        if (b->tab() == tab)
            return b;
    }
    return nullptr;
}
