#pragma once

// A stepper for one MIDI value: the value as a plain integer, a suffix, and "−" / "+" buttons beside
// them. Only the user's steps are signalled, and never to a value outside the range: a stored value
// outside it shows as stored, and its first step goes to the nearest bound. A button held down steps
// again and again. Takes the focus by Tab or click and ignores the wheel, so a value never changes under
// a scrolling pointer. Main thread only.

#include "UI/Kit/KitButton.h"

#include <QWidget>

class QLabel;

// One painted "−" or "+" button of the stepper.
class StepButton : public KitButton
{
    Q_OBJECT

public:
    static constexpr int repeatDelayMs = 350;
    static constexpr int repeatIntervalMs = 60;

    StepButton(const QString& glyph, const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class MidiStepper : public QWidget
{
    Q_OBJECT

public:
    MidiStepper(const QString& label, int minimum, int maximum, int step, QWidget* parent = nullptr);

    void setValue(qint64 value); // shows the stored value, whatever it is
    void setSuffix(const QString& suffix);
    // Keeps the suffix at least as wide as `widest`, so the buttons of several steppers line up.
    void reserveSuffixWidth(const QString& widest);
    qint64 value() const { return m_value; }
    QString valueText() const;
    QString suffix() const;
    QAbstractButton* decreaseButton() const { return m_decrease; }
    QAbstractButton* increaseButton() const { return m_increase; }

    // The value one step down or up from `value`, kept in the range; `value` itself when already at the
    // bound.
    static qint64 stepped(qint64 value, int direction, int minimum, int maximum, int step);

Q_SIGNALS:
    void stepRequested(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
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
    StepButton* m_decrease;
    StepButton* m_increase;
};
