/*
 * Turns coordinator state into the plain values the dashboard widgets show. DashboardSnapshot::of
 * reads the state in one go, and DashboardModel's methods derive texts, tones and actions from
 * fields of the same names. hero(), activity() and the tile methods bundle those into structs;
 * chips(), items() and the pill methods then split the structs into what single widgets take.
 * Nothing here writes to the coordinator: a tile or hero just names a DashboardAction to be run on
 * a click.
 */
#include "UI/Status/DashboardModel.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/DateTexts.h"

DashboardSnapshot DashboardSnapshot::of(const RurireState& state)
{
    DashboardSnapshot s;
    s.httpServer = state.httpServer();
    s.rurireURL = state.rurireURL();
    s.enabledOutputsText = state.enabledOutputsText();
    s.currentOutputStatus = state.currentOutputStatus();
    s.isArmed = state.isArmed();
    s.lastCommand = state.lastCommand();
    s.lastError = state.lastError();
    s.outputSettings = state.outputSettings();
    s.proToolsStatusKind = state.proToolsStatus().kind;
    s.midiStatus = state.midiStatus();
    s.currentSessionName = state.currentSessionName();
    s.midiOutputName = state.midiOutputName();
    s.localIPAddress = state.localIPAddress();
    // Of the cached library only the song count and the sync time are kept, not the songs
    // themselves.
    if (const auto& library = state.cachedSongLibrary())
        s.library = Library{qsizetype(library->songs.size()), library->syncedAt};
    s.pairedDevices = state.pairedDevices();
    s.tokenHashHeardLast = state.pairing().tokenHashHeardLast();
    s.lastTriggerStatus = state.lastTriggerStatus();
    return s;
}

PillModel DashboardHero::armedPill() const
{
    // The qualifier is needed: a plain armedPill would find this method, which hides the free
    // function and takes no argument.
    return rurire::armedPill(isArmed);
}

PillModel DashboardHero::outputsPill() const
{
    return {QStringLiteral("Outputs: ") + outputs,
        anyOutputEnabled ? StatusPillTone::success : StatusPillTone::warning};
}

std::vector<DashboardChip> DashboardHero::chips() const
{
    // DashboardHeroPanel::setHero takes these two by index, so keep the count and the order.
    return {{QStringLiteral("Last Action"), lastAction, QStringLiteral("clock.arrow.circlepath"),
                StatusPillTone::neutral},
        {QStringLiteral("Doruri"), rurireStatus, QStringLiteral("link"), tone}};
}

std::vector<DashboardChip> ActivitySummary::items() const
{
    // The order is the strip's: ActivitySummaryStrip::setSummary reads three items by index. Only
    // the middle one reacts to isWarning, with both its symbol and its tone.
    return {{QStringLiteral("Last Action"), lastAction, QStringLiteral("clock.arrow.circlepath"),
                StatusPillTone::neutral},
        {QStringLiteral("Last Status"), lastStatus,
            isWarning ? QStringLiteral("exclamationmark.triangle.fill")
                      : QStringLiteral("checkmark.circle.fill"),
            isWarning ? StatusPillTone::warning : StatusPillTone::neutral},
        {QStringLiteral("Last Sync"), lastSynced, QStringLiteral("arrow.triangle.2.circlepath"),
            StatusPillTone::neutral}};
}

bool DashboardModel::isServerRunning() const
{
    return m.httpServer.state == RurireServerRunState::running;
}

QString DashboardModel::rurireStatusText() const
{
    return isServerRunning() ? QStringLiteral("Ready") : rurire::httpServerStatusText(m.httpServer);
}

QString DashboardModel::rurireDetailText() const
{
    // While the server runs the detail is the URL itself, which hero() also offers for copying;
    // otherwise a status text of, say, "Stopped" reads "HTTP server stopped".
    return isServerRunning()
        ? m.rurireURL
        : QStringLiteral("HTTP server ") + rurire::httpServerStatusText(m.httpServer).toLower();
}

QString DashboardModel::proToolsStatusText() const
{
    // The setting is checked first, so a disabled output reads "Disabled" even while a session is
    // connected.
    if (!m.outputSettings.proToolsEnabled)
        return QStringLiteral("Disabled");
    return m.proToolsStatusKind == ProToolsStatusKind::connected ? QStringLiteral("Ready")
                                                                 : QStringLiteral("No session connected");
}

StatusPillTone DashboardModel::proToolsStatusPillTone() const
{
    // Enabled without a session is neutral here, not a warning as an enabled but inactive MIDI
    // output is.
    return m.outputSettings.proToolsEnabled && m.proToolsStatusKind == ProToolsStatusKind::connected
        ? StatusPillTone::success
        : StatusPillTone::neutral;
}

QString DashboardModel::midiStatusText() const
{
    return m.outputSettings.midiEnabled ? rurire::midiRunStateText(m.midiStatus) : QStringLiteral("Disabled");
}

StatusPillTone DashboardModel::midiStatusPillTone() const
{
    if (!m.outputSettings.midiEnabled)
        return StatusPillTone::neutral;
    return m.midiStatus == MidiRunState::active ? StatusPillTone::success : StatusPillTone::warning;
}

const PairedDevice* DashboardModel::connectedDevice() const
{
    // The device heard last in this run, whatever the clock said when the others were seen. Before any is
    // heard, the latest lastSeenAt wins; of equal ones, the device earlier in the list.
    for (const PairedDevice& device : m.pairedDevices)
        if (device.tokenHash == m.tokenHashHeardLast)
            return &device;
    // The first device is taken whatever its time, so the result is null only for an empty list.
    // The pointer leads into pairedDevices and holds only as long as that list is unchanged.
    const PairedDevice* latest = nullptr;
    for (const PairedDevice& device : m.pairedDevices)
        if (!latest || device.lastSeenAt > latest->lastSeenAt)
            latest = &device;
    return latest;
}

QString DashboardModel::connectedDeviceName() const
{
    const PairedDevice* device = connectedDevice();
    return device ? device->deviceName : QStringLiteral("None");
}

QString DashboardModel::connectedDeviceDetail() const
{
    const PairedDevice* device = connectedDevice();
    return device
        ? QStringLiteral("Last seen ") + rurire::dateText(device->lastSeenAt, DateTextStyle::shortTime)
        : QStringLiteral("No paired devices");
}

QString DashboardModel::songCountText() const
{
    // No library and an empty one both read 0; lastSyncedText() tells them apart.
    return QString::number(m.library ? m.library->songCount : 0);
}

QString DashboardModel::lastSyncedText() const
{
    return m.library ? rurire::dateText(m.library->syncedAt, DateTextStyle::abbreviatedDateShortTime)
                     : QStringLiteral("Not synced");
}

QString DashboardModel::lastStatusText() const
{
    const LastTriggerStatus& trigger = m.lastTriggerStatus;
    // After a trigger its warning comes first, then its transport result, then the current output
    // status; lastError is not consulted. With no warning and a transport result of "Playing", the
    // text is "Playing". Without a trigger, lastError comes ahead of the output status.
    if (trigger.hasTrigger())
        return trigger.warning.value_or(trigger.transportResult.value_or(m.currentOutputStatus));
    return m.lastError.value_or(m.currentOutputStatus);
}

DashboardHero DashboardModel::hero() const
{
    const bool running = isServerRunning();
    // Filled by position, so the order must match DashboardHero. The URL is given for copying only
    // while the server runs, and arming is offered only while disarmed.
    return {rurireStatusText(), rurireDetailText(), running ? std::optional(m.rurireURL) : std::nullopt,
        m.enabledOutputsText, m.outputSettings.anyEnabled(), m.isArmed, m.lastCommand,
        running ? StatusPillTone::success : StatusPillTone::warning,
        m.isArmed ? DashboardAction::none : DashboardAction::arm};
}

ActivitySummary DashboardModel::activity() const
{
    return {.lastAction = m.lastCommand,
        .lastStatus = lastStatusText(),
        .lastSynced = lastSyncedText(),
        .isWarning = m.lastError.has_value()};
}

namespace {

// Shared by the Pro Tools and MIDI tiles. A disabled MIDI output gives the value "Disabled", the
// detail "Output disabled" and the title "Enable" with the action enableMidi; once it is enabled,
// the detail is the MIDI output's name, there is no action title and the action is none.
DashboardTile outputTile(const QString& title, const QString& value, bool enabled,
    const QString& detailWhenOn, const QString& symbol, StatusPillTone tone, DashboardAction enable)
{
    return {title, value, enabled ? detailWhenOn : QStringLiteral("Output disabled"), symbol, tone, enabled,
        enabled ? std::nullopt : std::optional(QStringLiteral("Enable")),
        enabled ? DashboardAction::none : enable, std::nullopt};
}

} // namespace

DashboardTile DashboardModel::proToolsTile() const
{
    return outputTile(QStringLiteral("Pro Tools"), proToolsStatusText(), m.outputSettings.proToolsEnabled,
        m.currentSessionName, QStringLiteral("waveform"), proToolsStatusPillTone(),
        DashboardAction::enableProTools);
}

DashboardTile DashboardModel::midiTile() const
{
    return outputTile(QStringLiteral("MIDI"), midiStatusText(), m.outputSettings.midiEnabled,
        m.midiOutputName, QStringLiteral("music.note"), midiStatusPillTone(), DashboardAction::enableMidi);
}

std::vector<DashboardTile> DashboardModel::metricTiles() const
{
    const auto tile = [](const QString& title, const QString& value, const QString& detail,
                          const QString& symbol, StatusPillTone tone) {
        return DashboardTile{
            title, value, detail, symbol, tone, false, std::nullopt, DashboardAction::none, std::nullopt};
    };
    const bool armed = m.isArmed;
    DashboardTile remote
        = tile(QStringLiteral("Remote"), armed ? QStringLiteral("Armed") : QStringLiteral("Disarmed"),
            armed ? QStringLiteral("Triggers enabled") : QStringLiteral("Triggers blocked"),
            armed ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash"),
            armed ? StatusPillTone::danger : StatusPillTone::neutral);
    // The action and its title are set together, as in outputTile: a tile has both or neither.
    if (!armed) {
        remote.actionTitle = QStringLiteral("Arm");
        remote.action = DashboardAction::arm;
    }
    DashboardTile url = tile(QStringLiteral("Doruri URL"), m.localIPAddress, m.rurireURL,
        QStringLiteral("network"), isServerRunning() ? StatusPillTone::success : StatusPillTone::warning);
    url.detailCopyValue = m.rurireURL;
    // The Device tile's test on pairedDevices agrees with connectedDevice(), which finds a device
    // exactly when the list is not empty, so the success tone does not stand beside the fallback
    // "None".
    return {tile(QStringLiteral("Device"), connectedDeviceName(), connectedDeviceDetail(),
                QStringLiteral("iphone"),
                m.pairedDevices.empty() ? StatusPillTone::neutral : StatusPillTone::success),
        tile(QStringLiteral("Songs"), songCountText(), lastSyncedText(), QStringLiteral("music.note.list"),
            m.library ? StatusPillTone::success : StatusPillTone::neutral),
        remote, url};
}
