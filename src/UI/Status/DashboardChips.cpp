/*
 * Builds and fills one chip widget whose look depends on its kind. lookOf picks colours, fonts and
 * sizes, and the constructor creates the icon, the title and one of two value labels from them.
 * setChip then pushes a DashboardChip into those children and keeps it in m_shown, from which
 * chip(), title() and value() answer.
 */
#include "UI/Status/DashboardChips.h"

#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Status/ToneIcon.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

// Filled by position in lookOf, so the order of the fields must match the lists there.
struct ChipLook
{
    QColor fill;
    ToneIcon::Style icon;
    QFont titleFont;
    QColor titleColor;
    QFont valueFont;
    qreal valueMinimumScale; // 0: up to two lines instead
    int spacing;
    int textSpacing;
    QMargins margins;
    int minimumHeight;
};

ChipLook lookOf(DashboardChipView::Kind kind)
{
    using Kind = DashboardChipView::Kind;
    const QFont caption = TaviTheme::font(TaviTextStyle::caption, QFont::DemiBold);
    switch (kind) {
    case Kind::heroChip:
        return {TaviTheme::black(0.28), ToneIcon::chip(),
            TaviTheme::font(TaviTextStyle::caption2, QFont::Bold), TaviTheme::dim(),
            TaviTheme::font(TaviTextStyle::caption, QFont::Bold), 0.72, 9, 1, {10, 8, 10, 8}, 0};
    case Kind::activityItem:
        return {TaviTheme::dashboardGrayBottom(), ToneIcon::chip(), caption, TaviTheme::dim(), caption, 0.75,
            10, 2, {10, 10, 10, 10}, 56};
    case Kind::triggerResult:
        break;
    }
    return {TaviTheme::dashboardGrayTop(), ToneIcon::dashboard(30), caption, TaviTheme::muted(),
        TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), 0, 10, 3, {12, 12, 12, 12}, 76};
}

} // namespace

DashboardChipView::DashboardChipView(Kind kind, QWidget* parent)
    : RoundedPanel(parent)
    , m_kind(kind)
{
    const ChipLook look = lookOf(kind);
    const bool result = kind == Kind::triggerResult;
    setFill(look.fill);
    setRadius(12);
    setOutline(TaviTheme::stroke());
    setMinimumHeight(look.minimumHeight);
    m_icon = new ToneIcon(look.icon, QString(), StatusPillTone::neutral, this);
    m_title = rurire::makeLabel(QString(), look.titleFont, look.titleColor, this);
    // Exactly one of m_lines and m_oneLine is created, and setChip tells by m_lines which one to
    // fill; the other stays null.
    QWidget* value = nullptr;
    if (result)
        value = m_lines = new LineLimitedLabel(QString(), look.valueFont, Qt::white, 2, this);
    else
        value = m_oneLine
            = new FittedLabel(QString(), look.valueFont, Qt::white, look.valueMinimumScale, this);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(look.textSpacing);
    texts->addWidget(m_title);
    texts->addWidget(value);
    if (result)
        texts->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(look.margins);
    layout->setSpacing(look.spacing);
    layout->addWidget(m_icon, 0, result ? Qt::AlignTop : Qt::AlignVCenter);
    layout->addLayout(texts, 1);
}

const DashboardChip& DashboardChipView::chip() const
{
    // Static because a reference is returned, which must outlive the call.
    static const DashboardChip none;
    return m_shown ? *m_shown : none;
}

void DashboardChipView::setChip(const DashboardChip& chip)
{
    // An empty optional equals no chip, so the first call fills the labels even when given an
    // empty chip.
    if (m_shown == chip)
        return;
    m_shown = chip;
    m_icon->setSymbol(chip.systemImage);
    m_icon->setTone(chip.tone);
    // Only the label is upper-cased; title() still gives the chip's own spelling.
    m_title->setText(m_kind == Kind::heroChip ? chip.title.toUpper() : chip.title);
    if (m_lines) {
        m_lines->setFullText(chip.value);
        // Replaces the plain stroke set in the constructor, so the outline follows the tone.
        setOutline(
            TaviTheme::withAlpha(TaviTheme::toneColor(chip.tone, TaviTheme::dashboardNeutralAlpha), 0.28));
    } else {
        m_oneLine->setText(chip.value);
    }
}
