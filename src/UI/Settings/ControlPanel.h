#pragma once

// The "Output Setup" card of the Settings tab: the arm rows, the memory-location field, Cue, Cue + Play
// (Ctrl+Return) and Stop (Space), the advanced Pro Tools tools, the MIDI test note and the scene test
// notes. Main thread only; it binds isArmed and memoryLocationInput and calls the coordinator.

#include "ProTools/ProToolsClient.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class EmptyStateView;
class QLabel;
class QLineEdit;
class RoundedPanel;
class RurireState;
class StatusRow;
class TaviCard;
class ToggleSwitch;

struct ProToolsDisplayStatus
{
    QString title;
    QColor color;
};

// One "Armed" / "Disarmed" row with its switch.
class ArmRow : public QWidget
{
    Q_OBJECT

public:
    ArmRow(RurireState& state, const QString& objectName, QWidget* parent = nullptr);
    void refresh();
    ToggleSwitch* toggle() const { return m_switch; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RurireState& m_state;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    ToggleSwitch* m_switch;
    std::optional<bool> m_shownArmed;
};

class ControlPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ControlPanel(RurireState& state, QWidget* parent = nullptr);
    ~ControlPanel() override;

    static ProToolsDisplayStatus proToolsDisplayStatus(ProToolsStatusKind kind, const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildProToolsSection();
    QWidget* buildMemoryLocationBox();
    QWidget* buildAdvancedTools();
    void addShortcuts(QWidget& section);
    QWidget* buildMIDISection();
    QWidget* buildSceneNotes();
    void refresh();

    RurireState& m_state;
    TaviCard* m_card;
    EmptyStateView* m_empty;
    QWidget* m_proTools;
    QWidget* m_midi;
    ArmRow* m_proToolsArm = nullptr;
    ArmRow* m_midiArm = nullptr;
    QLineEdit* m_memoryLocation = nullptr;
    std::unique_ptr<StatusRow> m_status;
    std::unique_ptr<StatusRow> m_session;
    std::unique_ptr<StatusRow> m_lastMemory;
    std::unique_ptr<StatusRow> m_midiOutput;
    std::unique_ptr<StatusRow> m_midiStatus;
};
