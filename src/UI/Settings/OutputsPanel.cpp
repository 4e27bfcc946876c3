/*
 * Builds the Outputs card, with a toggle card each for Pro Tools and MIDI above a grid of status
 * rows, and keeps it in step with the application state. A user's click on a switch goes through
 * the card's callback to a setter on the state, and the state's change signal leads back to a
 * refresh. That refresh takes a new snapshot, derives titles, tones and rows from it through the
 * model, and writes them into the widgets built once by the constructor.
 */
#include "UI/Settings/OutputsPanel.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/ModeIcon.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/StatusRow.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/ToggleSwitch.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Settings/OutputsModel.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QSignalBlocker>

namespace {

QColor valueColor(OutputsValueColor color)
{
    switch (color) {
    case OutputsValueColor::white:
        break;
    case OutputsValueColor::muted:
        return TaviTheme::muted();
    case OutputsValueColor::green:
        return TaviTheme::green();
    }
    // White breaks out of the switch to this return, which also gives a value outside the
    // enumerators a usable colour.
    return Qt::white;
}

} // namespace

OutputToggleCard::OutputToggleCard(const QString& title, const QString& description,
    const QString& systemImage, const QString& assetImage, std::function<void(bool)> userToggled,
    QWidget* parent)
    : RoundedPanel(parent)
    , m_title(title)
{
    setRadius(14);
    setMinimumHeight(142);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(rurire::makeLabel(
        title, TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), Qt::white, this));
    texts->addWidget(new LineLimitedLabel(
        description, TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted(), 3, this));
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new ModeIcon(systemImage, assetImage, 36, this), 0, Qt::AlignVCenter);
    top->addLayout(texts, 1);

    // The pill starts empty and neutral; title, tone, fill and outline come with the first
    // setState call, so a card needs one before it is shown.
    m_pill = new StatusPill(QString(), StatusPillTone::neutral, this);
    // The two cards share the row evenly: a long status elides rather than widening its card.
    m_pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The Maximum policy lets the pill shrink below its preferred width, and this is the floor it
    // keeps when the status is long.
    m_pill->setMinimumWidth(48);
    m_switch = new ToggleSwitch(this);
    m_switch->setAccessibleName(title);
    // The callback is copied into the connection, so it lives as long as the connection does. It
    // is called without a check and must not be empty.
    QObject::connect(m_switch, &ToggleSwitch::clicked, this, [userToggled](bool on) { userToggled(on); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_pill, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    bottom->addWidget(m_switch, 0, Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addLayout(bottom);
    layout->addStretch(1);
}

void OutputToggleCard::setState(const QString& status, StatusPillTone tone, bool isOn)
{
    m_pill->set(status, tone);
    {
        // Nothing the switch emits while code sets it gets out, so showing the state can't be
        // taken for a user's toggle and written back to the state. The inner scope ends the block
        // right after the change.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(isOn);
    }
    m_switch->setToolTip(OutputsModel::toggleToolTip(m_title, isOn));
    if (isOn) {
        setFill(TaviTheme::activeFill());
        setOutline(TaviTheme::withAlpha(TaviTheme::red(), 0.85), 1.4);
    } else {
        setFill(TaviTheme::softFill());
        setOutline(TaviTheme::stroke(), 1.0);
    }
}

bool OutputToggleCard::isOn() const
{
    // The switch itself holds the on state, with no second copy in the card to keep in step.
    return m_switch->isChecked();
}

OutputsPanel::OutputsPanel(RurireState& state, QWidget* parent)
    : TaviCard(
        {QStringLiteral("Outputs"), QStringLiteral("slider.horizontal.3"), QString(),
            QStringLiteral("Enable where Tavi Rera Doruri sends song and transport triggers."), 430, false},
        parent)
    , m_state(state)
{
    // Both callbacks capture the panel and write to its state, which therefore has to outlive the
    // clicks the cards can deliver.
    m_proTools = new OutputToggleCard(
        QStringLiteral("Pro Tools"), QStringLiteral("Uses song memory locations from Tavi."), QString(),
        QStringLiteral("ProToolsLogo"), [this](bool on) { m_state.setProToolsOutputEnabled(on); }, this);
    m_proTools->setObjectName(QStringLiteral("outputs.toggle.proTools"));
    m_midi = new OutputToggleCard(
        QStringLiteral("MIDI"),
        QStringLiteral(
            "Available to Ableton, Logic, MainStage, QLab, lighting, video, and other MIDI-capable apps."),
        QStringLiteral("music.note.list"), QString(), [this](bool on) { m_state.setMIDIOutputEnabled(on); },
        this);
    m_midi->setObjectName(QStringLiteral("outputs.toggle.midi"));

    auto* body = new QWidget(this);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(16);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(10);
    cards->addWidget(m_proTools, 1);
    cards->addWidget(m_midi, 1);
    content->addLayout(cards);
    auto* grid = new QGridLayout;
    StatusRow::prepareGrid(*grid, 12, 10);
    const std::vector<OutputsStatusRow> rows = OutputsModel(OutputsSnapshot::of(state)).rows();
    // Labels are set here once; later refreshes replace just the value and its colour. Each
    // widget's index in m_rows is also its grid row and its index in the model's rows.
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_rows.push_back(std::make_unique<StatusRow>(
            *grid, int(i), rows[i].label, rows[i].value, valueColor(rows[i].color)));
    content->addLayout(grid);
    addContent(body);

    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &OutputsPanel::refresh);
    // The rows already hold their first values, but the two cards have no status yet, so the first
    // refresh is run directly instead of waiting for a change.
    refresh();
}

// Destroying the rows held by unique_ptr needs the complete StatusRow type, which is included
// here.
OutputsPanel::~OutputsPanel() = default;

void OutputsPanel::refresh()
{
    const OutputsModel model(OutputsSnapshot::of(m_state));
    const RurireOutputSettings& switches = m_state.outputSettings();
    const OutputsDisplayStatus proTools = model.proToolsDisplayStatus();
    const OutputsDisplayStatus midi = model.midiDisplayStatus();
    // The switch follows the setting while the pill follows the connection: enabled but
    // disconnected, the card is drawn as on with a neutral "No Pro Tools session connected".
    m_proTools->setState(proTools.title, proTools.tone, switches.proToolsEnabled);
    m_midi->setState(midi.title, midi.tone, switches.midiEnabled);
    const std::vector<OutputsStatusRow> rows = model.rows();
    // m_rows is indexed without a bounds check, which relies on the model returning as many rows
    // as it did in the constructor.
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_rows[i]->setValue(rows[i].value, valueColor(rows[i].color));
}
