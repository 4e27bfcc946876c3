/*
 * Builds the card of global MIDI commands and keeps its rows in step with the stored commands. An
 * edit travels in a circle: a switch or stepper signals a wanted value, the row puts it into a
 * copy of its command, stores that through the state, then reads the stored command back into its
 * controls. Changes from elsewhere, the reset included, arrive through the panel's refresh, which
 * pushes every stored command into its row by the same setter. The controls therefore show stored
 * values and are never the source of them. Whether a row is open is held only by its editor's
 * visibility.
 */
#include "UI/Commands/GlobalMIDICommandsPanel.h"

#include "Coordinator/RurireState.h"
#include "Model/RurireTexts.h"
#include "Model/TextRules.h"
#include "UI/Commands/MidiStepper.h"
#include "UI/Kit/IconButton.h"
#include "UI/Kit/ModeIcon.h"
#include "UI/Kit/PanelPieces.h"
#include "UI/Kit/ResetDefaultsButton.h"
#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/StatusRow.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/ToggleSwitch.h"
#include "UI/Kit/VisibleRefresh.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <type_traits>

namespace {

// Picks the header icon of a command. The switch has no default, so a compiler with switch
// warnings on can point out an action that was added to the enum but not here.
QString symbolFor(GlobalCommandAction action)
{
    switch (action) {
    case GlobalCommandAction::play:
        return QStringLiteral("play.fill");
    case GlobalCommandAction::stop:
        return QStringLiteral("stop.fill");
    case GlobalCommandAction::next:
        return QStringLiteral("forward.end.fill");
    case GlobalCommandAction::previous:
        return QStringLiteral("backward.end.fill");
    case GlobalCommandAction::allStop:
        return QStringLiteral("stop.circle");
    case GlobalCommandAction::panic:
        return QStringLiteral("exclamationmark.triangle");
    case GlobalCommandAction::fadeIn:
        return QStringLiteral("speaker.wave.3.fill");
    case GlobalCommandAction::fadeOut:
        return QStringLiteral("speaker.wave.1.fill");
    }
    // Reached only by a value outside the listed actions, which gets an empty symbol name.
    return {};
}

// Shared by the constructor and setOpen, so the button's first symbol and its later ones come from
// the same rule: a chevron while open, sliders while closed.
QString detailsSymbol(bool open)
{
    return open ? QStringLiteral("chevron.up") : QStringLiteral("slider.horizontal.3");
}

} // namespace

// The labels start empty and the pill with a placeholder state; setCommand at the end of the body
// fills in the real values. The stepper arguments are label, minimum, maximum and step, so
// Duration runs from 10 to 5000 in tens.
GlobalMIDICommandRow::GlobalMIDICommandRow(RurireState& state, GlobalCommandAction action, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_label(rurire::makeLabel(
          QString(), TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), Qt::white))
    , m_pill(new StatusPill(QStringLiteral("Enabled"), StatusPillTone::success))
    , m_details(new IconButton(detailsSymbol(false)))
    , m_editor(new QWidget)
    , m_enabled(new ToggleSwitch)
    , m_note(new MidiStepper(QStringLiteral("Note"), 0, 127, 1))
    , m_channel(new MidiStepper(QStringLiteral("Channel"), 1, 16, 1))
    , m_velocity(new MidiStepper(QStringLiteral("Velocity"), 0, 127, 1))
    , m_duration(new MidiStepper(QStringLiteral("Duration"), 10, 5000, 10))
    , m_detailsText(
          rurire::makeLabel(QString(), TaviTheme::monoDigitFont(TaviTextStyle::caption), TaviTheme::muted()))
{
    // Read before the header is built, because buildHeader takes the command's label for the
    // details button's accessible name.
    m_command = m_state.globalCommands().globalMidiCommand(action);
    const QString base = QStringLiteral("commands.row.") + rurire::rawValueOf(action);
    setObjectName(base);
    auto* frame = new RoundedPanel;
    frame->setFill(TaviTheme::insetFill());
    frame->setRadius(10);
    frame->setOutline(TaviTheme::stroke());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    column->addLayout(buildHeader(action, base));
    column->addWidget(buildEditor(base));
    // Hidden explicitly, so that showing the panel does not show the editor with it, and isOpen
    // reports false from the start.
    m_editor->hide();
    connectEdits();
    // Comes after both build steps, once the controls have their ranges and suffix widths, and
    // shows the command read above.
    setCommand(m_command);
}

// Lays out icon, texts, pill, Send and details button from left to right. The layout is returned
// without a parent; the constructor adds it to the row's column, which gives the widgets in it
// their parent.
QLayout* GlobalMIDICommandRow::buildHeader(GlobalCommandAction action, const QString& base)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ModeIcon(symbolFor(action), QString(), 34));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addStretch(1); // the two lines stay together, centred beside the taller buttons
    texts->addWidget(m_label);
    texts->addWidget(rurire::makeLabel(
        QStringLiteral("Doruri-level control"), TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted()));
    texts->addStretch(1);
    // The stretch gives the texts the spare width, which keeps the pill and the buttons at the
    // right edge.
    header->addLayout(texts, 1);
    m_pill->setObjectName(base + QStringLiteral(".pill"));
    header->addWidget(m_pill);
    // Send passes only the action, not this row's copy of the command. Edits are stored as they
    // are made, so there is no unsaved edit it could miss.
    auto* send
        = new TaviButton(QStringLiteral("Send"), QStringLiteral("paperplane.fill"), TaviButtonStyle::primary,
            false, [this, action] { m_state.commands().sendGlobalMidiCommandFromUI(action); });
    send->setObjectName(base + QStringLiteral(".send"));
    send->setToolTip(QStringLiteral("Use this while your DAW is in MIDI Learn or mapping mode."));
    header->addWidget(send);
    m_details->setObjectName(base + QStringLiteral(".details"));
    m_details->setAccessibleName(QStringLiteral("Edit ") + m_command.label);
    header->addWidget(m_details);
    return header;
}

// Fills m_editor, the one widget that setOpen shows and hides, and returns it for the constructor
// to add to the column. Anything that should appear only in an open row belongs inside it.
QWidget* GlobalMIDICommandRow::buildEditor(const QString& base)
{
    auto* editorPanel = new RoundedPanel;
    editorPanel->setFill(TaviTheme::black(0.2));
    editorPanel->setRadius(10);
    editorPanel->setOutline(Qt::transparent, 0);
    // The editor box, then the details caption below it, both shown only while the row is open.
    auto* editorLayout = new QVBoxLayout(m_editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(10);
    editorLayout->addWidget(editorPanel);
    editorLayout->addWidget(m_detailsText);
    auto* grid = new QGridLayout(editorPanel);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    auto addRow = [&](int row, const QString& label, QWidget* control) {
        grid->addWidget(rurire::makeLabel(label, TaviTheme::font(TaviTextStyle::caption, QFont::DemiBold),
                            TaviTheme::muted()),
            row, 0);
        grid->addWidget(control, row, 1);
    };
    // Needed by both directions of the switch: on a button that is not checkable setChecked does
    // nothing, and clicked would carry false each time.
    m_enabled->setCheckable(true);
    m_enabled->setObjectName(base + QStringLiteral(".enabled"));
    addRow(0, QStringLiteral("Enabled"), m_enabled);
    addRow(1, QStringLiteral("Note"), m_note);
    addRow(2, QStringLiteral("Channel"), m_channel);
    addRow(3, QStringLiteral("Velocity"), m_velocity);
    addRow(4, QStringLiteral("Duration"), m_duration);
    // These three suffixes are fixed hints. The note's suffix depends on its value, so setCommand
    // writes it anew each time.
    m_channel->setSuffix(QStringLiteral("1-16"));
    m_velocity->setSuffix(QStringLiteral("0-127"));
    m_duration->setSuffix(QStringLiteral("ms"));
    for (MidiStepper* stepper : {m_note, m_channel, m_velocity, m_duration})
        stepper->reserveSuffixWidth(QStringLiteral("C#-2 / 127"));
    grid->setColumnStretch(1, 1);
    return m_editor;
}

// Connects only signals of user gestures. setCommand writes to the same controls without emitting
// any of them, so showing a stored command cannot save it again.
void GlobalMIDICommandRow::connectEdits()
{
    QObject::connect(m_details, &QAbstractButton::clicked, this, [this] { setOpen(!isOpen()); });
    // Each user gesture sends the whole edited copy; the row keeps no edited value of its own.
    const auto sendEdited = [this](auto field) {
        return [this, field](int value) {
            // The copy is taken when the gesture arrives, not when the signal is connected, so
            // steps add up: from note 60 one step stores 61, and the next starts from 61 and asks
            // for 62.
            GlobalMidiCommand edited = m_command;
            // One lambda serves every field through a member pointer, and the cast turns the int
            // back into that member's own type. The switch's clicked(true), for example, arrives
            // here as 1.
            edited.*field = static_cast<std::remove_reference_t<decltype(edited.*field)>>(value);
            save(edited);
        };
    };
    QObject::connect(m_enabled, &QAbstractButton::clicked, this, sendEdited(&GlobalMidiCommand::enabled));
    QObject::connect(m_note, &MidiStepper::stepRequested, this, sendEdited(&GlobalMidiCommand::note));
    QObject::connect(m_channel, &MidiStepper::stepRequested, this, sendEdited(&GlobalMidiCommand::channel));
    QObject::connect(m_velocity, &MidiStepper::stepRequested, this, sendEdited(&GlobalMidiCommand::velocity));
    QObject::connect(
        m_duration, &MidiStepper::stepRequested, this, sendEdited(&GlobalMidiCommand::durationMs));
}

// Stores the command, then shows what the state now holds for its action rather than the value
// passed in, so the row matches the store even where the two differ.
void GlobalMIDICommandRow::save(GlobalMidiCommand command)
{
    m_state.globalCommands().updateGlobalMidiCommand(command);
    // The views hear of the change only once this pass is over, and a held stepper may step again before
    // that: the next step starts from what was just stored.
    setCommand(m_state.globalCommands().globalMidiCommand(command.action));
}

// The single way values reach the controls, used by the constructor, by save and by the panel's
// refresh. It replaces m_command too, so the next edit builds on what is shown. It leaves the
// editor open or closed as it was.
void GlobalMIDICommandRow::setCommand(const GlobalMidiCommand& command)
{
    m_command = command;
    m_label->setText(command.label);
    m_pill->set(command.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"),
        command.enabled ? StatusPillTone::success : StatusPillTone::neutral);
    {
        // setChecked emits toggled when the state changes; the blocker keeps that from listeners,
        // since this is not a user's action.
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(command.enabled);
    }
    m_note->setValue(command.note);
    m_note->setSuffix(rurire::midiNoteText(rurire::midiNoteName(command.note), command.note));
    m_channel->setValue(command.channel);
    m_velocity->setValue(command.velocity);
    m_duration->setValue(command.durationMs);
    m_detailsText->setText(rurire::globalMidiDetailsText(command));
}

void GlobalMIDICommandRow::setOpen(bool open)
{
    m_editor->setVisible(open);
    m_details->setSymbol(detailsSymbol(open));
}

bool GlobalMIDICommandRow::isOpen() const
{
    // Asks isHidden, not isVisible: an open editor is not visible while the panel around it is
    // hidden, yet the row still counts as open.
    return !m_editor->isHidden();
}

GlobalMIDICommandsPanel::GlobalMIDICommandsPanel(RurireState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new TaviCard({.title = QStringLiteral("Global MIDI Commands"),
                                  .systemImage = QStringLiteral("play.circle"),
                                  .subtitle = QStringLiteral(
                                      "Map Play, Stop, navigation, fades, All Stop, and Panic to your DAW.")},
        this);
    outer->addWidget(card);
    QVBoxLayout* content = card->contentLayout();
    content->setSpacing(16);

    auto* statusGrid = new QGridLayout;
    StatusRow::prepareGrid(*statusGrid, 12, 10);
    // The value stays empty until the refresh at the end of the constructor.
    m_status = std::make_unique<StatusRow>(*statusGrid, 0, QStringLiteral("Status"), QString(), Qt::white);
    m_status->valueWidget()->setObjectName(QStringLiteral("commands.status"));
    content->addLayout(statusGrid);

    QVBoxLayout* help = nullptr;
    QWidget* helpBox = rurire::makeSoftBox(help, 6);
    help->addWidget(rurire::makeLabel(QStringLiteral("Program global controls"),
        TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), Qt::white));
    for (const char* line :
        {"Open MIDI mapping or learn mode, click a DAW transport, fade, or global control, then "
         "click Send next to the matching command below.",
            "These are bridge-level controls. Song MIDI triggers are managed in Tavi and appear in the Song "
            "Library."}) {
        help->addWidget(rurire::makeWrappingLabel(
            QString::fromUtf8(line), TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted()));
    }
    content->addWidget(helpBox);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    // The order of this list is also the order of m_rows, which row() relies on.
    for (GlobalCommandAction action : rurire::valuesOf(rurire::globalCommandActionRows)) {
        auto* row = new GlobalMIDICommandRow(m_state, action);
        m_rows.push_back(row);
        rows->addWidget(row);
    }
    content->addLayout(rows);

    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    // The reset only changes the stored commands; the rows take on the defaults when refresh runs
    // for the state's change.
    TaviButton* reset = rurire::makeResetGlobalMidiDefaultsButton(
        [this] { m_state.globalCommands().resetGlobalMidiCommands(); });
    reset->setObjectName(QStringLiteral("commands.reset"));
    resetRow->addWidget(reset);
    content->addLayout(resetRow);

    // Connected after the rows exist, because refresh reaches each of them through row().
    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &GlobalMIDICommandsPanel::refresh);
    refresh();
}

// Defined here, where StatusRow is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
GlobalMIDICommandsPanel::~GlobalMIDICommandsPanel() = default;

GlobalMIDICommandRow* GlobalMIDICommandsPanel::row(GlobalCommandAction action) const
{
    // The action's number is the index, with no bounds check. This holds only while the row list
    // names the actions in enum order, starting at 0 and without gaps.
    return m_rows[std::size_t(action)];
}

void GlobalMIDICommandsPanel::refresh()
{
    // Any last error of the state turns the status red, whatever its text says.
    m_status->setValue(
        m_state.globalMidiCommandStatus(), m_state.lastError() ? TaviTheme::red() : QColor(Qt::white));
    for (GlobalCommandAction action : rurire::valuesOf(rurire::globalCommandActionRows))
        row(action)->setCommand(m_state.globalCommands().globalMidiCommand(action));
}
