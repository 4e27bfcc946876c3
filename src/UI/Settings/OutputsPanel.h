#pragma once

// The Settings tab's "Outputs" card: a switch card per output and five status rows. A switch is the
// user's way to turn an output on or off; it goes through the coordinator, and the card then shows what
// the coordinator holds. Main thread only.

#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviTheme.h"

#include <functional>
#include <memory>
#include <vector>

class ModeIcon;
class RurireState;
class StatusPill;
class StatusRow;
class ToggleSwitch;

// One output's card: its icon, title and description, its status pill and its switch.
class OutputToggleCard : public RoundedPanel
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ isOn)

public:
    OutputToggleCard(const QString& title, const QString& description, const QString& systemImage,
        const QString& assetImage, std::function<void(bool)> userToggled, QWidget* parent = nullptr);

    // From the coordinator: sets the switch without counting as a user's flip.
    void setState(const QString& status, StatusPillTone tone, bool isOn);
    bool isOn() const;

    StatusPill* pill() const { return m_pill; }
    ToggleSwitch* toggle() const { return m_switch; }

private:
    QString m_title;
    StatusPill* m_pill;
    ToggleSwitch* m_switch;
};

class OutputsPanel : public TaviCard
{
    Q_OBJECT

public:
    explicit OutputsPanel(RurireState& state, QWidget* parent = nullptr);
    ~OutputsPanel() override;

    OutputToggleCard* proToolsCard() const { return m_proTools; }
    OutputToggleCard* midiCard() const { return m_midi; }
    const StatusRow& row(int index) const { return *m_rows[index]; }

private:
    void refresh();

    RurireState& m_state;
    OutputToggleCard* m_proTools;
    OutputToggleCard* m_midi;
    std::vector<std::unique_ptr<StatusRow>> m_rows;
};
