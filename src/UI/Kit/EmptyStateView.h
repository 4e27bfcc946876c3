#pragma once

// A centred placeholder box: a large symbol, a title and a wrapping message. The painter draws it for
// the widget and for list delegates alike. Main thread only.

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

struct EmptyStateViewPainter
{
    static int heightForWidth(int width, const QString& title, const QString& message);
    static void paint(QPainter& painter, const QRectF& rect, const QString& systemImage, const QString& title,
        const QString& message);
};

class EmptyStateView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString message READ message)
    Q_PROPERTY(QString symbol READ systemImage)

public:
    EmptyStateView(
        const QString& systemImage, const QString& title, const QString& message, QWidget* parent = nullptr);

    const QString& systemImage() const { return m_systemImage; }
    const QString& title() const { return m_title; }
    const QString& message() const { return m_message; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    QString m_title;
    QString m_message;
};
