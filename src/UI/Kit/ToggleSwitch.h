#pragma once

// An on/off switch tinted red when on. Drive the bridge from clicked(bool), which only a user causes;
// set the shown state from the bridge under a QSignalBlocker. Main thread only.

#include "UI/Kit/KitButton.h"

#include <QRectF>

class QPainter;

struct ToggleSwitchPainter
{
    static constexpr int width = 38;
    static constexpr int height = 22;
    static void paint(QPainter& painter, const QRectF& rect, bool on, bool enabled, bool focused);
};

class ToggleSwitch : public KitButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {ToggleSwitchPainter::width, ToggleSwitchPainter::height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
