/*
 * Lays out the hero panel once and then updates it in place. The constructor builds the dot,
 * headline and detail on the left, the Arm tile and two pills on the right, and two chips below.
 * setHero compares the new DashboardHero with the one shown and, if it differs, pushes it to the
 * children. A click on the Arm tile goes out through the callback given to the constructor; the
 * panel itself shows the armed state only after the next setHero.
 */
#include "UI/Status/DashboardHeroPanel.h"

#include "UI/Kit/AdaptiveGridLayout.h"
#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/PanelPieces.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Status/ActionBadge.h"
#include "UI/Status/ClickableTile.h"
#include "UI/Status/DashboardChips.h"

#include <QBoxLayout>
#include <QPainter>
#include <QRadialGradient>

GlowDot::GlowDot(QWidget* parent)
    : QWidget(parent)
{
    // 9 + 2 * 6 = 21 on each side, so the halo's radius of 10.5 just reaches the widget's edge.
    setFixedSize(diameter + 2 * glow, diameter + 2 * glow);
}

void GlowDot::setTone(StatusPillTone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

void GlowDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = TaviTheme::toneColor(m_tone, TaviTheme::dashboardNeutralAlpha);
    const QPointF centre = QRectF(rect()).center();
    QRadialGradient halo(centre, diameter / 2.0 + glow);
    halo.setColorAt(0, TaviTheme::withAlpha(color, 0.6));
    halo.setColorAt(1, TaviTheme::withAlpha(color, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, diameter / 2.0 + glow, diameter / 2.0 + glow);
    // The solid dot is drawn last and hides the halo's inner 4.5 of 10.5, so the visible glow
    // starts at about 57% of its centre strength and fades to nothing.
    painter.setBrush(color);
    painter.drawEllipse(centre, diameter / 2.0, diameter / 2.0);
}

DashboardHeroPanel::DashboardHeroPanel(std::function<void()> arm, QWidget* parent)
    : RoundedPanel(parent)
    , m_arm(std::move(arm))
{
    setFill(rurire::unitGradient(
        {0, 0}, {1, 1}, {TaviTheme::dashboardGrayTop(), TaviTheme::white(0.07), TaviTheme::black(0.42)}));
    setRadius(22);
    setOutline(TaviTheme::dashboardStroke());
    addShadow(TaviTheme::black(0.22), 24, {0, 14});

    m_dot = new GlowDot(this);
    auto* dotRow = new QHBoxLayout;
    // The dot widget carries 6 of glow on its right, so a layout spacing of 2 gives a gap of 8
    // beside the dot itself.
    dotRow->setSpacing(8 - GlowDot::glow);
    dotRow->addWidget(m_dot);
    dotRow->addWidget(rurire::makeLabel(QStringLiteral("Rera Dashboard").toUpper(),
        TaviTheme::font(TaviTextStyle::caption, QFont::Bold), TaviTheme::muted(), this));
    dotRow->addStretch(1);
    m_headline = new FittedLabel(QString(), TaviTheme::systemFont(40, QFont::Black), Qt::white, 0.62, this);
    m_detail = new LineLimitedLabel(
        QString(), TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), TaviTheme::muted(), 1, this);
    m_detail->setSelectable(true);
    m_detail->setMinimumScale(0.72);
    m_copy = new CopyValueButton(QString(), QStringLiteral("rurire URL"), this);
    auto* detailRow = new QHBoxLayout;
    detailRow->setSpacing(8);
    detailRow->addWidget(m_detail, 0, Qt::AlignVCenter);
    detailRow->addWidget(m_copy, 0, Qt::AlignVCenter);
    detailRow->addStretch(1);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addLayout(dotRow);
    left->addWidget(m_headline);
    left->addLayout(detailRow);

    m_armButton = new ClickableTile(this);
    m_armButton->setObjectName(QStringLiteral("hero.arm"));
    // A capsule just around the badge, where the keyboard's focus ring shows.
    m_armButton->setRadius(1000);
    auto* armLayout = new QHBoxLayout(m_armButton);
    armLayout->setContentsMargins(3, 3, 3, 3);
    armLayout->addWidget(new ActionBadge(QStringLiteral("Arm"), StatusPillTone::danger, m_armButton));
    // The tile's action is this lambda and not m_arm, so the tile is clickable whatever m_arm
    // holds; m_arm must hold a function, or the call throws.
    m_armButton->setAction([this] { m_arm(); }, QStringLiteral("Arm remote triggers."));
    m_armedPill = new StatusPill(QString(), StatusPillTone::danger, this);
    m_outputsPill = new StatusPill(QString(), StatusPillTone::neutral, this);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(m_armButton, 0, Qt::AlignRight);
    right->addWidget(m_armedPill, 0, Qt::AlignRight);
    right->addWidget(m_outputsPill, 0, Qt::AlignRight);
    // Takes up the spare height, so the pills stay at the top beside a taller left column.
    right->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addLayout(left, 1);
    rurire::addSpacer(*top, 12);
    top->addLayout(right);

    auto* chipWidget = new QWidget(this);
    auto* chips = new AdaptiveGridLayout(160, 10, 2, chipWidget);
    chips->setContentsMargins(0, 0, 0, 0);
    for (DashboardChipView*& chip : m_chips) {
        chip = new DashboardChipView(DashboardChipView::Kind::heroChip, chipWidget);
        chips->addWidget(chip);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addWidget(chipWidget);
}

void DashboardHeroPanel::setHero(const DashboardHero& hero)
{
    if (m_shown == hero)
        return;
    m_shown = hero;
    m_dot->setTone(hero.tone);
    m_headline->setText(hero.rurireStatus);
    m_detail->setFullText(hero.rurireDetail);
    // Without a copy value the button is hidden, and its value is emptied rather than left at the
    // last URL.
    m_copy->setVisible(hero.rurireDetailCopyValue.has_value());
    m_copy->setValue(hero.rurireDetailCopyValue.value_or(QString()));
    const bool offersArm = hero.armAction != DashboardAction::none;
    // Exactly one of the tile and the pill is shown. A hidden widget takes no room in the layout,
    // so they trade the same place.
    m_armButton->setVisible(offersArm);
    m_armedPill->setVisible(!offersArm);
    const PillModel armed = hero.armedPill();
    m_armedPill->set(armed.title, armed.tone);
    const PillModel outputs = hero.outputsPill();
    m_outputsPill->set(outputs.title, outputs.tone);
    // The loop relies on chips() giving at least two, in the order of m_chips.
    const std::vector<DashboardChip> chips = hero.chips();
    for (std::size_t i = 0; i < 2; ++i)
        m_chips[i]->setChip(chips[i]);
}
