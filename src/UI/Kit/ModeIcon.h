#pragma once

// A square icon tile showing an application picture or a symbol. The painter draws it for the widget
// and for list delegates alike. Main thread only.

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

struct ModeIconPainter
{
    static void paint(
        QPainter& painter, const QRectF& rect, const QString& systemImage, const QString& assetImage);
};

class ModeIcon : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString symbol READ systemImage)
    Q_PROPERTY(QString asset READ assetImage)

public:
    // Empty names mean "none".
    ModeIcon(const QString& systemImage, const QString& assetImage, int size, QWidget* parent = nullptr);

    const QString& systemImage() const { return m_systemImage; }
    const QString& assetImage() const { return m_assetImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    QString m_assetImage;
};
