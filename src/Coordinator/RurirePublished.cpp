#include "Coordinator/RurirePublished.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace {

// How long the views may wait for a Pro Tools status refresh on its way. The health route and the window's
// timer start refreshes that usually come back within a millisecond and write the statuses, and often write
// back a field written beside them (a health request's writes, an error that the refresh's success clears):
// waiting lets both reach the views in one notification, so the window redraws once per poll and never
// shows and hides a panel in between. Long enough for a busy machine, short enough that nobody sees it.
constexpr int statusRefreshWaitMs = 50;

// How long the views wait after a request has been answered. The reply's hand-over wakes the server thread,
// often onto this thread's processor, where it would wait for the views' redraw: waiting a moment lets this
// thread sleep at once, so the reply goes out first; a burst of requests makes one redraw. Nobody sees it.
constexpr int afterRequestWaitMs = 1;

const QEvent::Type notifyViewsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void postNotifyViews(QObject* published)
{
    QCoreApplication::postEvent(published, new QEvent(notifyViewsEvent), Qt::LowEventPriority);
}

} // namespace

// The views wait for a status refresh on its way (statusRefreshWaitMs) and are told as soon as it is back
// (tellViewsAfterStatusRefresh).
RurirePublished::RurirePublished(std::function<bool()> isStatusRefreshOnItsWay)
    : m_isStatusRefreshOnItsWay(std::move(isStatusRefreshOnItsWay))
{
    for (QTimer* timer : {&m_viewsWaitTimer, &m_afterRequestTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_viewsWaitTimer, &QTimer::timeout, this, [this] {
        m_isViewsNotificationPosted = false;
        notifyViews();
    });
    connect(&m_afterRequestTimer, &QTimer::timeout, this, &RurirePublished::tellViewsUnlessWaiting);
}

void RurirePublished::notePendingChange(Field field, std::function<bool()> differsFromSeen)
{
    // Low priority: the events already waiting (a request, a Pro Tools result) go first and join this
    // notification instead of causing one more.
    if (m_pendingChanges.empty()) {
        m_viewsWaitDeadline = QDeadlineTimer(statusRefreshWaitMs);
        if (!m_isViewsNotificationPosted) {
            m_isViewsNotificationPosted = true;
            if (m_isAnsweringRequest)
                m_isViewsNotificationDue = true;
            else
                postNotifyViews(this);
        }
    }
    m_pendingFields.set(std::size_t(field));
    m_pendingChanges.push_back(std::move(differsFromSeen));
}

RurirePublished::RequestAnswer::RequestAnswer(RurirePublished& published)
    : m_published(published)
{
    m_published.m_isAnsweringRequest = true;
}

RurirePublished::RequestAnswer::~RequestAnswer()
{
    m_published.m_isAnsweringRequest = false;
    if (m_published.m_isViewsNotificationDue) {
        m_published.m_isViewsNotificationDue = false;
        m_published.m_afterRequestTimer.start(afterRequestWaitMs);
    }
}

void RurirePublished::notifyViews()
{
    const bool differs = std::any_of(m_pendingChanges.begin(), m_pendingChanges.end(),
        [](const std::function<bool()>& differsFromSeen) { return differsFromSeen(); });
    m_pendingChanges.clear();
    m_pendingFields.reset();
    if (differs)
        Q_EMIT changed();
}

bool RurirePublished::event(QEvent* event)
{
    if (event->type() != notifyViewsEvent)
        return QObject::event(event);
    tellViewsUnlessWaiting();
    return true;
}

void RurirePublished::tellViewsUnlessWaiting()
{
    if (!m_pendingChanges.empty() && m_isStatusRefreshOnItsWay() && !m_viewsWaitDeadline.hasExpired()) {
        // The refresh's return tells the views itself; the timer only ends a wait that has run too long.
        m_viewsWaitTimer.start(int(m_viewsWaitDeadline.remainingTime()));
        return;
    }
    m_isViewsNotificationPosted = false;
    notifyViews();
}

void RurirePublished::tellViewsAfterStatusRefresh()
{
    // The wait is over: the next change is told on the next pass again.
    for (QTimer* timer : {&m_viewsWaitTimer, &m_afterRequestTimer}) {
        if (timer->isActive()) {
            timer->stop();
            m_isViewsNotificationPosted = false;
        }
    }
    // Right after the refresh's writes, before a request already waiting can write again.
    if (!m_pendingChanges.empty())
        notifyViews();
}
