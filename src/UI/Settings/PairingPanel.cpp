/*
 * Builds the card's widgets once in the constructor and afterwards rewrites them in place: refresh
 * reads the coordinator and pushes its values into the widgets that the build methods stored in
 * members. A button's click changes nothing in the panel itself; it calls a pairing operation, and
 * the card shows the outcome when refresh next runs. Two things come and go after construction:
 * the QR view, which lives as long as pairing is on, and the device rows. A timer running between
 * the show and hide events keeps asking for the local address. All build methods must have run
 * before the first refresh, which uses what they created.
 */
#include "UI/Settings/PairingPanel.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/DateTexts.h"
#include "UI/Kit/PanelPieces.h"
#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/StatusRow.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Settings/QRCodeView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QGridLayout* makeRowGrid()
{
    auto* grid = new QGridLayout;
    StatusRow::prepareGrid(*grid, 12, 10);
    return grid;
}

// A caption above its value, as the values beside the QR code stand: the column there is too narrow for
// the grid's 132-wide labels.
void addCaption(QVBoxLayout& column, const QString& caption)
{
    column.addWidget(rurire::makeLabel(
        caption, TaviTheme::font(TaviTextStyle::caption, QFont::DemiBold), TaviTheme::muted()));
}

// Starts empty; refresh supplies the text through setFullText. The value keeps to one line and is
// cut at its end unless the caller asks for another elision, as the URL does.
LineLimitedLabel* makeValue(
    const QFont& font, const QColor& color, const char* name, Qt::TextElideMode elide = Qt::ElideRight)
{
    auto* value = new LineLimitedLabel(QString(), font, color, 1);
    value->setSingleLine(elide);
    value->setSelectable(true);
    value->setObjectName(QLatin1String(name));
    return value;
}

// The six digits large enough to read from across a stage.
QFont pairingCodeFont()
{
    QFont font = TaviTheme::systemFont(34, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    return font;
}

} // namespace

PairingPanel::PairingPanel(RurireState& state, const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_locale(locale)
    , m_qrMaker(&QRCodeView::makeQRCodeImage)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new TaviCard({.title = QStringLiteral("Doruri Connection"),
                              .systemImage = QStringLiteral("qrcode"),
                              .subtitle = QStringLiteral("Pair Tavi on your iPhone or iPad with this Mac."),
                              .minHeight = 430},
        this);
    outer->addWidget(m_card);
    QVBoxLayout* content = m_card->contentLayout();
    content->setSpacing(16);

    // The order of these additions is the order on the card, from top to bottom.
    content->addLayout(buildHeader());
    content->addWidget(buildCodeArea());
    content->addWidget(rurire::makeDivider());

    content->addLayout(buildDevices());

    auto* revokeRow = new QHBoxLayout;
    revokeRow->addStretch(1);
    // Built without regard to the device list; refreshDevices enables it only while at least one
    // device is paired.
    m_revoke = new TaviButton(QStringLiteral("Revoke All Devices"), QStringLiteral("trash"),
        TaviButtonStyle::destructive, false, [this] { m_state.pairing().revokeAllDevices(); });
    m_revoke->setObjectName(QStringLiteral("pairing.revoke"));
    revokeRow->addWidget(m_revoke);
    content->addLayout(revokeRow);

    // Only set up here: showEvent starts it and hideEvent stops it.
    m_addressLookup = new QTimer(this);
    m_addressLookup->setObjectName(QStringLiteral("pairing.addressLookup"));
    m_addressLookup->setInterval(addressLookupIntervalMs);
    QObject::connect(
        m_addressLookup, &QTimer::timeout, this, [this] { m_state.pairing().refreshLocalIPAddress(); });

    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &PairingPanel::refresh);
    // Has to stay last. The value labels are still empty and no QR view exists, so this call gives
    // the card its first real content, and it touches widgets from every build method.
    refresh();
}

// Defaulted here and not in the header, because the unique_ptr members need the full StatusRow
// type to delete it and the header only declares that class.
PairingPanel::~PairingPanel() = default;

void PairingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked for at once, as the address may have changed while the panel was hidden and the
    // timer's first tick comes only after a whole interval.
    m_state.pairing().refreshLocalIPAddress();
    m_addressLookup->start();
}

void PairingPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_addressLookup->stop();
}

// The widgets are made without a parent. They get one when the constructor adds the returned
// layout to the card's content layout.
QLayout* PairingPanel::buildHeader()
{
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_pill = new StatusPill(QStringLiteral("Disabled"), StatusPillTone::neutral);
    m_pill->setObjectName(QStringLiteral("pairing.pill"));
    // Unlike Disable, this button is left alone by refresh, so a click while pairing is already on
    // calls enablePairing again.
    m_enable = new TaviButton(QStringLiteral("Enable Pairing"), QStringLiteral("qrcode"),
        TaviButtonStyle::primary, false, [this] { m_state.pairing().enablePairing(); });
    m_enable->setObjectName(QStringLiteral("pairing.enable"));
    m_enable->setToolTip(QStringLiteral("Shows a temporary QR code and pairing code for Tavi."));
    m_disable = new TaviButton(QStringLiteral("Disable"), QStringLiteral("xmark.circle"),
        TaviButtonStyle::secondary, false, [this] { m_state.pairing().disablePairing(); });
    m_disable->setObjectName(QStringLiteral("pairing.disable"));
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_enable);
    header->addWidget(m_disable);
    return header;
}

// The order of the two pages is an agreement with refresh: index 0 is the page for pairing off,
// index 1 the page for pairing on. Both are built now, whatever the current state; just the QR
// view is left for refresh to add.
QWidget* PairingPanel::buildCodeArea()
{
    m_codeArea = new QStackedWidget;
    auto* off = new QWidget;
    auto* offGrid = makeRowGrid();
    off->setLayout(offGrid);
    offGrid->setContentsMargins(0, 0, 0, 0);
    // The URL goes in twice, as the text shown and as the value to copy. refresh has to update
    // both, with setValue and setCopyValue, or the button would copy an old address.
    m_offURL = std::make_unique<StatusRow>(
        *offGrid, 0, QStringLiteral("Doruri URL"), m_state.rurireURL(), Qt::white, m_state.rurireURL());
    m_offURL->valueWidget()->setSingleLine(Qt::ElideMiddle);
    m_offURL->valueWidget()->setObjectName(QStringLiteral("pairing.url"));
    m_offCode = std::make_unique<StatusRow>(*offGrid, 1, QStringLiteral("Pairing Code"),
        QStringLiteral("Enable pairing to show code"), TaviTheme::dim());
    m_offCode->valueWidget()->setObjectName(QStringLiteral("pairing.codeHint"));
    // The empty third row takes the spare height, so the two real rows stay together at the top.
    offGrid->setRowStretch(2, 1);
    m_codeArea->addWidget(off);
    m_codeArea->addWidget(buildOnLayout());
    return m_codeArea;
}

// Makes the "None" label and the container for the rows. refreshDevices shows exactly one of the
// two, depending on whether the list is empty.
QLayout* PairingPanel::buildDevices()
{
    auto* devices = new QVBoxLayout;
    devices->setSpacing(8);
    devices->addWidget(rurire::makeLabel(QStringLiteral("Paired Devices"),
        TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), Qt::white));
    m_noDevices = rurire::makeLabel(
        QStringLiteral("None"), TaviTheme::font(TaviTextStyle::subheadline), TaviTheme::dim());
    m_noDevices->setObjectName(QStringLiteral("pairing.noDevices"));
    devices->addWidget(m_noDevices);
    // The rows get a widget of their own so that one setVisible call hides or shows them all,
    // together with their spacing.
    m_deviceRows = new QWidget;
    m_deviceLayout = new QVBoxLayout(m_deviceRows);
    m_deviceLayout->setContentsMargins(0, 0, 0, 0);
    m_deviceLayout->setSpacing(8);
    devices->addWidget(m_deviceRows);
    return devices;
}

// Builds the text column only. The place at index 0 of m_onLayout, to the left of the column, is
// where refresh inserts the QR view, so anything added before the column here would end up to its
// right.
QWidget* PairingPanel::buildOnLayout()
{
    auto* on = new QWidget;
    m_onLayout = new QHBoxLayout(on);
    m_onLayout->setContentsMargins(0, 0, 0, 0);
    m_onLayout->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    const QFont valueFont = TaviTheme::monoDigitFont(TaviTextStyle::subheadline);
    addCaption(*column, QStringLiteral("Pairing Code"));
    m_onCode = makeValue(pairingCodeFont(), Qt::white, "pairing.code");
    column->addWidget(m_onCode);
    // Comes on top of the column's own spacing of 3, so a caption stands closer to its value than
    // to the group above it.
    column->addSpacing(7);
    addCaption(*column, QStringLiteral("Expires In"));
    m_onExpires = makeValue(valueFont, TaviTheme::red(), "pairing.expires");
    column->addWidget(m_onExpires);
    column->addSpacing(7);
    addCaption(*column, QStringLiteral("Doruri URL"));
    auto* urlRow = new QHBoxLayout;
    urlRow->setSpacing(8);
    // An address never breaks; where even one line is too narrow its middle gives way.
    m_onURL = makeValue(valueFont, Qt::white, "pairing.url", Qt::ElideMiddle);
    m_onURLCopy = new CopyValueButton(m_state.rurireURL(), QStringLiteral("doruri url"));
    urlRow->addWidget(m_onURL, 0, Qt::AlignVCenter);
    urlRow->addWidget(m_onURLCopy, 0, Qt::AlignVCenter);
    // Takes the rest of the row, so the copy button stays right behind the address.
    urlRow->addStretch(1);
    column->addLayout(urlRow);
    column->addStretch(1);
    m_onLayout->addLayout(column, 1);
    return on;
}

// Safe to repeat with an unchanged state: it sets the same values again and creates or deletes the
// QR view only when pairing has switched since the last call.
void PairingPanel::refresh()
{
    const bool pairing = m_state.pairing().isPairingEnabled();
    m_pill->set(pairing ? QStringLiteral("Enabled") : QStringLiteral("Disabled"),
        pairing ? StatusPillTone::warning : StatusPillTone::neutral);
    m_disable->setEnabled(pairing);
    if (pairing && !m_qrCode) {
        // A fresh view for every session shown: it starts with nothing rendered.
        m_qrCode = new QRCodeView(nullptr, m_qrMaker);
        m_qrCode->setObjectName(QStringLiteral("pairing.qr"));
        // The view was made without a parent; inserting it hands it to the page, which owns it
        // from then on. The stretch of 0 leaves the spare width to the text column.
        m_onLayout->insertWidget(0, m_qrCode, 0, Qt::AlignTop);
    } else if (!pairing && m_qrCode) {
        // m_qrCode is a QPointer and turns null with this delete. The payload step below is
        // therefore skipped, and the next session finds no view and builds a new one.
        delete m_qrCode;
    }
    if (m_qrCode)
        m_qrCode->setPayload(m_state.pairingPayloadJSON());
    // The page is switched before the height is taken, because currentWidget must already be the
    // new page. A stacked widget otherwise asks for the height of its tallest page, and the short
    // page would keep the QR code's room below it. The QR view is added or removed above for the
    // same reason: it changes the page's size hint.
    m_codeArea->setCurrentIndex(pairing ? 1 : 0);
    m_codeArea->setFixedHeight(m_codeArea->currentWidget()->sizeHint().height());

    // Both pages get the current URL, including the one not showing.
    const QString url = m_state.rurireURL();
    m_onCode->setFullText(m_state.pairing().pairingCode());
    m_onExpires->setFullText(m_state.pairingExpiresAtText());
    m_onURL->setFullText(url);
    m_onURLCopy->setValue(url);
    m_offURL->setValue(url, Qt::white);
    m_offURL->setCopyValue(url);
    refreshDevices();
}

// Matches rows to devices by position: row i shows devices[i] and has no lasting tie to one phone.
// With three rows and one device left, the last two rows are deleted and the first is refilled
// with whichever device remains.
void PairingPanel::refreshDevices()
{
    const std::vector<PairedDevice>& devices = m_state.pairedDevices();
    m_revoke->setEnabled(!devices.empty());
    m_noDevices->setVisible(devices.empty());
    m_deviceRows->setVisible(!devices.empty());
    // Rows are kept and their texts set in place: a phone's request that moves its last-seen time changes
    // one label, not the list.
    while (m_devices.size() > devices.size()) {
        // Deleting the row's widget also deletes its two labels, which are its children, and takes
        // it out of m_deviceLayout. The pointers in the struct are dangling after this, so the
        // entry has to go at once.
        delete m_devices.back().row;
        m_devices.pop_back();
    }
    while (m_devices.size() < devices.size())
        m_devices.push_back(addDeviceRow());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const PairedDevice& device = devices[i];
        DeviceRow& row = m_devices[i];
        // Set on every pass, since the row may have stood for another device before.
        row.row->setProperty("deviceId", device.deviceId);
        row.name->setFullText(device.deviceName);
        row.lastSeen->setText(QStringLiteral("Last seen ")
            + rurire::dateText(device.lastSeenAt, DateTextStyle::abbreviatedDateMediumTime, m_locale));
    }
}

// Appends an empty row to the layout. The caller must push the result to the end of m_devices, so
// that the vector and the layout keep the same order; the texts are filled in afterwards by
// refreshDevices.
PairingPanel::DeviceRow PairingPanel::addDeviceRow()
{
    auto* row = new RoundedPanel;
    row->setFill(TaviTheme::insetFill());
    row->setRadius(10);
    row->setOutline(Qt::transparent, 0);
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(10, 6, 10, 6);
    stack->setSpacing(2);
    // A long name without spaces wraps within the row, never widening the card.
    auto* name = new LineLimitedLabel(
        QString(), TaviTheme::font(TaviTextStyle::subheadline, QFont::Medium), Qt::white, deviceNameLines);
    name->setObjectName(QStringLiteral("pairing.device.name"));
    stack->addWidget(name);
    QLabel* seen = rurire::makeLabel(QString(), TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted());
    seen->setObjectName(QStringLiteral("pairing.device.lastSeen"));
    stack->addWidget(seen);
    m_deviceLayout->addWidget(row);
    return {row, name, seen};
}
