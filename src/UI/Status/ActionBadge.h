#pragma once

// A small capsule with a title and an arrow that marks a dashboard tile or the hero's Arm control as
// clickable. A pill in all but its look. The painter draws it for the widget and for list delegates
// alike. Main thread only.

#include "UI/Kit/StatusPill.h"

struct ActionBadgePainter
{
    static QSize sizeHint(const QString& title);
    static void paint(QPainter& painter, const QRectF& rect, const QString& title, StatusPillTone tone);
};

class ActionBadge : public StatusPill
{
    Q_OBJECT

public:
    using StatusPill::StatusPill;

    QSize sizeHint() const override { return ActionBadgePainter::sizeHint(title()); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
