#pragma once

// A square plain-style button that shows one symbol on a soft rounded fill, such as the details buttons
// of the command and song rows. The painter draws it for the widget and for list delegates alike.
// Main thread only.

#include "UI/Kit/KitButton.h"

#include <QRectF>
#include <QString>

class QPainter;

struct IconButtonPainter
{
    static constexpr int side = 36;

    struct Look
    {
        QString symbol;
        bool pressed = false;
        bool focused = false;
    };
    static void paint(QPainter& painter, const QRectF& rect, const Look& look);
};

class IconButton : public KitButton
{
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol)

public:
    explicit IconButton(const QString& symbol, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);

    QSize sizeHint() const override { return {IconButtonPainter::side, IconButtonPainter::side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};
