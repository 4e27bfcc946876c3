#pragma once

// The "Advanced Details" card of the Settings tab: closed at first; opened, sixteen status values of the
// bridge and the live debug log, both built on opening and dropped on closing. Main thread only.

#include "Coordinator/RurireRunStates.h"
#include "Model/RurireModels.h"
#include "ProTools/ProToolsClient.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class DisclosureSection;
class RurireState;
class StatusRow;
class TaviCard;

class AdvancedDetailsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit AdvancedDetailsPanel(RurireState& state, QWidget* parent = nullptr);
    ~AdvancedDetailsPanel() override;

    DisclosureSection* disclosure() const { return m_disclosure; }

    // Green while every enabled output is ready, red while an enabled output has failed, else white.
    static QColor outputStatusColor(
        const RurireOutputSettings& outputs, ProToolsStatusKind proToolsStatus, MidiRunState midiStatus);
    // "No cached songs", or the number of songs and " cached songs" (cues are not counted).
    static QString cacheStatusText(const std::optional<CachedSongLibrary>& library);

private:
    QWidget* buildContent();
    void refresh();

    struct Row
    {
        QString label;
        QString objectName;
        std::function<QString(const RurireState&)> value;
        std::function<QColor(const RurireState&)> color;
        bool copies = false;
    };

    RurireState& m_state;
    TaviCard* m_card;
    DisclosureSection* m_disclosure;
    std::vector<Row> m_rowSpecs;
    std::vector<std::unique_ptr<StatusRow>> m_rows;
};
