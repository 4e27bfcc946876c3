/*
 * Places two buttons side by side and wires each click straight to a part of the coordinator, the
 * song cache or the global commands. After construction only the clear button's enabled state
 * changes, and refresh takes it from the coordinator.
 */
#include "UI/Settings/SettingsActionsPanel.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/ResetDefaultsButton.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/VisibleRefresh.h"

#include <QBoxLayout>

SettingsActionsPanel::SettingsActionsPanel(RurireState& state, QWidget* parent)
    : TaviCard({QStringLiteral("Actions"), QStringLiteral("wrench.and.screwdriver"), QString(),
                   QStringLiteral("Local maintenance actions for this Mac."), std::nullopt, false},
        parent)
    , m_state(state)
{
    m_clear = new TaviButton(
        QStringLiteral("Clear Cached Songs"), QStringLiteral("trash"), TaviButtonStyle::destructive, false,
        [this] { m_state.songCache().clearCachedSongs(); }, this);
    m_clear->setObjectName(QStringLiteral("actions.clearCachedSongs"));
    m_clear->setToolTip(
        QStringLiteral("Removes the local song cache from this Mac. Your songs in Tavi are not deleted."));
    m_reset = rurire::makeResetGlobalMidiDefaultsButton(
        [this] { m_state.globalCommands().resetGlobalMidiCommands(); }, this);
    m_reset->setObjectName(QStringLiteral("actions.resetGlobalMidiDefaults"));

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_clear);
    row->addWidget(m_reset);
    // Keeps both buttons at their own width on the left.
    row->addStretch(1);
    addContent(body);

    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &SettingsActionsPanel::refresh);
    // Sets the clear button's state for the first showing, without waiting for a change.
    refresh();
}

void SettingsActionsPanel::refresh()
{
    // Asks whether a cached library is present, not how many songs it holds, so one without songs
    // would still leave the button enabled.
    m_clear->setEnabled(m_state.cachedSongLibrary().has_value());
}
