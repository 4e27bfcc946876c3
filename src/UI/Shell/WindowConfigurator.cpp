#include "UI/Shell/WindowConfigurator.h"

#include "Coordinator/RurireSettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QString WindowConfigurator::autosaveName()
{
    return QStringLiteral("TaviRodiRurireMainWindow");
}

WindowConfigurator::WindowConfigurator(QWidget& window, RurireSettings* settings)
    : QObject(&window)
    , m_window(window)
    , m_settings(settings)
{
    // Moves and resizes come in bursts while the user drags: save once the burst is over.
    m_saveSoon.setSingleShot(true);
    m_saveSoon.setInterval(500);
    QObject::connect(&m_saveSoon, &QTimer::timeout, this, &WindowConfigurator::save);
    window.installEventFilter(this);
}

std::optional<QRectF> WindowConfigurator::resizedFrame(
    const QRectF& frame, const std::optional<QRectF>& visibleFrame)
{
    if (frame.width() >= 700 && frame.height() >= 500)
        return std::nullopt;
    const QRectF visible = visibleFrame.value_or(QRectF(80, 80, 1200, 800));
    const qreal width = qMin(visible.width(), qMax(0.72 * visible.width(), 1100.0));
    const qreal height = qMin(visible.height(), qMax(0.72 * visible.height(), 720.0));
    return QRectF(visible.center().x() - width / 2, visible.center().y() - height / 2, width, height);
}

void WindowConfigurator::configureOnce()
{
    if (m_configured)
        return;
    m_configured = true;
    bool restored = false;
    if (m_settings) {
        if (const std::optional<QByteArray> saved = m_settings->data(autosaveName()))
            restored = m_window.restoreGeometry(*saved);
    }
    // A window that has never been shown has no frame of its own yet: it counts as too small.
    const QRectF frame = restored ? QRectF(m_window.geometry()) : QRectF();
    std::optional<QRectF> visible;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        visible = QRectF(screen->availableGeometry());
    if (const std::optional<QRectF> resized = resizedFrame(frame, visible))
        m_window.setGeometry(resized->toRect());
}

void WindowConfigurator::bringForward(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

void WindowConfigurator::save()
{
    m_saveSoon.stop();
    if (!m_settings)
        return;
    try {
        m_settings->setValue(autosaveName(), m_window.saveGeometry());
    } catch (const SettingsWriteError&) {
        // The frame is a convenience: it still holds in memory and goes out with the next save.
    }
}

bool WindowConfigurator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && m_configured && m_window.isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        m_saveSoon.start();
    return false;
}
