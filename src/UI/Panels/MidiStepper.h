#pragma once

// A stepper for one MIDI value: the value as a plain integer, a suffix, and "−" / "+" buttons. Only the
// user's steps are signalled, and never to a value outside the range: a stored value outside it shows
// as stored, and its first step goes to the nearest bound. Takes the focus by Tab or click and ignores
// the wheel, so a value never changes under a scrolling pointer. Main thread only.

#include <QWidget>

class QLabel;
class QToolButton;

class MidiStepper : public QWidget
{
    Q_OBJECT

public:
    MidiStepper(const QString& label, int minimum, int maximum, int step, QWidget* parent = nullptr);

    void setValue(qint64 value); // shows the stored value, whatever it is
    void setSuffix(const QString& suffix);
    qint64 value() const { return m_value; }
    QString valueText() const;
    QString suffix() const;
    QToolButton* decreaseButton() const { return m_decrease; }
    QToolButton* increaseButton() const { return m_increase; }

    // The value one step down or up from `value`, kept in the range; `value` itself when already at the
    // bound.
    static qint64 stepped(qint64 value, int direction, int minimum, int maximum, int step);

Q_SIGNALS:
    void stepRequested(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void request(int direction);
    void updateButtons();

    int m_minimum;
    int m_maximum;
    int m_step;
    qint64 m_value = 0;
    QLabel* m_valueLabel;
    QLabel* m_suffix;
    QToolButton* m_decrease;
    QToolButton* m_increase;
};
