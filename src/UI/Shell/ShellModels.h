#pragma once

// What the header, the footer and the scroll area show, computed from the coordinator's fields alone, so
// the rules can be checked without a window. Main thread only.

#include "Coordinator/RurireRunStates.h"
#include "ProTools/ProToolsClient.h"
#include "UI/Kit/StatusRules.h"

#include <QString>

#include <optional>

class RurireState;
struct RurireOutputSettings;

struct HeaderModel
{
    PillModel connection;
    PillModel armed;
    bool showsPairing = false; // the "Pairing Enabled" pill, warning
    bool operator==(const HeaderModel&) const = default;

    static PillModel connectionPill(
        const RurireOutputSettings& outputs, MidiRunState midiStatus, ProToolsStatusKind proToolsStatus);
    static HeaderModel from(const RurireState& state);
};

struct FooterModel
{
    PillModel bridge;
    PillModel outputs;
    QString lastAction;
    bool operator==(const FooterModel&) const = default;

    static PillModel bridgePill(const RurireServerStatus& httpServer);
    static PillModel outputsPill(const RurireOutputSettings& outputs, const QString& enabledOutputsText);
    static FooterModel from(const RurireState& state);
};

struct ScrollPanelsModel
{
    bool showsArmedWarning = false;
    bool showsError = false;
    QString errorMessage;

    static ScrollPanelsModel from(bool isArmed, const std::optional<QString>& lastError);
};
