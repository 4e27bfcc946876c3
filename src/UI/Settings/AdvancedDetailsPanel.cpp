/*
 * Drives a collapsible grid of status values from a table whose entries hold a label, an object
 * name and the functions that read text and colour from the state. The constructor fills the table
 * and sets up the closed section; opening it runs buildContent(), which makes one row per entry
 * and puts the log below. While rows exist, refresh() reads the state again through the same
 * entries. Entry and row are matched by index alone, so both vectors must keep the same order.
 */
#include "UI/Settings/AdvancedDetailsPanel.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Kit/PanelPieces.h"
#include "UI/Kit/StatusRow.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Settings/LogStream.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Colour function for the entries whose colour does not depend on the state.
QColor white(const RurireState&)
{
    return Qt::white;
}

} // namespace

AdvancedDetailsPanel::AdvancedDetailsPanel(RurireState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    using S = const RurireState&;
    // The order here is the order on screen. The functions capture nothing and are handed the
    // state at each call, so the table never holds a value that could go stale. Phone URL alone
    // sets the last field, copies, and so gets a value to copy.
    m_rowSpecs = {
        {QStringLiteral("Local IP"), QStringLiteral("localIp"), [](S s) { return s.localIPAddress(); },
            white},
        {QStringLiteral("Phone URL"), QStringLiteral("phoneUrl"), [](S s) { return s.rurireURL(); }, white,
            true},
        {QStringLiteral("HTTP Server"), QStringLiteral("httpServer"),
            [](S s) { return s.httpServerStatus(); }, white},
        {QStringLiteral("Outputs"), QStringLiteral("outputs"), [](S s) { return s.enabledOutputsText(); },
            white},
        {QStringLiteral("Output Status"), QStringLiteral("outputStatus"),
            [](S s) { return s.currentOutputStatus(); },
            [](S s) {
                return outputStatusColor(s.outputSettings(), s.proToolsStatus().kind, s.midiStatus());
            }},
        {QStringLiteral("Last Command"), QStringLiteral("lastCommand"), [](S s) { return s.lastCommand(); },
            white},
        {QStringLiteral("Last Error"), QStringLiteral("lastError"),
            [](S s) { return rurire::lastErrorText(s.lastError()); },
            [](S s) { return s.lastError() ? TaviTheme::red() : TaviTheme::muted(); }},
        {QStringLiteral("Current Session"), QStringLiteral("currentSession"),
            [](S s) { return s.currentSessionName(); }, white},
        {QStringLiteral("Playback"), QStringLiteral("playback"), [](S s) { return s.playbackStatus(); },
            white},
        {QStringLiteral("Last Memory"), QStringLiteral("lastMemory"),
            [](S s) { return rurire::memoryLocationText(s.lastMemoryLocation()); }, white},
        {QStringLiteral("MIDI Output"), QStringLiteral("midiOutput"), [](S s) { return s.midiOutputName(); },
            white},
        {QStringLiteral("Last MIDI Song"), QStringLiteral("lastMidiSong"),
            [](S s) { return s.lastMIDISongTitle(); }, white},
        {QStringLiteral("Last MIDI Note"), QStringLiteral("lastMidiNote"),
            [](S s) { return s.lastMIDINote(); }, white},
        {QStringLiteral("Last MIDI Channel"), QStringLiteral("lastMidiChannel"),
            [](S s) { return s.lastMIDIChannel(); }, white},
        {QStringLiteral("Last MIDI Velocity"), QStringLiteral("lastMidiVelocity"),
            [](S s) { return s.lastMIDIVelocity(); }, white},
        {QStringLiteral("Cache Status"), QStringLiteral("cacheStatus"),
            [](S s) { return cacheStatusText(s.cachedSongLibrary()); }, white},
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new TaviCard(
        {.title = QStringLiteral("Advanced Details"),
            .systemImage = QStringLiteral("gearshape"),
            .subtitle = QStringLiteral(
                "Connection state, cache details, MIDI activity, and logs for troubleshooting.")},
        this);
    layout->addWidget(m_card);
    m_disclosure
        = new DisclosureSection({.collapsedLabel = QStringLiteral("Show Details"),
                                    .expandedLabel = QStringLiteral("Hide Details"),
                                    .font = TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold),
                                    .color = TaviTheme::muted(),
                                    .contentTopPadding = 8,
                                    .buildContent = [this] { return buildContent(); }},
            nullptr, m_card);
    m_disclosure->header()->setObjectName(QStringLiteral("details.toggle"));
    m_card->addContent(m_disclosure);
    // The rows are destroyed as the section closes, which leaves refresh() nothing to loop over,
    // so it cannot write to labels of dropped content.
    QObject::connect(m_disclosure, &DisclosureSection::expandedChanged, this, [this](bool expanded) {
        if (!expanded)
            m_rows.clear();
    });
    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &AdvancedDetailsPanel::refresh);
}

// Defaulted here and not in the header, because destroying the unique_ptr rows needs the full
// StatusRow type, which the header only declares.
AdvancedDetailsPanel::~AdvancedDetailsPanel() = default;

QWidget* AdvancedDetailsPanel::buildContent()
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto* grid = new QGridLayout;
    StatusRow::prepareGrid(*grid, 16, 10);
    stack->addLayout(grid);
    // Each new row takes the current size of m_rows as its grid row, so the vector has to start
    // empty: the first entry gets row 0, the next row 1.
    m_rows.clear();
    for (const Row& spec : m_rowSpecs) {
        const QString value = spec.value(m_state);
        auto row = std::make_unique<StatusRow>(*grid, int(m_rows.size()), spec.label, value,
            spec.color(m_state), spec.copies ? std::optional<QString>(value) : std::nullopt);
        row->valueWidget()->setObjectName(QStringLiteral("details.row.") + spec.objectName);
        m_rows.push_back(std::move(row));
    }
    stack->addWidget(rurire::makeDivider());
    stack->addWidget(rurire::makeLabel(QStringLiteral("Debug Log"),
        TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), Qt::white));
    stack->addWidget(new LogStream(m_state.logger()));
    return content;
}

// Loops over the rows, not over the entries: while the section is closed there are none and the
// call does nothing. For an entry that copies, the copy value is replaced together with the text,
// so the two stay equal.
void AdvancedDetailsPanel::refresh()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& spec = m_rowSpecs[i];
        const QString value = spec.value(m_state);
        m_rows[i]->setValue(value, spec.color(m_state));
        if (spec.copies)
            m_rows[i]->setCopyValue(value);
    }
}

QColor AdvancedDetailsPanel::outputStatusColor(
    const RurireOutputSettings& outputs, ProToolsStatusKind proToolsStatus, MidiRunState midiStatus)
{
    // With both outputs off the ready test below would pass and give green, so this case has to
    // leave first.
    if (!outputs.proToolsEnabled && !outputs.midiEnabled)
        return Qt::white;
    // One failed output is enough, and failure is tested before readiness. With Pro Tools
    // connected and MIDI failed, the result is red if both are enabled but green if MIDI is off.
    const bool failed = (outputs.proToolsEnabled && proToolsStatus == ProToolsStatusKind::failed)
        || (outputs.midiEnabled && midiStatus == MidiRunState::failed);
    if (failed)
        return TaviTheme::red();
    // A disabled output counts as ready. An enabled one that is neither ready nor failed makes the
    // result white.
    const bool ready = (!outputs.proToolsEnabled || proToolsStatus == ProToolsStatusKind::connected)
        && (!outputs.midiEnabled || midiStatus == MidiRunState::active);
    return ready ? TaviTheme::green() : QColor(Qt::white);
}

QString AdvancedDetailsPanel::cacheStatusText(const std::optional<CachedSongLibrary>& library)
{
    // A missing library and an empty one read differently: the empty one gives "0 cached songs".
    if (!library)
        return QStringLiteral("No cached songs");
    return QString::number(library->songs.size()) + QStringLiteral(" cached songs");
}
