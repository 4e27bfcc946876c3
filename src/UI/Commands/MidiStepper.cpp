/*
 * Shows a number with a suffix and two step buttons, and turns clicks, arrow keys and the wheel
 * into requests for a new value. A request never changes the shown number: the owner hears
 * stepRequested and answers with setValue, which also enables or disables the buttons. All three
 * kinds of input go through one function, so they share the same limits and step.
 */
#include "UI/Commands/MidiStepper.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QWheelEvent>

namespace {

constexpr qreal buttonRadius = 7;
// The gap between the content and its focus ring. The layout margins and the ring's rectangle both
// use it, so they stay matched.
constexpr int ringMargin = 3;

} // namespace

StepButton::StepButton(const QString& glyph, const QString& accessibleName, QWidget* parent)
    : KitButton(parent)
{
    setText(glyph);
    setAccessibleName(accessibleName);
    // Tab reaches the button, but a mouse click does not give it the focus.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // A held button keeps stepping; the row saves every step as it comes.
    setAutoRepeat(true);
    setAutoRepeatDelay(repeatDelayMs);
    setAutoRepeatInterval(repeatIntervalMs);
}

// Draws from back to front. The opacity set for a disabled button applies to everything drawn
// after it, glyph included, and the pressed shade lies over the fill but under the glyph.
void StepButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(rect());
    if (!isEnabled())
        painter.setOpacity(0.35);
    rurire::paintRoundedBox(painter, area, buttonRadius, TaviTheme::controlFill(), TaviTheme::stroke());
    if (isDown())
        rurire::paintRoundedBox(painter, area, buttonRadius, TaviTheme::black(0.22), Qt::transparent, 0);
    painter.setFont(TaviTheme::font(TaviTextStyle::body, QFont::DemiBold));
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text());
    if (rurire::hasKeyboardFocus(*this))
        rurire::paintFocusRing(painter, area, buttonRadius);
}

MidiStepper::MidiStepper(const QString& label, int minimum, int maximum, int step, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_valueLabel(
          rurire::makeLabel(QString(), TaviTheme::monoDigitFont(TaviTextStyle::subheadline), Qt::white))
    , m_suffix(rurire::makeLabel(QString(), TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted()))
    , m_decrease(new StepButton(QStringLiteral("\u2212"), QStringLiteral("Decrease ") + label))
    , m_increase(new StepButton(QStringLiteral("+"), QStringLiteral("Increase ") + label))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    // Room for the focus ring around the value and its buttons.
    row->setContentsMargins(ringMargin * 2, ringMargin, ringMargin, ringMargin);
    row->setSpacing(8);
    // A fixed width keeps the buttons in place as the number gains or loses digits.
    m_valueLabel->setFixedWidth(52);
    row->addWidget(m_valueLabel);
    row->addWidget(m_suffix);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(m_decrease);
    buttons->addWidget(m_increase);
    row->addLayout(buttons);
    row->addStretch(1);
    QObject::connect(m_decrease, &QAbstractButton::clicked, this, [this] { request(-1); });
    QObject::connect(m_increase, &QAbstractButton::clicked, this, [this] { request(+1); });
    updateButtons();
}

// Moves one step and always lands within the limits. With 10 to 5000 in tens, 4995 up gives 5000.
// A value already outside goes to the nearer limit first: 6000 down gives 5000, not 5990, and 4 up
// gives 10, not 14.
qint64 MidiStepper::stepped(qint64 value, int direction, int minimum, int maximum, int step)
{
    if (direction < 0)
        return value > maximum ? maximum : std::max<qint64>(minimum, value - step);
    return value < minimum ? minimum : std::min<qint64>(maximum, value + step);
}

// Shows the value as given, without clamping, so a stored value outside the limits stays readable.
// It emits nothing, so the owner can call it while handling stepRequested.
void MidiStepper::setValue(qint64 value)
{
    m_value = value;
    m_valueLabel->setText(QString::number(value));
    updateButtons();
}

void MidiStepper::setSuffix(const QString& suffix)
{
    m_suffix->setText(suffix);
}

// Sets a minimum, measured in the suffix's own font; a longer suffix still widens the label.
// Steppers given the same text line up their buttons.
void MidiStepper::reserveSuffixWidth(const QString& widest)
{
    m_suffix->setMinimumWidth(m_suffix->fontMetrics().horizontalAdvance(widest));
}

QString MidiStepper::valueText() const
{
    return m_valueLabel->text();
}

QString MidiStepper::suffix() const
{
    return m_suffix->text();
}

void MidiStepper::updateButtons()
{
    // Beyond a limit only the button leading back stays enabled. A disabled button sends no
    // clicks, so holding one down ends at the limit.
    m_decrease->setEnabled(m_value > m_minimum);
    m_increase->setEnabled(m_value < m_maximum);
}

// At a limit the step yields the same value and nothing is emitted, which matters for keys and
// wheel, as they do not depend on the buttons being enabled.
void MidiStepper::request(int direction)
{
    const qint64 next = stepped(m_value, direction, m_minimum, m_maximum, m_step);
    if (next != m_value)
        Q_EMIT stepRequested(int(next));
}

void MidiStepper::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        return request(+1);
    if (event->key() == Qt::Key_Down)
        return request(-1);
    QWidget::keyPressEvent(event);
}

void MidiStepper::paintEvent(QPaintEvent*)
{
    if (!rurire::hasKeyboardFocus(*this))
        return;
    QPainter painter(this);
    // The ring ends just past the plus button, leaving out the empty stretch after it.
    // QRect::right() is one less than the true edge, hence the + 1: a right() of 227 gives a width
    // of 231.
    rurire::paintFocusRing(painter, QRectF(0, 0, m_increase->geometry().right() + 1 + ringMargin, height()),
        buttonRadius + ringMargin);
}

void MidiStepper::wheelEvent(QWheelEvent* event)
{
    // Without focus the event is passed on, so scrolling a page with the pointer over a stepper
    // does not change its value.
    if (!hasFocus())
        return event->ignore();
    request(event->angleDelta().y() > 0 ? +1 : -1);
}
