#pragma once

// The "Doruri Connection" card of the Settings tab: opens and closes pairing, shows the QR code, the
// six-digit code, the countdown and the bridge URL, lists the paired phones and revokes them all.
// Main thread only; it reads the coordinator and calls its pairing operations.

#include "Model/PairedDevice.h"
#include "UI/Settings/QRCodeView.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class CopyValueButton;
class LineLimitedLabel;
class QHBoxLayout;
class QLabel;
class QLayout;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class RurireState;
class StatusPill;
class StatusRow;
class TaviButton;
class TaviCard;

class PairingPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int deviceNameLines = 2;
    // While the panel shows, the local address is looked up this often, so that the QR code and the URL
    // follow a network joined or a lease renewed meanwhile.
    static constexpr int addressLookupIntervalMs = 3000;

    explicit PairingPanel(RurireState& state, const QLocale& locale = QLocale(), QWidget* parent = nullptr);
    ~PairingPanel() override;

    // The QR view while pairing is on; null while it is off.
    QRCodeView* qrCodeView() const { return m_qrCode; }
    // For tests: the maker each new QR view uses.
    void setQRImageMaker(std::function<QImage(const QString&)> maker) { m_qrMaker = std::move(maker); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct DeviceRow
    {
        QWidget* row;
        LineLimitedLabel* name;
        QLabel* lastSeen;
    };

    QLayout* buildHeader();
    QWidget* buildCodeArea();
    QWidget* buildOnLayout();
    QLayout* buildDevices();
    void refresh();
    void refreshDevices();
    DeviceRow addDeviceRow();

    RurireState& m_state;
    QLocale m_locale;
    TaviCard* m_card;
    StatusPill* m_pill;
    TaviButton* m_enable;
    TaviButton* m_disable;
    QStackedWidget* m_codeArea;
    QHBoxLayout* m_onLayout;
    QPointer<QRCodeView> m_qrCode;
    std::function<QImage(const QString&)> m_qrMaker;
    LineLimitedLabel* m_onCode;
    LineLimitedLabel* m_onExpires;
    LineLimitedLabel* m_onURL;
    CopyValueButton* m_onURLCopy;
    std::unique_ptr<StatusRow> m_offURL;
    std::unique_ptr<StatusRow> m_offCode;
    QLabel* m_noDevices;
    QWidget* m_deviceRows;
    QVBoxLayout* m_deviceLayout;
    std::vector<DeviceRow> m_devices;
    TaviButton* m_revoke;
    QTimer* m_addressLookup;
};
