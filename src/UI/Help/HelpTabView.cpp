/*
 * Builds a help page once, in the constructor: two cards stacked in a column, the first holding
 * titled paragraphs, the second two step lists with a thin line between them. Most of the inner
 * widgets are created without a parent and passed to column(), which adopts them, so the whole
 * tree is destroyed with the page. After construction only the pointers to the two step lists are
 * kept, for the accessors.
 */
#include "UI/Help/HelpTabView.h"

#include "UI/Kit/HelpSteps.h"
#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"

#include <QBoxLayout>
#include <QLabel>

HelpParagraph::HelpParagraph(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    // The body is created before the title, but the order on screen comes from the addWidget calls
    // below, which put the title first.
    QLabel* body
        = rurire::makeWrappingLabel(text, TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(rurire::makeLabel(
        title, TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), Qt::white, this));
    layout->addWidget(body);
}

namespace {

// Stacks the children from top to bottom in the order of the list, with `spacing` between them and
// no margins. The children may be created without a parent, as the new widget takes them over.
QWidget* column(QWidget* parent, int spacing, std::initializer_list<QWidget*> children)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children) {
        // From here on the column owns the child, so callers need not delete what they pass in.
        child->setParent(widget);
        layout->addWidget(child);
    }
    return widget;
}

// A horizontal line made from a panel: square corners, no visible outline and a fixed height of
// one pixel. It has no parent, so the caller must hand it to one, as column() does.
QWidget* divider()
{
    auto* line = new RoundedPanel;
    line->setRadius(0);
    line->setFill(TaviTheme::stroke());
    line->setOutline(Qt::transparent, 0);
    line->setFixedHeight(1);
    return line;
}

} // namespace

HelpTabView::HelpTabView(QWidget* parent)
    : QWidget(parent)
{
    auto* works = new TaviCard(
        {QStringLiteral("How Tavi Rera Doruri Works"), QStringLiteral("questionmark.circle"), QString(),
            QStringLiteral("A beginner-friendly overview of Songs, Commands, and setup."), std::nullopt,
            false},
        this);
    works->addContent(column(works, 14,
        {new HelpParagraph(QStringLiteral("Songs"),
             QStringLiteral(
                 "Tavi iOS sends your song library to Tavi Rera Doruri. Songs can trigger Pro Tools "
                 "memory locations, MIDI notes, or both.")),
            new HelpParagraph(QStringLiteral("Commands"),
                QStringLiteral(
                    "Global commands like Play, Stop, Next, Previous, Fade Out, Fade In, All Stop, and "
                    "Panic are configured in Tavi Rera Doruri and triggered from Tavi.")),
            new HelpParagraph(QStringLiteral("Pro Tools"),
                QStringLiteral("Pro Tools output triggers memory locations assigned in Tavi."))}));

    auto* midi
        = new TaviCard({QStringLiteral("MIDI Setup"), QStringLiteral("music.note"), QString(),
                           QStringLiteral("Use Tavi Doruri MIDI with Ableton, Logic, MainStage, and other "
                                          "MIDI-capable apps."),
                           std::nullopt, false},
            this);
    // Both step lists start without a parent and get one in the column() call below. The members
    // are plain pointers that own nothing and are usable for as long as the card keeps the lists.
    m_generic = new HelpSteps(QStringLiteral("Generic MIDI App"),
        {QStringLiteral("Open your DAW's MIDI settings."),
            QStringLiteral("Enable Tavi Doruri MIDI as a MIDI input."),
            QStringLiteral("Open MIDI mapping or learn mode."),
            QStringLiteral("Click the DAW control you want to map."),
            QStringLiteral("Click Send next to a song or command in Tavi Rera Doruri.")});
    m_ableton = new HelpSteps(QStringLiteral("Ableton Rera Example"),
        {QStringLiteral("Open Settings."), QStringLiteral("Go to Link, Tempo & MIDI."),
            QStringLiteral("Enable Remote for Tavi Doruri MIDI."), QStringLiteral("Open MIDI Map Mode."),
            QStringLiteral("Click a scene, clip, transport control, or cue."),
            QStringLiteral("Click Send in Tavi Rera Doruri.")});
    midi->addContent(column(midi, 16, {m_generic, divider(), m_ableton}));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(works);
    layout->addWidget(midi);
    // The stretch takes up spare height, so the cards stay at the top instead of spreading over a
    // tall tab.
    layout->addStretch(1);
}
