#pragma once

// What the header, the footer and the scroll area show, computed from the coordinator's fields alone, so
// the rules can be checked without a window. Main thread only.

#include "UI/Kit/TaviTheme.h"

#include <QString>

class RurireState;
struct RurireOutputSettings;

struct PillModel
{
    QString title;
    StatusPillTone tone = StatusPillTone::neutral;
    bool operator==(const PillModel&) const = default;
};

struct HeaderModel
{
    PillModel connection;
    PillModel armed;
    bool showsPairing = false; // the "Pairing Enabled" pill, warning
    bool operator==(const HeaderModel&) const = default;

    static PillModel connectionPill(
        const RurireOutputSettings& outputs, const QString& midiStatus, const QString& proToolsStatus);
    static PillModel armedPill(bool isArmed);
    static HeaderModel from(const RurireState& state);
};

struct FooterModel
{
    PillModel bridge;
    PillModel outputs;
    QString lastAction;
    bool operator==(const FooterModel&) const = default;

    static PillModel bridgePill(const QString& httpServerStatus);
    static PillModel outputsPill(const QString& enabledOutputsText);
    static FooterModel from(const RurireState& state);
};

struct ScrollPanelsModel
{
    bool showsArmedWarning = false;
    bool showsError = false;
    QString errorMessage;

    static ScrollPanelsModel from(bool isArmed, const QString& lastError);
};

namespace rurire {

// The statuses that count as a working Pro Tools connection.
bool isReadyProToolsStatus(const QString& status);

} // namespace rurire
