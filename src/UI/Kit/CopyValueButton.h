#pragma once

// A small square button that copies a text to the clipboard and shows a check mark for a moment.
// The painter draws it for the widget and for list delegates alike. Main thread only.

#include "UI/Kit/KitButton.h"

#include <QRectF>
#include <QString>

class QPainter;

struct CopyValueButtonPainter
{
    static constexpr int side = 26;
    static void paint(QPainter& painter, const QRectF& rect, bool copied, bool enabled, bool focused);
    static QString symbol(bool copied);
    static QString toolTip(const QString& label, bool copied);
    static QString accessibleName(const QString& label);
};

class CopyValueButton : public KitButton
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value)
    Q_PROPERTY(bool copied READ isCopied)
    Q_PROPERTY(QString symbol READ symbol)

public:
    // How long the copied look lasts after a click.
    static constexpr int copiedLookMs = 1200;

    CopyValueButton(const QString& value, const QString& label, QWidget* parent = nullptr);

    const QString& value() const { return m_value; }
    const QString& label() const { return m_label; }
    bool isCopied() const { return m_copied; }
    QString symbol() const { return CopyValueButtonPainter::symbol(m_copied); }
    void setValue(const QString& value);
    void setLabel(const QString& label);

    QSize sizeHint() const override { return {CopyValueButtonPainter::side, CopyValueButtonPainter::side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void copy();
    void setCopied(bool copied);

    QString m_value;
    QString m_label;
    bool m_copied = false;
};
