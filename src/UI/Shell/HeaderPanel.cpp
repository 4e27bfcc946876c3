/*
 * Lays out the title image and three pills in a row, then keeps the pills in step with the
 * coordinator. The reading of the state is left to HeaderModel::from; refresh only copies the
 * resulting titles, tones and visibility into the pills. The title image is fixed once built and
 * takes no part in a refresh.
 */
#include "UI/Shell/HeaderPanel.h"

#include "Coordinator/RurireState.h"
#include "Model/RurireProduct.h"
#include "UI/Kit/PanelPieces.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Shell/ShellModels.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// The wordmark, 184 wide, scaled to fit.
class TitleImage final : public QWidget
{
public:
    explicit TitleImage(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("header.title"));
        setAccessibleName(rurire::productName());
        const qreal aspect = TaviIcons::assetAspect(QStringLiteral("TaviTitle"));
        // The aspect is width over height, so the height follows from the fixed width: an aspect
        // of 4 would give 184 / 4 = 46.
        setFixedSize(184, qRound(184 / aspect));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TaviIcons::paintAsset(painter, QRectF(rect()), QStringLiteral("TaviTitle"), TaviIcons::Scaling::fit);
    }
};

// The empty title and neutral tone are placeholders, replaced before the constructor ends.
StatusPill* makePill(const QString& name, QWidget* parent)
{
    auto* pill = new StatusPill(QString(), StatusPillTone::neutral, parent);
    pill->setObjectName(name);
    return pill;
}

} // namespace

HeaderPanel::HeaderPanel(RurireState& state, QWidget* parent)
    : RoundedPanel(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("header"));
    setFill(TaviTheme::black(0.48));
    setRadius(18);
    setOutline(TaviTheme::stroke());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(16);
    row->addWidget(new TitleImage(this), 0, Qt::AlignVCenter);
    rurire::addSpacer(*row, 12);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    m_connection = makePill(QStringLiteral("header.connectionPill"), this);
    m_armed = makePill(QStringLiteral("header.armedPill"), this);
    m_pairing = makePill(QStringLiteral("header.pairingPill"), this);
    // This pill has a single text and tone, set here once; refresh merely shows or hides it.
    m_pairing->set(QStringLiteral("Pairing Enabled"), StatusPillTone::warning);
    pills->addWidget(m_connection);
    pills->addWidget(m_armed);
    pills->addWidget(m_pairing);
    row->addLayout(pills);
    // The header takes all the width it is offered but keeps the height of its size hint, so a
    // taller window gives it no extra room.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &HeaderPanel::refresh);
    // Until this call the connection and armed pills have no text and the pairing pill has not
    // been hidden.
    refresh();
}

void HeaderPanel::refresh()
{
    const HeaderModel model = HeaderModel::from(m_state);
    m_connection->set(model.connection.title, model.connection.tone);
    m_armed->set(model.armed.title, model.armed.tone);
    m_pairing->setVisible(model.showsPairing);
}
