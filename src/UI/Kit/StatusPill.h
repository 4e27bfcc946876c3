#pragma once

// A coloured status capsule: a dot in the tone colour and a one-line title. The painter draws it for the
// widget and for list delegates alike. Main thread only.

#include "UI/Kit/TaviTheme.h"

#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

struct StatusPillPainter
{
    static QSize sizeHint(const QString& title);
    static void paint(QPainter& painter, const QRectF& rect, const QString& title, StatusPillTone tone);
};

class StatusPill : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)

public:
    using Tone = StatusPillTone;

    StatusPill(const QString& title, StatusPillTone tone, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    StatusPillTone tone() const { return m_tone; }
    void setTitle(const QString& title);
    void setTone(StatusPillTone tone);
    void set(const QString& title, StatusPillTone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    StatusPillTone m_tone;
};
