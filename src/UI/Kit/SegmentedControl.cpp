/*
 * Shows a row of checkable buttons on a rounded track, of which an exclusive button group keeps
 * one checked. Mouse clicks, Return and the arrow keys all end in a button click, which the group
 * reports by index and the control turns into selected() when the index is new. A selection set
 * from code takes another path and emits nothing. The segments paint themselves; the control
 * paints only the track behind them.
 */
#include "UI/Kit/SegmentedControl.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int trackPadding = 3;
constexpr qreal trackRadius = 10;
constexpr qreal segmentRadius = 7;
constexpr qreal segmentPadH = 12;
constexpr qreal segmentPadV = 6;

QFont segmentFont()
{
    return TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold);
}

} // namespace

SegmentButton::SegmentButton(const QString& title, QWidget* parent)
    : KitButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SegmentButton::sizeHint() const
{
    const QFontMetricsF metrics(segmentFont());
    return QSize(int(std::ceil(segmentPadH + metrics.horizontalAdvance(text()) + segmentPadH)),
        int(std::ceil(segmentPadV + metrics.height() + segmentPadV)));
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(rect());
    // Checked comes before pressed, so holding down the current segment does not change its look.
    if (isChecked())
        rurire::paintRoundedBox(painter, area, segmentRadius, TaviTheme::withAlpha(TaviTheme::red(), 0.95),
            TaviTheme::white(0.16));
    else if (isDown())
        rurire::paintRoundedBox(painter, area, segmentRadius, TaviTheme::white(0.08), Qt::transparent, 0);
    rurire::paintFittedText(painter, area.adjusted(4, 0, -4, 0), text(), segmentFont(),
        isChecked() ? QColor(Qt::white) : TaviTheme::muted(), 0.85, Qt::AlignCenter);
    if (rurire::hasKeyboardFocus(*this))
        rurire::paintFocusRing(painter, area, segmentRadius);
}

// Left and Right go to the enclosing control and stop here, even at either end of the row where
// step() does nothing. Other keys, and arrows under a different parent, follow the KitButton
// rules.
void SegmentButton::keyPressEvent(QKeyEvent* event)
{
    auto* control = qobject_cast<SegmentedControl*>(parentWidget());
    if (control && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        control->step(this, event->key() == Qt::Key_Left ? -1 : +1);
        return;
    }
    KitButton::keyPressEvent(event);
}

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(trackPadding, trackPadding, trackPadding, trackPadding);
    row->setSpacing(2);
    for (const QString& title : titles) {
        auto* segment = new SegmentButton(title, this);
        // The size before the append is the segment's index, so group ids and positions in
        // m_segments match; the handlers below and step() rely on that.
        m_group->addButton(segment, int(m_segments.size()));
        m_segments << segment;
        row->addWidget(segment, 1);
    }
    // Done before the signals are connected, so this first check reaches no handler.
    if (!m_segments.isEmpty())
        m_segments.front()->setChecked(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The group sends idClicked for clicks, including click() from code, but not for setChecked().
    // A click on the segment already current is dropped here.
    QObject::connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        if (index == m_current)
            return;
        m_current = index;
        Q_EMIT selected(index);
    });
    QObject::connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool) { update(); });
}

// An index out of range yields a null pointer and changes nothing. Checking the segment makes the
// exclusive group uncheck the previous one, and m_current is updated by hand because idClicked
// does not fire.
void SegmentedControl::setSelectedIndex(int index)
{
    if (SegmentButton* segment = m_segments.value(index)) {
        segment->setChecked(true);
        m_current = index;
    }
}

QSize SegmentedControl::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const SegmentButton* segment : m_segments) {
        width += segment->sizeHint().width();
        height = std::max(height, segment->sizeHint().height());
    }
    // The 2 repeats the row spacing set in the constructor and must change with it: three segments
    // have two gaps, adding 4, and the track padding then adds 6.
    width += 2 * std::max<int>(0, int(m_segments.size()) - 1);
    return {width + 2 * trackPadding, height + 2 * trackPadding};
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    rurire::paintRoundedBox(painter, QRectF(rect()), trackRadius, TaviTheme::softFill(), TaviTheme::stroke());
}

// Does not wrap: with three segments, a step right from index 2 gives 3 and returns.
void SegmentedControl::step(SegmentButton* from, int direction)
{
    const int next = int(m_segments.indexOf(from)) + direction;
    if (next < 0 || next >= int(m_segments.size()))
        return;
    SegmentButton* target = m_segments[next];
    // The Tab reason makes KeyboardFocusWatcher count this as keyboard focus, so the ring moves
    // along with the arrow key.
    target->setFocus(Qt::TabFocusReason);
    // A real click, unlike setSelectedIndex(), checks the target and also lets selected() go out.
    target->click();
}
