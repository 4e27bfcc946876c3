#pragma once

// A toned icon beside a value and its title, on a soft rounded box. The painter draws it for the widget
// and for list delegates alike. Main thread only.

#include "UI/Kit/TaviTheme.h"

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

struct InfoTilePainter
{
    static int height();
    static void paint(QPainter& painter, const QRectF& rect, const QString& title, const QString& value,
        const QString& systemImage, StatusPillTone tone);
};

class InfoTile : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString value READ value)
    Q_PROPERTY(QString symbol READ systemImage)

public:
    InfoTile(const QString& title, const QString& value, const QString& systemImage, StatusPillTone tone,
        QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& value() const { return m_value; }
    const QString& systemImage() const { return m_systemImage; }
    StatusPillTone tone() const { return m_tone; }
    void set(const QString& value, const QString& systemImage, StatusPillTone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_value;
    QString m_systemImage;
    StatusPillTone m_tone;
};
