/*
 * Builds a card as a column: a header row with an optional icon and the titles, then a content
 * layout that callers fill afterwards, then a stretch. The panel base is given the fill, radius,
 * shadow and outline, and setWarning switches the outline.
 */
#include "UI/Kit/TaviCard.h"

#include "UI/Kit/ModeIcon.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TaviCard::TaviCard(const TaviCardOptions& options, QWidget* parent)
    : RoundedPanel(parent)
{
    setFill(TaviTheme::card());
    setRadius(18);
    // Needed for false as well, since this call also sets the ordinary outline.
    setWarning(options.isWarning);
    addShadow(TaviTheme::raisedShadow(), 18, QPointF(0, 12));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (options.minHeight)
        setMinimumHeight(*options.minHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    if (!options.systemImage.isEmpty() || !options.assetImage.isEmpty())
        header->addWidget(new ModeIcon(options.systemImage, options.assetImage, 34, this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = rurire::makeLabel(
        options.title, TaviTheme::font(TaviTextStyle::headline, QFont::DemiBold), Qt::white, this);
    titles->addWidget(m_title);
    // Only a missing subtitle leaves m_subtitle null; an empty string still gets a label and its
    // spacing.
    if (options.subtitle) {
        m_subtitle = rurire::makeWrappingLabel(
            *options.subtitle, TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted(), this);
        titles->addWidget(m_subtitle);
    }
    header->addLayout(titles, 1);
    column->addLayout(header);

    m_content = new QVBoxLayout;
    m_content->setSpacing(14);
    m_content->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_content);
    // Takes the spare height when the card is taller than its content, which keeps header and
    // content at the top.
    column->addStretch(1);
}

void TaviCard::addContent(QWidget* widget)
{
    m_content->addWidget(widget);
}

QString TaviCard::title() const
{
    return m_title->text();
}

void TaviCard::setWarning(bool isWarning)
{
    m_isWarning = isWarning;
    if (isWarning)
        setOutline(TaviTheme::withAlpha(TaviTheme::red(), 0.9), 1.6);
    else
        setOutline(TaviTheme::stroke(), 1.0);
}
