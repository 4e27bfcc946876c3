#pragma once

// The Status dashboard's texts, tones and actions, worked out from a copy of the coordinator's published
// fields. No widgets: the dashboard's views show what this computes. Main thread.

#include "Coordinator/RurireRunStates.h"
#include "Model/PairedDevice.h"
#include "Model/RurireModels.h"
#include "ProTools/ProToolsClient.h"
#include "UI/Kit/StatusRules.h"
#include "UI/Kit/TaviTheme.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class RurireState;

// The published fields the dashboard reads.
struct DashboardSnapshot
{
    struct Library
    {
        qsizetype songCount = 0;
        QDateTime syncedAt;
        bool operator==(const Library&) const = default;
    };

    RurireServerStatus httpServer;
    QString rurireURL;
    QString enabledOutputsText;
    QString currentOutputStatus;
    bool isArmed = false;
    QString lastCommand;
    std::optional<QString> lastError;
    RurireOutputSettings outputSettings;
    ProToolsStatusKind proToolsStatusKind = ProToolsStatusKind::other;
    MidiRunState midiStatus = MidiRunState::inactive;
    QString currentSessionName;
    QString midiOutputName;
    QString localIPAddress;
    std::optional<Library> library; // absent: no cached library
    std::vector<PairedDevice> pairedDevices;
    std::optional<QString> tokenHashHeardLast; // of the paired device heard last in this run
    LastTriggerStatus lastTriggerStatus;

    static DashboardSnapshot of(const RurireState& state);
    bool operator==(const DashboardSnapshot&) const = default;
};

// The dashboard's only writes, run on a click.
enum class DashboardAction { none, arm, enableProTools, enableMidi };

// An icon, a title and a value in a tone: the hero's chips and the activity strip's items.
struct DashboardChip
{
    QString title;
    QString value;
    QString systemImage;
    StatusPillTone tone = StatusPillTone::neutral;
    bool operator==(const DashboardChip&) const = default;
};

struct DashboardHero
{
    QString rurireStatus;
    QString rurireDetail;
    std::optional<QString> rurireDetailCopyValue;
    QString outputs;
    bool anyOutputEnabled = false;
    bool isArmed = false;
    QString lastAction;
    StatusPillTone tone = StatusPillTone::neutral;
    DashboardAction armAction = DashboardAction::none;
    bool operator==(const DashboardHero&) const = default;

    // Shown in place of the Arm button when there is no arm action.
    PillModel armedPill() const;
    PillModel outputsPill() const;
    std::vector<DashboardChip> chips() const;
};

struct ActivitySummary
{
    QString lastAction;
    QString lastStatus;
    QString lastSynced;
    bool isWarning = false;

    std::vector<DashboardChip> items() const;
};

// One metric or output tile.
struct DashboardTile
{
    QString title;
    QString value;
    QString detail;
    QString systemImage;
    StatusPillTone tone = StatusPillTone::neutral;
    bool isEnabled = false; // output tiles: the output's switch
    std::optional<QString> actionTitle;
    DashboardAction action = DashboardAction::none;
    std::optional<QString> detailCopyValue; // metric tiles only

    bool operator==(const DashboardTile&) const = default;
};

class DashboardModel
{
public:
    explicit DashboardModel(DashboardSnapshot snapshot)
        : m(std::move(snapshot))
    {
    }

    bool isServerRunning() const;
    QString rurireStatusText() const;
    QString rurireDetailText() const;
    QString proToolsStatusText() const;
    StatusPillTone proToolsStatusPillTone() const;
    QString midiStatusText() const;
    StatusPillTone midiStatusPillTone() const;
    QString connectedDeviceName() const;
    QString connectedDeviceDetail() const;
    QString songCountText() const;
    QString lastSyncedText() const;
    QString lastStatusText() const;

    DashboardHero hero() const;
    ActivitySummary activity() const;
    DashboardTile proToolsTile() const;
    DashboardTile midiTile() const;
    // Device, Songs, Remote and Doruri URL, in that order.
    std::vector<DashboardTile> metricTiles() const;

private:
    const PairedDevice* connectedDevice() const;

    DashboardSnapshot m;
};
