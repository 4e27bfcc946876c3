#include "UI/Kit/VisibleRefresh.h"

#include <QEvent>
#include <QWidget>

VisibleRefresh::VisibleRefresh(QWidget& view, std::function<void()> refresh)
    : QObject(&view)
    , m_view(view)
    , m_refresh(std::move(refresh))
{
    view.installEventFilter(this);
}

void VisibleRefresh::changed()
{
    if (!m_view.isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_refresh();
}

bool VisibleRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_view && event->type() == QEvent::Show && m_stale) {
        m_stale = false;
        m_refresh();
    }
    return false;
}
