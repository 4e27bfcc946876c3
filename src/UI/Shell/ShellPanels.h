#pragma once

// The small panels of the window's frame: the background picture, the armed warning and the last-error
// panel above each tab's content. Main thread only.

#include "UI/Kit/RoundedPanel.h"

#include <QPixmap>
#include <QWidget>

class LineLimitedLabel;

// The full-window picture under a darkening gradient.
class TaviBackground : public QWidget
{
    Q_OBJECT

public:
    explicit TaviBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The artwork and its shade, drawn once per size: a repaint under a changed label then only copies
    // pixels.
    QPixmap m_rendered;
};

class ArmedWarningPanel : public RoundedPanel
{
    Q_OBJECT

public:
    explicit ArmedWarningPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ErrorPanel : public RoundedPanel
{
    Q_OBJECT
    Q_PROPERTY(QString message READ message)

public:
    explicit ErrorPanel(const QString& message, QWidget* parent = nullptr);

    const QString& message() const;
    void setMessage(const QString& message);
    LineLimitedLabel* messageLabel() const { return m_message; }

private:
    LineLimitedLabel* m_message;
};
