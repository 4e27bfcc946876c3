#pragma once

// The standard text button in four styles: an optional icon and a one-line title on a rounded fill.
// The painter draws it for the widget and for list delegates alike. Main thread only.

#include "UI/Kit/KitButton.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

enum class TaviButtonStyle { primary, secondary, destructive, stop };

struct TaviButtonPainter
{
    struct Look
    {
        QString title;
        QString systemImage; // empty: no icon
        TaviButtonStyle style = TaviButtonStyle::secondary;
        bool enabled = true;
        bool pressed = false;
        bool focused = false; // the keyboard's focus ring
    };
    static QSize sizeHint(const QString& title, bool hasIcon);
    static QSize minimumSizeHint(bool hasIcon);
    static QColor fill(TaviButtonStyle style);
    static QColor outline(TaviButtonStyle style);
    static void paint(QPainter& painter, const QRectF& rect, const Look& look);
};

class TaviButton : public KitButton
{
    Q_OBJECT
    Q_PROPERTY(QString symbol READ systemImage)

public:
    using Style = TaviButtonStyle;

    TaviButton(const QString& title, const QString& systemImage, TaviButtonStyle style, bool fillsWidth,
        std::function<void()> action, QWidget* parent = nullptr);

    const QString& systemImage() const { return m_systemImage; }
    TaviButtonStyle style() const { return m_style; }
    bool fillsWidth() const { return m_fillsWidth; }
    void setTitle(const QString& title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    TaviButtonStyle m_style;
    bool m_fillsWidth;
};
