#pragma once

// The window's frame: restored from the settings before the first showing, sized and centred on the
// screen once when it is too small, brought forward once, and saved on close and after moves and resizes.
// Main thread only.

#include <QObject>
#include <QRectF>
#include <QTimer>

#include <optional>

class QWidget;
class RurireSettings;

class WindowConfigurator : public QObject
{
public:
    // The settings key of the saved frame.
    static QString autosaveName();

    // `settings` may be null: then nothing is restored or saved.
    WindowConfigurator(QWidget& window, RurireSettings* settings);

    // Once per window, before it is first shown.
    void configureOnce();
    // Brings the window forward and activates the application; best effort on some window systems.
    static void bringForward(QWidget& window);
    void save();

    // A frame below 700 × 500 becomes min(V, max(0.72 V, 1100 × 720)), centred on the screen's visible
    // frame V (without a screen, (80, 80, 1200 × 800)); any other frame stays (none).
    static std::optional<QRectF> resizedFrame(const QRectF& frame, const std::optional<QRectF>& visibleFrame);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    RurireSettings* m_settings;
    QTimer m_saveSoon;
    bool m_configured = false;
};
