/*
 * Turns button clicks, arrow keys and wheel turns into step requests, all through request(), which
 * computes the target with stepped() and emits it. A step never changes the widget's own value:
 * the receiver of stepRequested has to call setValue(), which updates the number and the buttons.
 * Until that call, a further step starts from the old value again.
 */
#include "UI/Panels/MidiStepper.h"

#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QWheelEvent>

MidiStepper::MidiStepper(const QString& label, int minimum, int maximum, int step, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_valueLabel(
          rurire::makeLabel(QString(), TaviTheme::monoDigitFont(TaviTextStyle::subheadline), Qt::white))
    , m_suffix(rurire::makeLabel(QString(), TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted()))
    , m_decrease(new QToolButton)
    , m_increase(new QToolButton)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_valueLabel->setFixedWidth(52);
    row->addWidget(m_valueLabel);
    row->addWidget(m_suffix, 1);
    m_decrease->setText(QStringLiteral("\u2212"));
    m_increase->setText(QStringLiteral("+"));
    m_decrease->setAccessibleName(QStringLiteral("Decrease ") + label);
    m_increase->setAccessibleName(QStringLiteral("Increase ") + label);
    for (QToolButton* button : {m_decrease, m_increase}) {
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoRepeat(false);
        row->addWidget(button);
    }
    QObject::connect(m_decrease, &QToolButton::clicked, this, [this] { request(-1); });
    QObject::connect(m_increase, &QToolButton::clicked, this, [this] { request(+1); });
    updateButtons();
}

// A value outside the range lands on the nearer bound whichever way it is stepped; inside the
// range the step is cut off at the bound. With a range of 1 to 127 and a step of 10, 125 goes up
// to 127, and a stored 200 goes down to 127, not to 190.
qint64 MidiStepper::stepped(qint64 value, int direction, int minimum, int maximum, int step)
{
    if (direction < 0)
        return value > maximum ? maximum : std::max<qint64>(minimum, value - step);
    return value < minimum ? minimum : std::min<qint64>(maximum, value + step);
}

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
    m_decrease->setEnabled(m_value > m_minimum);
    m_increase->setEnabled(m_value < m_maximum);
}

void MidiStepper::request(int direction)
{
    // At a bound nothing is emitted, so an arrow key held there sends no repeats. The cast to int
    // loses nothing, because the result lies between two int bounds.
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

void MidiStepper::wheelEvent(QWheelEvent* event)
{
    // Without the focus the event stays ignored, so Qt offers it to the parent, where a scroll
    // area can use it.
    if (!hasFocus())
        return event->ignore();
    request(event->angleDelta().y() > 0 ? +1 : -1);
}
