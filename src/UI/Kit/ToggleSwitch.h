#pragma once

// An on/off switch tinted red when on. Drive the bridge from clicked(bool), which only a user causes;
// set the shown state from the bridge under a QSignalBlocker. Main thread only.

#include "UI/Kit/KitButton.h"

#include <QRectF>

class QPainter;

struct ToggleSwitchPainter
{
    static constexpr int width = 38; // the track
    static constexpr int height = 22;
    // Room around the track for the focus ring, which lies outside it: on the red track a ring on its edge
    // would hardly show.
    static constexpr int ringMargin = 3;
    static void paint(QPainter& painter, const QRectF& rect, bool on, bool enabled, bool focused);
};

class ToggleSwitch : public KitButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override
    {
        return {ToggleSwitchPainter::width + 2 * ToggleSwitchPainter::ringMargin,
            ToggleSwitchPainter::height + 2 * ToggleSwitchPainter::ringMargin};
    }

protected:
    void paintEvent(QPaintEvent* event) override;
};
