/*
 * Turns a DashboardTile into widgets and its action into a click. The base constructor creates the
 * icon, title and badge, and each subclass constructor adds its own labels and lays them all out.
 * After that setTile() brings in the data: it fills the shared parts, has showContent() fill the
 * rest, then renews the click action and the tool tip. Which trailing element appears and what the
 * tool tip says come from the rule functions in LastTriggerModel.cpp, not from the views.
 */
#include "UI/Status/DashboardTiles.h"

#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Status/ActionBadge.h"
#include "UI/Status/DashboardStyle.h"
#include "UI/Status/LastTriggerModel.h"
#include "UI/Status/ToneIcon.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

// Stacks two widgets that already have the tile as parent. The layout is made without a parent, so
// the caller must add it to another layout, which then owns it.
QVBoxLayout* titleBlock(QWidget* title, QWidget* second)
{
    auto* block = new QVBoxLayout;
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(2);
    block->addWidget(title);
    block->addWidget(second);
    return block;
}

} // namespace

// The shared children are created here but not placed, since the two subclasses arrange them
// differently. showContent() can't be called yet: it is pure virtual at this point and the labels
// it fills don't exist.
DashboardTileView::DashboardTileView(DashboardActionHandler handler, const QFont& titleFont, QWidget* parent)
    : ClickableTile(parent)
    , m_handler(std::move(handler))
{
    rurire::styleDashboardTile(*this, 14);
    m_icon = new ToneIcon(ToneIcon::dashboard(36), QString(), StatusPillTone::neutral, this);
    m_title = rurire::makeLabel(QString(), titleFont, Qt::white, this);
    m_badge = new ActionBadge(QString(), StatusPillTone::neutral, this);
}

void DashboardTileView::setTile(const DashboardTile& tile)
{
    // m_shown lets the first tile through even when it equals the default-constructed m_tile;
    // without it, the action and tool tip of such a tile would not be set.
    if (m_shown && tile == m_tile)
        return;
    m_shown = true;
    m_tile = tile;
    m_icon->setSymbol(tile.systemImage);
    m_icon->setTone(tile.tone);
    m_title->setText(tile.title);
    showContent(tile);
    // Stays empty for a tile without an action, so that the previous tile's action isn't kept. The
    // lambda holds copies of the handler and the kind and needs neither m_handler nor m_tile
    // later.
    std::function<void()> action;
    if (tile.action != DashboardAction::none)
        action = [handler = m_handler, kind = tile.action] { handler(kind); };
    setAction(std::move(action), toolTipFor(tile));
}

DashboardMetricTile::DashboardMetricTile(DashboardActionHandler handler, QWidget* parent)
    : DashboardTileView(std::move(handler), TaviTheme::font(TaviTextStyle::caption, QFont::DemiBold), parent)
{
    setMinimumHeight(106);
    rurire::setLabelColor(titleLabel(), TaviTheme::muted());
    m_value = new FittedLabel(
        QString(), TaviTheme::font(TaviTextStyle::title3, QFont::Bold), Qt::white, 0.76, this);
    m_detail = new LineLimitedLabel(
        QString(), TaviTheme::font(TaviTextStyle::caption, QFont::Medium), TaviTheme::muted(), 2, this);
    m_copy = new CopyValueButton(QString(), QString(), this);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(icon(), 0, Qt::AlignTop);
    header->addLayout(titleBlock(titleLabel(), m_value), 1);
    header->addWidget(badge(), 0, Qt::AlignTop);
    auto* detailRow = new QHBoxLayout;
    detailRow->setSpacing(8);
    detailRow->addWidget(m_detail, 0, Qt::AlignTop);
    detailRow->addWidget(m_copy, 0, Qt::AlignTop);
    detailRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(13, 13, 13, 13);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addLayout(detailRow);
    layout->addStretch(1);
    passMouseThrough({m_copy});
}

void DashboardMetricTile::showContent(const DashboardTile& tile)
{
    m_value->setText(tile.value);
    m_detail->setFullText(tile.detail);
    m_copy->setVisible(tile.detailCopyValue.has_value());
    // An empty value replaces the previous one, so the hidden button doesn't keep the text of an
    // earlier tile.
    m_copy->setValue(tile.detailCopyValue.value_or(QString()));
    m_copy->setLabel(rurire::metricTileCopyLabel(tile));
    const TileTrailing trailing = rurire::metricTileTrailing(tile);
    badge()->set(trailing.badge.title, trailing.badge.tone);
    badge()->setVisible(trailing.kind == TileTrailing::Kind::actionBadge);
}

QString DashboardMetricTile::toolTipFor(const DashboardTile& tile) const
{
    return rurire::metricTileToolTip(tile);
}

// The detail sits under the title and the value below the header, the reverse of the metric tile.
OutputDashboardTile::OutputDashboardTile(DashboardActionHandler handler, QWidget* parent)
    : DashboardTileView(std::move(handler), TaviTheme::font(TaviTextStyle::headline, QFont::DemiBold), parent)
{
    setMinimumHeight(112);
    m_detail = new FittedLabel(
        QString(), TaviTheme::font(TaviTextStyle::caption, QFont::Medium), TaviTheme::muted(), 0.78, this);
    m_pill = new StatusPill(QString(), StatusPillTone::neutral, this);
    m_value = new FittedLabel(
        QString(), TaviTheme::font(TaviTextStyle::title2, QFont::Bold), Qt::white, 0.72, this);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(icon(), 0, Qt::AlignVCenter);
    header->addLayout(titleBlock(titleLabel(), m_detail), 1);
    header->addWidget(badge(), 0, Qt::AlignVCenter);
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(14);
    layout->addLayout(header);
    layout->addWidget(m_value);
    layout->addStretch(1);
    passMouseThrough({});
}

void OutputDashboardTile::showContent(const DashboardTile& tile)
{
    m_detail->setText(tile.detail);
    m_value->setText(tile.value);
    // Badge and pill get the same text and tone, but outputTileTrailing() returns one of their two
    // kinds for every tile, so exactly one of them is made visible.
    const TileTrailing trailing = rurire::outputTileTrailing(tile);
    badge()->set(trailing.badge.title, trailing.badge.tone);
    badge()->setVisible(trailing.kind == TileTrailing::Kind::actionBadge);
    m_pill->set(trailing.badge.title, trailing.badge.tone);
    m_pill->setVisible(trailing.kind == TileTrailing::Kind::pill);
}

QString OutputDashboardTile::toolTipFor(const DashboardTile& tile) const
{
    return rurire::outputTileToolTip(tile);
}
