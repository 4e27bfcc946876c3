#pragma once

// The footer: the bridge pill, the outputs pill and the last action. It re-reads the coordinator on
// every change. Main thread only.

#include "UI/Kit/RoundedPanel.h"

class FittedLabel;
class RurireState;
class StatusPill;

class RurireStatusFooter : public RoundedPanel
{
    Q_OBJECT

public:
    explicit RurireStatusFooter(RurireState& state, QWidget* parent = nullptr);

    void refresh();

private:
    RurireState& m_state;
    StatusPill* m_bridge;
    StatusPill* m_outputs;
    FittedLabel* m_lastAction;
};
