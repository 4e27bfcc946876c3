#pragma once

// The header: the wordmark and the connection, armed and pairing pills. It re-reads the coordinator on
// every change. Main thread only.

#include "UI/Kit/RoundedPanel.h"

class RurireState;
class StatusPill;

class HeaderPanel : public RoundedPanel
{
    Q_OBJECT

public:
    explicit HeaderPanel(RurireState& state, QWidget* parent = nullptr);

    void refresh();

private:
    RurireState& m_state;
    StatusPill* m_connection;
    StatusPill* m_armed;
    StatusPill* m_pairing;
};
