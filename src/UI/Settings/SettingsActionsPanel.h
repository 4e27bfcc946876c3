#pragma once

// The Settings tab's "Actions" card: clear the cached song library and reset the global MIDI commands,
// each at once on a click, without a confirmation. Main thread only.

#include "UI/Kit/TaviCard.h"

class RurireState;
class TaviButton;

class SettingsActionsPanel : public TaviCard
{
    Q_OBJECT

public:
    explicit SettingsActionsPanel(RurireState& state, QWidget* parent = nullptr);

    TaviButton* clearCachedSongsButton() const { return m_clear; }
    TaviButton* resetGlobalMidiDefaultsButton() const { return m_reset; }

private:
    void refresh();

    RurireState& m_state;
    TaviButton* m_clear;
    TaviButton* m_reset;
};
