#pragma once

// The Commands tab: the "Global MIDI Commands" card with one row per transport command, each with its
// test send and an editor of its note, channel, velocity and duration, and the reset to defaults.
// Main thread only; every user step saves the whole command through the coordinator at once.

#include "Model/RurireModels.h"

#include <QWidget>

#include <vector>

class IconButton;
class MidiStepper;
class QLabel;
class QLayout;
class RurireState;
class StatusPill;
class StatusRow;
class ToggleSwitch;

// One command's row; built once per panel, so its open state survives edits and resets.
class GlobalMIDICommandRow : public QWidget
{
    Q_OBJECT

public:
    GlobalMIDICommandRow(RurireState& state, GlobalCommandAction action, QWidget* parent = nullptr);

    void setCommand(const GlobalMidiCommand& command);
    void setOpen(bool open);
    bool isOpen() const;

    StatusPill* pill() const { return m_pill; }
    IconButton* detailsButton() const { return m_details; }
    ToggleSwitch* enabledSwitch() const { return m_enabled; }
    MidiStepper* note() const { return m_note; }
    MidiStepper* channel() const { return m_channel; }
    MidiStepper* velocity() const { return m_velocity; }
    MidiStepper* duration() const { return m_duration; }
    QLabel* detailsText() const { return m_detailsText; }

private:
    QLayout* buildHeader(GlobalCommandAction action, const QString& base);
    QWidget* buildEditor(const QString& base);
    void connectEdits();
    void save(GlobalMidiCommand command);

    RurireState& m_state;
    GlobalMidiCommand m_command;
    QLabel* m_label;
    StatusPill* m_pill;
    IconButton* m_details;
    QWidget* m_editor;
    ToggleSwitch* m_enabled;
    MidiStepper* m_note;
    MidiStepper* m_channel;
    MidiStepper* m_velocity;
    MidiStepper* m_duration;
    QLabel* m_detailsText;
};

class GlobalMIDICommandsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit GlobalMIDICommandsPanel(RurireState& state, QWidget* parent = nullptr);
    ~GlobalMIDICommandsPanel() override;

    GlobalMIDICommandRow* row(GlobalCommandAction action) const;

private:
    void refresh();

    RurireState& m_state;
    std::unique_ptr<StatusRow> m_status;
    std::vector<GlobalMIDICommandRow*> m_rows;
};
