/*
 * Builds the widgets once and afterwards only refills, shows or hides them. Changes of the
 * coordinator's state lead to refresh(), which hands the current status to showStatus(); that
 * compares it with m_shown, has a LastTriggerModel work out the contents, and skips what needn't
 * be redrawn. The state is held by reference and must outlive the panel.
 */
#include "UI/Status/LastTriggerPanel.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/AdaptiveGridLayout.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Status/DashboardChips.h"
#include "UI/Status/DashboardStyle.h"
#include "UI/Status/LastTriggerModel.h"
#include "UI/Status/ToneIcon.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

// Compares a copy that has been given the new time, so whatever LastTriggerStatus's own comparison
// covers is covered here too, with no list of fields to maintain.
bool sameApartFromTime(const LastTriggerStatus& shown, const LastTriggerStatus& status)
{
    LastTriggerStatus moved = shown;
    moved.receivedAt = status.receivedAt;
    return moved == status;
}

QWidget* makeWaitingBlock(QWidget* parent)
{
    auto* block = new RoundedPanel(parent);
    block->setObjectName(QStringLiteral("lastTrigger.waiting"));
    block->setFill(TaviTheme::dashboardGrayBottom());
    block->setRadius(12);
    block->setOutline(TaviTheme::dashboardStroke());
    auto* icon = new ToneIcon(
        ToneIcon::chip(), QStringLiteral("iphone.radiowaves.left.and.right"), StatusPillTone::success, block);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(rurire::makeLabel(QStringLiteral("Ready for a song or command from Tavi"),
        TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), Qt::white, block));
    texts->addWidget(new LineLimitedLabel(
        QStringLiteral("Trigger a song, Play, Stop, or another command from the iOS app."),
        TaviTheme::font(TaviTextStyle::caption, QFont::Medium), TaviTheme::muted(), 2, block));
    auto* layout = new QHBoxLayout(block);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    return block;
}

} // namespace

LastTriggerPanel::LastTriggerPanel(RurireState& state, QWidget* parent)
    : RoundedPanel(parent)
    , m_state(state)
{
    rurire::styleDashboardTile(*this, 16);
    // Has to follow styleDashboardTile(), which sets the tiles' outline that this one replaces.
    setOutline(TaviTheme::stroke());

    m_headerIcon = new ToneIcon({34, 10, TaviTheme::pixelSize(TaviTextStyle::title2) * 1.1, 0.12, 0},
        QString(), StatusPillTone::success, this);
    m_title = new FittedLabel(
        QString(), TaviTheme::font(TaviTextStyle::title3, QFont::Bold), Qt::white, 0.82, this);
    m_time = new StatusPill(QString(), StatusPillTone::success, this);
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(3);
    titles->addWidget(rurire::makeLabel(QStringLiteral("Last Trigger"),
        TaviTheme::font(TaviTextStyle::caption, QFont::DemiBold), TaviTheme::muted(), this));
    titles->addWidget(m_title);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(m_headerIcon, 0, Qt::AlignTop);
    header->addLayout(titles, 1);
    header->addWidget(m_time, 0, Qt::AlignTop);

    // The grid has a widget of its own so that both cells can be hidden together; the outer layout
    // then leaves no gap for them.
    m_chips = new QWidget(this);
    auto* grid = new AdaptiveGridLayout(280, 10, 0, m_chips);
    grid->setContentsMargins(0, 0, 0, 0);
    m_firstResult = new DashboardChipView(DashboardChipView::Kind::triggerResult, m_chips);
    m_secondResult = new DashboardChipView(DashboardChipView::Kind::triggerResult, m_chips);
    grid->addWidget(m_firstResult);
    grid->addWidget(m_secondResult);
    m_warning = new DashboardChipView(DashboardChipView::Kind::triggerResult, this);
    m_waiting = makeWaitingBlock(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addLayout(header);
    layout->addWidget(m_chips);
    layout->addWidget(m_warning);
    layout->addWidget(m_waiting);
    layout->addStretch(1);

    // Comes after the children are built, since refresh() writes to them. The direct call fills
    // the panel without waiting for a first change.
    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &LastTriggerPanel::refresh);
    refresh();
}

void LastTriggerPanel::refresh()
{
    showStatus(m_state.lastTriggerStatus());
}

void LastTriggerPanel::showStatus(const LastTriggerStatus& status)
{
    // m_shown is empty before the first call and then equals no status, so the first one is drawn
    // even if it is a default one.
    if (m_shown == status)
        return;
    const LastTriggerModel model(status);
    // Set before the early return below, which would otherwise leave a repeated trigger with its
    // old time.
    m_time->setTitle(model.timeText());
    // The same trigger again, as when the phone sends one note over and over, changes only the time.
    const bool onlyTimeDiffers
        = m_shown && m_shown->hasTrigger() == status.hasTrigger() && sameApartFromTime(*m_shown, status);
    // Stored only after the comparison above, which needs the previous status, yet before the
    // return, so that the next call compares with the newest time. hasTrigger() is compared
    // separately above, since evening out the times would hide a difference that rests on them.
    m_shown = status;
    if (onlyTimeDiffers)
        return;
    m_headerIcon->setSymbol(model.headerSymbol());
    m_title->setText(model.triggerTitle());

    const std::vector<DashboardChip> results = model.resultChips();
    DashboardChipView* const cells[] = {m_firstResult, m_secondResult};
    // resultChips() returns at most two chips, packed from the front: with a MIDI result alone,
    // the first cell shows MIDI and the second is hidden.
    for (std::size_t i = 0; i < 2; ++i) {
        cells[i]->setVisible(i < results.size());
        if (i < results.size())
            cells[i]->setChip(results[i]);
    }
    m_chips->setVisible(!results.empty());
    const std::optional<DashboardChip> warning = model.warningChip();
    m_warning->setVisible(warning.has_value());
    if (warning)
        m_warning->setChip(*warning);
    m_waiting->setVisible(!model.isOnRecord());
}

QString LastTriggerPanel::triggerTitle() const
{
    return m_title->text();
}

QString LastTriggerPanel::timeText() const
{
    return m_time->title();
}
