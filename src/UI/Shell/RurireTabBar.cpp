#include "UI/Shell/RurireTabBar.h"

#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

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
qreal tabIconSize()
{
    return iconFont().pixelSize() * 1.2;
}

} // namespace

RurireTabButton::RurireTabButton(RurireMainTab tab, QWidget* parent)
    : QAbstractButton(parent)
    , m_tab(tab)
{
    setObjectName(QStringLiteral("tab.") + rurire::rawValue(tab));
    setText(rurire::title(tab));
    setAccessibleName(rurire::title(tab));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString RurireTabButton::symbol() const
{
    return rurire::symbolName(m_tab);
}

void RurireTabButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize RurireTabButton::sizeHint() const
{
    const qreal width
        = padH + tabIconSize() + spacing + QFontMetricsF(titleFont()).horizontalAdvance(text()) + padH;
    const qreal height = qMax<qreal>(tabMinimumHeight, padV + QFontMetricsF(titleFont()).height() + padV);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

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
    if (m_selected)
        rurire::paintRoundedBox(
            painter, area, 10, TaviTheme::withAlpha(TaviTheme::red(), 0.95), TaviTheme::white(0.16));
    const QColor foreground = m_selected ? QColor(Qt::white) : TaviTheme::muted();
    const QRectF inner = area.adjusted(padH, padV, -padH, -padV);
    const QFont fitted
        = rurire::fittedFont(titleFont(), text(), inner.width() - tabIconSize() - spacing, 0.78);
    const qreal titleWidth
        = qMin(inner.width() - tabIconSize() - spacing, QFontMetricsF(fitted).horizontalAdvance(text()));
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
    for (RurireMainTab tab : rurire::allMainTabs()) {
        auto* button = new RurireTabButton(tab, this);
        button->setSelected(tab == m_selection);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, tab] {
            if (tab == m_selection)
                return;
            setSelection(tab);
            Q_EMIT tabSelected(tab);
        });
        row->addWidget(button);
        m_buttons << button;
    }
}

void RurireTabBar::setSelection(RurireMainTab tab)
{
    m_selection = tab;
    for (RurireTabButton* button : m_buttons)
        button->setSelected(button->tab() == tab);
}

RurireTabButton* RurireTabBar::button(RurireMainTab tab) const
{
    for (RurireTabButton* b : m_buttons) {
        if (b->tab() == tab)
            return b;
    }
    return nullptr;
}
