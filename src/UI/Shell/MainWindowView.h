#pragma once

// The main window: the frame around every tab (background, header, tab bar, the scroll area with the
// armed warning and the error panel, footer) and the lifecycle that drives the bridge: the first showing
// starts the server and, 0.8 s later, the outputs; two timers tick while it is shown; closing stops the
// server and the MIDI source. Main thread only.

#include "UI/Shell/RurireMainTab.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>

class ArmedWarningPanel;
class ErrorPanel;
class HeaderPanel;
class QScrollArea;
class QVBoxLayout;
class RurireSettings;
class RurireState;
class RurireStatusFooter;
class RurireTabBar;
class RurireWindowServices;
class WindowConfigurator;

class MainWindowView : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int connectDelayMs = 800;
    static constexpr int pairingTickMs = 1000;
    static constexpr int statusTickMs = 5000;

    // `services` null: the coordinator's own. `frameSettings` may be null: the frame is then not kept.
    MainWindowView(RurireState& state, std::unique_ptr<RurireWindowServices> services,
        RurireSettings* frameSettings, QWidget* parent = nullptr);
    ~MainWindowView() override;

    RurireMainTab selectedTab() const { return m_selectedTab; }
    void selectTab(RurireMainTab tab);
    // The page the selected tab shows now.
    QWidget* currentPage() const { return m_page; }
    bool didStartRurireServices() const { return m_didStartRurireServices; }

    // Brings the window to the front, de-minimised, and activates it.
    void bringForward();

    void pairingTick();
    void statusTick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildHeader(QWidget& root);
    QWidget* buildContent(QWidget& root);
    QScrollArea* buildScrollArea(QWidget& content);
    void refresh();
    QTimer* makeTimer(const QString& name, int intervalMs, void (MainWindowView::*tick)());

    RurireState& m_state;
    std::unique_ptr<RurireWindowServices> m_services;
    WindowConfigurator* m_configurator;
    HeaderPanel* m_header;
    RurireTabBar* m_tabBar;
    QScrollArea* m_scroll;
    QVBoxLayout* m_scrollColumn;
    ArmedWarningPanel* m_armedWarning;
    ErrorPanel* m_errorPanel;
    RurireStatusFooter* m_footer;
    QPointer<QWidget> m_page;
    RurireMainTab m_selectedTab = RurireMainTab::status;
    bool m_didStartRurireServices = false;
    QTimer* m_pairingTimer;
    QTimer* m_proToolsStatusTimer;
};
