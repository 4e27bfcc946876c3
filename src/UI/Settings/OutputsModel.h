#pragma once

// What the Outputs card shows: each output's status title, tone and row colour, the switch tooltips and
// the status rows. No widgets; main thread.

#include "Coordinator/RurireRunStates.h"
#include "Model/RurireModels.h"
#include "ProTools/ProToolsClient.h"
#include "UI/Kit/TaviTheme.h"

#include <QString>

#include <vector>

class RurireState;

namespace rurire {

// How the Outputs card and the Pro Tools controls title a Pro Tools status: "Ready" for a working
// connection, "No Pro Tools session connected" for none or a failed one, any other status by its own title.
QString proToolsStatusTitle(ProToolsStatusKind kind, const QString& title);

} // namespace rurire

// The colours a status row's value takes here.
enum class OutputsValueColor { white, muted, green };

struct OutputsDisplayStatus
{
    QString title;
    StatusPillTone tone = StatusPillTone::neutral;
    OutputsValueColor color = OutputsValueColor::muted;
    bool operator==(const OutputsDisplayStatus&) const = default;
};

struct OutputsStatusRow
{
    QString label;
    QString value;
    OutputsValueColor color = OutputsValueColor::white;
    bool operator==(const OutputsStatusRow&) const = default;
};

struct OutputsSnapshot
{
    RurireOutputSettings outputSettings;
    ProToolsStatusKind proToolsStatusKind = ProToolsStatusKind::other;
    QString proToolsStatus;
    MidiRunState midiStatus = MidiRunState::inactive;
    QString currentSessionName;
    QString midiOutputName;
    QString enabledOutputsText;

    static OutputsSnapshot of(const RurireState& state);
};

class OutputsModel
{
public:
    explicit OutputsModel(OutputsSnapshot snapshot)
        : m(std::move(snapshot))
    {
    }

    OutputsDisplayStatus proToolsDisplayStatus() const;
    OutputsDisplayStatus midiDisplayStatus() const;
    // "Enabled Outputs", "Pro Tools Status", "Pro Tools Session", "MIDI Output", "MIDI Status".
    std::vector<OutputsStatusRow> rows() const;

    // "Disable <title> output." while on, "Enable <title> output." while off.
    static QString toggleToolTip(const QString& title, bool isOn);

private:
    OutputsSnapshot m;
};
