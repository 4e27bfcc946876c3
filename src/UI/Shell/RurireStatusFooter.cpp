/*
 * Builds the footer row and keeps it in step with the coordinator. The constructor creates two
 * blank neutral pills and a blank label, subscribes refresh to the coordinator's changed signal,
 * and then calls refresh once itself. Each refresh computes a whole FooterModel and copies it into
 * the three widgets, so the wording and tone rules stay in the model.
 */
#include "UI/Shell/RurireStatusFooter.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Shell/ShellModels.h"

#include <QHBoxLayout>

RurireStatusFooter::RurireStatusFooter(RurireState& state, QWidget* parent)
    : RoundedPanel(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("footer"));
    setFill(TaviTheme::black(0.44));
    setRadius(14);
    setOutline(TaviTheme::stroke());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_bridge = new StatusPill(QString(), StatusPillTone::neutral, this);
    m_bridge->setObjectName(QStringLiteral("footer.bridgePill"));
    m_outputs = new StatusPill(QString(), StatusPillTone::neutral, this);
    m_outputs->setObjectName(QStringLiteral("footer.outputsPill"));
    m_lastAction = new FittedLabel(
        QString(), TaviTheme::font(TaviTextStyle::caption, QFont::Medium), TaviTheme::muted(), 1.0, this);
    m_lastAction->setObjectName(QStringLiteral("footer.lastAction"));
    row->addWidget(m_bridge);
    row->addWidget(m_outputs);
    // Only the label has a stretch factor, so it takes the width the pills leave over.
    row->addWidget(m_lastAction, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &RurireStatusFooter::refresh);
    // Without this first call the pills would stay blank until the coordinator's next change.
    refresh();
}

void RurireStatusFooter::refresh()
{
    const FooterModel model = FooterModel::from(m_state);
    m_bridge->set(model.bridge.title, model.bridge.tone);
    m_outputs->set(model.outputs.title, model.outputs.tone);
    m_lastAction->setText(model.lastAction);
}
