/*
 * Builds the output setup card from a placeholder, a Pro Tools section and a MIDI section, all
 * made once in the constructor and afterwards only shown, hidden or filled by refresh(). Buttons,
 * shortcuts, arm switches and the location field pass their input straight to the state and leave
 * the rest of the display to refresh(), which is tied to the state's changed signal. From there
 * the refresh goes on to both ArmRow widgets, which show the same armed flag, so flipping one
 * changes the other as well.
 */
#include "UI/Settings/ControlPanel.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/AdaptiveGridLayout.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Kit/EmptyStateView.h"
#include "UI/Kit/HelpSteps.h"
#include "UI/Kit/PanelPieces.h"
#include "UI/Kit/PlainTextField.h"
#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/StatusRow.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/ToggleSwitch.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Settings/OutputsModel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Shows or hides a section. One never shown or hidden yet, in a panel not on screen yet, shows with the
// panel: showing it now would lay it out at once at a size it never has.
void setShown(QWidget& section, bool shown)
{
    // The attribute is Qt's mark that a widget has been shown or hidden by a call of its own. Once
    // a section was hidden that way, showing its parent no longer brings it up, so a later request
    // to show it must reach setVisible() even while the panel is off screen. Hiding takes no
    // shortcut for the same reason: the call has to leave the mark.
    if (shown && !section.testAttribute(Qt::WA_WState_ExplicitShowHide) && section.parentWidget()
        && !section.parentWidget()->isVisible())
        return;
    section.setVisible(shown);
}

constexpr int boxPadding = 12;
constexpr int iconBoxWidth = 24;
constexpr int iconPixels = 18;

void setSymbol(QLabel* label, const QString& symbol, const QColor& color, int pixels)
{
    // The name is kept as a property because the finished pixmap no longer tells which symbol it
    // shows. The label's pixel ratio goes along so that the symbol can be drawn sharply on a
    // high-density screen.
    label->setProperty("symbol", symbol);
    label->setPixmap(TaviIcons::symbol(symbol, pixels, color, label->devicePixelRatioF()));
}

// Puts the items into a reflowing grid on a host of its own. The host takes spare width and
// declares that its height depends on its width, since narrower space can mean more rows. It is
// returned without a parent; the layout it is added to gives it one.
QWidget* grid(int minimumColumn, int horizontal, std::initializer_list<QWidget*> items)
{
    auto* host = new QWidget;
    auto* layout = new AdaptiveGridLayout(minimumColumn, horizontal, 0, host);
    for (QWidget* item : items)
        layout->addWidget(item);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    host->setSizePolicy(policy);
    return host;
}

QWidget* stepsBox(const QString& title, const QStringList& steps)
{
    // makeSoftBox() returns the box and sets this pointer to the box's layout, so the pointer is
    // null only until the next line. buildMIDISection() gets its column the same way.
    QVBoxLayout* layout = nullptr;
    QWidget* box = rurire::makeSoftBox(layout, 7);
    layout->addWidget(new HelpSteps(title, steps, 20));
    return box;
}

// The object name is the short name with a prefix: "cue" becomes control.cue. The action is moved
// into the button, which keeps the lambda for later clicks.
TaviButton* controlButton(const char* name, const QString& title, const char* symbol, TaviButtonStyle style,
    std::function<void()> action)
{
    auto* b = new TaviButton(title, QLatin1String(symbol), style, true, std::move(action));
    b->setObjectName(QStringLiteral("control.") + QLatin1String(name));
    return b;
}

} // namespace

ArmRow::ArmRow(RurireState& state, const QString& objectName, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_icon(new QLabel)
    , m_title(
          rurire::makeLabel(QString(), TaviTheme::font(TaviTextStyle::headline, QFont::DemiBold), Qt::white))
    , m_subtitle(rurire::makeLabel(
          QString(), TaviTheme::font(TaviTextStyle::caption, QFont::Medium), TaviTheme::muted()))
    , m_switch(new ToggleSwitch)
{
    setObjectName(objectName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding);
    row->setSpacing(12);
    m_icon->setFixedWidth(iconBoxWidth);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1); // centred when the row beside it is the taller one
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    // As wide as the wider of the two states, so the switch stays put when it is flipped.
    const QFontMetrics subtitle(m_subtitle->font());
    m_subtitle->setMinimumWidth(
        std::max(subtitle.horizontalAdvance(QStringLiteral("Remote triggers enabled")),
            subtitle.horizontalAdvance(QStringLiteral("Remote triggers blocked"))));
    row->addLayout(texts);
    m_switch->setCheckable(true);
    // The switch's name derives from the row's, so the two rows stay distinguishable:
    // control.midi.arm.switch belongs to the MIDI section.
    m_switch->setObjectName(objectName + QStringLiteral(".switch"));
    m_switch->setAccessibleName(QStringLiteral("Armed"));
    row->addWidget(m_switch);
    // The last stretch takes the spare width, which keeps the switch beside the texts instead of
    // at the far edge.
    row->addStretch(1);
    // clicked comes from the user only, while toggled would also follow a setChecked() from
    // refresh(). The argument is the position after the flip, so it can be passed on as the wanted
    // state.
    QObject::connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { m_state.setIsArmed(on); });
    refresh();
}

void ArmRow::refresh()
{
    const bool armed = m_state.isArmed();
    {
        // This runs before the early return below on purpose. A click flips the switch at once,
        // while m_shownArmed still holds the state last displayed; if the state did not take the
        // change, the switch is put back here although nothing else differs. The blocker keeps the
        // correction from sending signals.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(armed);
    }
    // The coordinator tells of every change, and the row shows one thing only.
    if (m_shownArmed == armed)
        return;
    m_shownArmed = armed;
    setSymbol(m_icon, armed ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash"),
        armed ? TaviTheme::red() : TaviTheme::muted(), iconPixels);
    m_title->setText(armed ? QStringLiteral("Armed") : QStringLiteral("Disarmed"));
    rurire::setLabelColor(m_title, armed ? TaviTheme::red() : QColor(Qt::white));
    m_subtitle->setText(
        armed ? QStringLiteral("Remote triggers enabled") : QStringLiteral("Remote triggers blocked"));
    // The labels repaint themselves when changed, but the box behind them is drawn by paintEvent()
    // with colours that depend on the armed state, so it needs its own repaint.
    update();
}

void ArmRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool armed = m_state.isArmed();
    // The radius of 14 and the disarmed fill and outline are the ones buildMemoryLocationBox()
    // uses, so that the two boxes side by side look alike. Change them in both places.
    rurire::paintRoundedBox(painter, rect(), 14, armed ? TaviTheme::redTint() : TaviTheme::softFill(),
        armed ? TaviTheme::withAlpha(TaviTheme::red(), 0.7) : TaviTheme::stroke());
}

ControlPanel::ControlPanel(RurireState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new TaviCard(
        {.title = QStringLiteral("Output Setup"),
            .systemImage = QStringLiteral("slider.horizontal.3"),
            .subtitle = QStringLiteral("Use Pro Tools memory locations and Tavi Doruri MIDI side by side."),
            .isWarning = m_state.isArmed()},
        this);
    outer->addWidget(m_card);
    m_card->contentLayout()->setSpacing(18);
    m_empty = new EmptyStateView(QStringLiteral("slider.horizontal.3"), QStringLiteral("No outputs enabled"),
        QStringLiteral("Enable Pro Tools, MIDI, or both in Outputs."));
    m_empty->setObjectName(QStringLiteral("control.empty"));
    m_card->addContent(m_empty);
    m_proTools = buildProToolsSection();
    m_card->addContent(m_proTools);
    m_midi = buildMIDISection();
    m_card->addContent(m_midi);
    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &ControlPanel::refresh);
    // Has to come last, since it touches widgets of both sections. It also does the first fill:
    // until then several status rows hold empty text and no section has been chosen for display.
    refresh();
}

ControlPanel::~ControlPanel() = default;

bool ControlPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A field takes a typed space as text before any shortcut; a location number holds no space, so here
    // Space stays the Stop key, and a number that Tab selected is not typed over.
    if (watched == m_memoryLocation && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true without accept() does two things: the line edit never sees the event and
        // so cannot claim the key, and the event stays unaccepted, which leaves Qt free to try the
        // shortcuts. Space with a modifier takes the normal path.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* ControlPanel::buildProToolsSection()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("control.proTools"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_proToolsArm = new ArmRow(m_state, QStringLiteral("control.proTools.arm"));
    QWidget* location = buildMemoryLocationBox();
    // The two boxes share the row, each as wide and as high as the other.
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(m_proToolsArm, 1);
    top->addWidget(location, 1);
    column->addLayout(top);

    column->addWidget(stepsBox(QStringLiteral("Before you perform"),
        {QStringLiteral("Make sure Pro Tools is open."),
            QStringLiteral("Enable Pro Tools output in Tavi Rera Doruri."),
            QStringLiteral("In Tavi, choose a song with a memory location assigned."),
            QStringLiteral("Tavi Rera Doruri will trigger the matching memory location.")}));

    auto* rows = new QGridLayout;
    StatusRow::prepareGrid(*rows, 12, 10);
    // The second argument is the row in the grid and must differ for each entry. The texts are
    // empty here because refresh() supplies them, together with the status colour.
    m_status = std::make_unique<StatusRow>(*rows, 0, QStringLiteral("Status"), QString(), TaviTheme::muted());
    m_session = std::make_unique<StatusRow>(*rows, 1, QStringLiteral("Session"), QString(), Qt::white);
    m_lastMemory = std::make_unique<StatusRow>(*rows, 2, QStringLiteral("Last Memory"), QString(), Qt::white);
    m_status->valueWidget()->setObjectName(QStringLiteral("control.status"));
    column->addLayout(rows);

    // Cue + Play and Stop call the same functions as the shortcuts set up in addShortcuts(), so a
    // change to what a button does must be made there too.
    column->addWidget(grid(150, 10,
        {controlButton("cue", QStringLiteral("Cue"), "scope", TaviButtonStyle::primary,
             [this] { m_state.proTools().cueFromWindow(); }),
            controlButton("cueAndPlay", QStringLiteral("Cue + Play"), "play.fill", TaviButtonStyle::primary,
                [this] { m_state.proTools().cueAndPlayFromWindow(); }),
            controlButton("stop", QStringLiteral("Stop"), "stop.fill", TaviButtonStyle::stop,
                [this] { m_state.proTools().stopFromWindow(); })}));
    column->addWidget(buildAdvancedTools());

    addShortcuts(*section);
    return section;
}

// Repeats the measures of ArmRow, which stands beside it: the same padding, icon width, icon size
// and spacing, so that icons and texts of both boxes line up.
QWidget* ControlPanel::buildMemoryLocationBox()
{
    auto* location = new RoundedPanel;
    location->setObjectName(QStringLiteral("control.memoryLocationRow"));
    location->setFill(TaviTheme::softFill());
    location->setRadius(14);
    location->setOutline(TaviTheme::stroke());
    auto* locationRow = new QHBoxLayout(location);
    locationRow->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding);
    locationRow->setSpacing(12);
    auto* icon = new QLabel;
    icon->setFixedWidth(iconBoxWidth);
    icon->setAlignment(Qt::AlignCenter);
    setSymbol(icon, QStringLiteral("number.square"), TaviTheme::muted(), iconPixels);
    locationRow->addWidget(icon);
    auto* locationTexts = new QVBoxLayout;
    locationTexts->setSpacing(5);
    locationTexts->addStretch(1);
    locationTexts->addWidget(rurire::makeLabel(QStringLiteral("Memory Location"),
        TaviTheme::font(TaviTextStyle::caption, QFont::DemiBold), TaviTheme::muted()));
    m_memoryLocation = rurire::makePlainTextField(
        QStringLiteral("1"), TaviTheme::monoDigitFont(TaviTextStyle::title2, QFont::DemiBold), Qt::white);
    // Seeds the field from the state. Later typing goes the other way through textEdited; if the
    // state keeps the text as typed, the next refresh() finds both equal and leaves the cursor
    // alone. If the state holds something else, refresh() replaces what the field shows.
    m_memoryLocation->setText(m_state.memoryLocationInput());
    m_memoryLocation->setObjectName(QStringLiteral("control.memoryLocation"));
    m_memoryLocation->setAccessibleName(QStringLiteral("Memory Location"));
    m_memoryLocation->setFixedWidth(82);
    m_memoryLocation->installEventFilter(this);
    locationTexts->addWidget(m_memoryLocation);
    locationTexts->addStretch(1);
    locationRow->addLayout(locationTexts);
    locationRow->addStretch(1);
    // Only the user's edits reach the coordinator; a refresh never writes back.
    QObject::connect(m_memoryLocation, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_state.setMemoryLocationInput(text); });
    return location;
}

// The tools are built at once and handed over ready-made, so the two buttons exist even while the
// section is collapsed. Health is asked of the state itself, the memory locations of its Pro Tools
// part.
QWidget* ControlPanel::buildAdvancedTools()
{
    auto* tools = grid(150, 10,
        {controlButton("health", QStringLiteral("Health"), "heart.text.square", TaviButtonStyle::secondary,
             [this] { m_state.getHealth(); }),
            controlButton("memoryLocations", QStringLiteral("Memory Locations"), "list.bullet.rectangle",
                TaviButtonStyle::secondary, [this] { m_state.proTools().listMemoryLocationsFromWindow(); })});
    auto* advanced
        = new DisclosureSection({.collapsedLabel = QStringLiteral("Advanced Pro Tools Tools"),
                                    .font = TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold),
                                    .color = TaviTheme::muted()},
            tools);
    advanced->header()->setObjectName(QStringLiteral("control.advanced"));
    return advanced;
}

void ControlPanel::addShortcuts(QWidget& section)
{
    // The shortcuts live with the section: inert while it is hidden, gone with the tab. Space stops
    // whatever has the focus, as a DAW's space bar does: the kit's buttons leave it alone, and the
    // memory-location field gives it up.
    for (const QKeySequence& keys :
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Qt tells the main Return key from the Enter key of the number pad, so each needs a
        // shortcut of its own. WindowShortcut makes them work wherever the focus is within the
        // active window.
        auto* shortcut = new QShortcut(
            keys, &section, [this] { m_state.proTools().cueAndPlayFromWindow(); }, Qt::WindowShortcut);
        // Holding the keys down must not cue and play again and again.
        shortcut->setAutoRepeat(false);
    }
    auto* space = new QShortcut(
        QKeySequence(Qt::Key_Space), &section, [this] { m_state.proTools().stopFromWindow(); },
        Qt::WindowShortcut);
    space->setAutoRepeat(false);
}

QWidget* ControlPanel::buildMIDISection()
{
    QVBoxLayout* column = nullptr;
    QWidget* section = rurire::makeSoftBox(column, 12, 14);
    section->setObjectName(QStringLiteral("control.midi"));
    m_midiArm = new ArmRow(m_state, QStringLiteral("control.midi.arm"));
    column->addWidget(m_midiArm);
    auto* rows = new QGridLayout;
    StatusRow::prepareGrid(*rows, 12, 10);
    m_midiOutput = std::make_unique<StatusRow>(
        *rows, 0, QStringLiteral("MIDI Output"), m_state.midiOutputName(), Qt::white);
    m_midiStatus
        = std::make_unique<StatusRow>(*rows, 1, QStringLiteral("Status"), QString(), TaviTheme::red());
    m_midiStatus->valueWidget()->setObjectName(QStringLiteral("control.midiStatus"));
    column->addLayout(rows);
    column->addWidget(stepsBox(QStringLiteral("Confirm MIDI works"),
        {QStringLiteral("Open MIDI mapping or learn mode in your DAW."),
            QStringLiteral("Click the scene, cue, transport control, or action you want to control."),
            QStringLiteral("Click Send next to the matching song or command in Tavi Rera Doruri."),
            QStringLiteral("Repeat for each song or control.")}));
    auto* test = new TaviButton(QStringLiteral("Send Test MIDI Note"), QStringLiteral("music.note"),
        TaviButtonStyle::primary, false,
        [this] { m_state.midiSends().sendTestMIDINote(60, 1, std::nullopt); });
    test->setObjectName(QStringLiteral("control.testNote"));
    test->setToolTip(
        QStringLiteral("Sends one MIDI note so you can confirm your DAW is receiving Tavi Doruri MIDI."));
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test);
    testRow->addStretch(1);
    column->addLayout(testRow);

    column->addWidget(buildSceneNotes());
    return section;
}

// Does not use grid() because the buttons come from a loop and the rows need a spacing of their
// own.
QWidget* ControlPanel::buildSceneNotes()
{
    auto* scenes = new QWidget;
    auto* sceneColumn = new QVBoxLayout(scenes);
    sceneColumn->setContentsMargins(0, 0, 0, 0);
    sceneColumn->setSpacing(8);
    QLabel* hint = rurire::makeWrappingLabel(
        QStringLiteral("Optional test notes for the scene notes shown in your DAW mapping."),
        TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted());
    sceneColumn->addWidget(hint);
    auto* sceneHost = new QWidget;
    auto* sceneGrid = new AdaptiveGridLayout(150, 10, 0, sceneHost);
    sceneGrid->setRowSpacing(8);
    // The names belong to notes 7 to 14 in the numbering that calls note 0 C-2: index 0 is note 7,
    // G-2, and index 5 is note 12, one octave above note 0 and so C-1. The names are not computed,
    // so the array, the loop's end and the first note have to be changed together.
    const char* sceneNames[] = {"G-2", "G#-2", "A-2", "A#-2", "B-2", "C-1", "C#-1", "D-1"};
    for (int i = 0; i < 8; ++i) {
        const int note = 7 + i;
        const QString title
            = QStringLiteral("Scene ") + QString::number(i + 1) + u' ' + QLatin1String(sceneNames[i]);
        // Note and title are captured by value because both are locals of the loop and are gone by
        // the time the button is clicked. The title goes out with the note, so the first button
        // sends "Scene 1 G-2"; the general test button above passes none.
        auto* b = new TaviButton(title, QStringLiteral("play.fill"), TaviButtonStyle::secondary, true,
            [this, note, title] { m_state.midiSends().sendTestMIDINote(note, 16, title); });
        b->setObjectName(QStringLiteral("control.scene.") + QString::number(note));
        sceneGrid->addWidget(b);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    sceneHost->setSizePolicy(policy);
    sceneColumn->addWidget(sceneHost);
    auto* sceneSection
        = new DisclosureSection({.collapsedLabel = QStringLiteral("Scene Test Notes"),
                                    .font = TaviTheme::font(TaviTextStyle::caption, QFont::DemiBold),
                                    .color = TaviTheme::muted()},
            scenes);
    sceneSection->header()->setObjectName(QStringLiteral("control.scenes"));
    return sceneSection;
}

// Green is for connected alone. Every other kind is muted, failed included, so here the colour
// does not tell a failure from a missing connection.
ProToolsDisplayStatus ControlPanel::proToolsDisplayStatus(ProToolsStatusKind kind, const QString& title)
{
    return {rurire::proToolsStatusTitle(kind, title),
        kind == ProToolsStatusKind::connected ? TaviTheme::green() : TaviTheme::muted()};
}

// Brings the whole card in line with the state and can be run at any time, as it only reads the
// state. With Pro Tools enabled and MIDI not, the placeholder and the MIDI section are hidden and
// the Pro Tools section is shown; with both enabled, both sections are shown one above the other.
void ControlPanel::refresh()
{
    const RurireOutputSettings& outputs = m_state.outputSettings();
    setShown(*m_empty, !outputs.proToolsEnabled && !outputs.midiEnabled);
    setShown(*m_proTools, outputs.proToolsEnabled);
    setShown(*m_midi, outputs.midiEnabled);
    m_card->setWarning(m_state.isArmed());
    // Both rows are refreshed even if their section is hidden, so a section enabled later appears
    // with the right armed state.
    m_proToolsArm->refresh();
    m_midiArm->refresh();
    // Setting equal text would move the cursor and reset undo: only a different text is written.
    if (m_memoryLocation->text() != m_state.memoryLocationInput())
        m_memoryLocation->setText(m_state.memoryLocationInput());
    const ProToolsDisplayStatus status
        = proToolsDisplayStatus(m_state.proToolsStatus().kind, m_state.proToolsStatus().title);
    m_status->setValue(status.title, status.color);
    m_session->setValue(m_state.currentSessionName(), Qt::white);
    m_lastMemory->setValue(rurire::memoryLocationText(m_state.lastMemoryLocation()), Qt::white);
    // MIDI knows two colours here: active is green and every other state red, whereas the Pro
    // Tools status above falls back to the muted colour.
    const MidiRunState midi = m_state.midiStatus();
    m_midiStatus->setValue(
        rurire::midiRunStateText(midi), midi == MidiRunState::active ? TaviTheme::green() : TaviTheme::red());
}
