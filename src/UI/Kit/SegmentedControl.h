#pragma once

// A row of segments of which exactly one is chosen, painted by the kit: a soft track with the chosen
// segment filled in the accent colour. The user chooses by click, or by Tab to a segment and the arrow
// keys or Return. Main thread only.

#include "UI/Kit/KitButton.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

class SegmentButton : public KitButton
{
    Q_OBJECT

public:
    explicit SegmentButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    // Chooses a segment without telling anyone, as a refresh does.
    void setSelectedIndex(int index);
    SegmentButton* segment(int index) const { return m_segments.value(index); }
    int count() const { return int(m_segments.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user chose a segment other than the chosen one.
    void selected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class SegmentButton;
    void step(SegmentButton* from, int direction);

    QButtonGroup* m_group;
    QList<SegmentButton*> m_segments;
    int m_current = 0;
};
