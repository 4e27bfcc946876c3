#include "Coordinator/RurireState.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace {

// How long the views may wait for a Pro Tools status refresh that is on its way: long enough for a busy
// machine, short enough that nobody sees the wait.
constexpr int refreshWaitMs = 50;

const QEvent::Type notifyViewsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void postNotifyViews(QObject* state)
{
    QCoreApplication::postEvent(state, new QEvent(notifyViewsEvent), Qt::LowEventPriority);
}

} // namespace

RurireState::Field RurireState::fieldOf(const void* member) const
{
    const std::pair<const void*, Field> fields[] = {
        {&m_localIPAddress, Field::localIPAddress},
        {&m_httpServerStatus, Field::httpServerStatus},
        {&m_selectedDAWMode, Field::selectedDAWMode},
        {&m_proToolsStatus, Field::proToolsStatus},
        {&m_midiStatus, Field::midiStatus},
        {&m_currentSessionName, Field::currentSessionName},
        {&m_currentSessionPath, Field::currentSessionPath},
        {&m_playbackStatus, Field::playbackStatus},
        {&m_lastCommand, Field::lastCommand},
        {&m_lastMemoryLocation, Field::lastMemoryLocation},
        {&m_lastMIDISongTitle, Field::lastMIDISongTitle},
        {&m_lastMIDINote, Field::lastMIDINote},
        {&m_lastMIDIChannel, Field::lastMIDIChannel},
        {&m_lastMIDIVelocity, Field::lastMIDIVelocity},
        {&m_lastError, Field::lastError},
        {&m_isArmed, Field::isArmed},
        {&m_memoryLocationInput, Field::memoryLocationInput},
        {&m_pairingSession, Field::pairingSession},
        {&m_pairingExpiresAtText, Field::pairingExpiresAtText},
        {&m_pairingPayloadJSON, Field::pairingPayloadJSON},
        {&m_pairedDevices, Field::pairedDevices},
        {&m_cachedSongLibrary, Field::cachedSongLibrary},
        {&m_globalMidiCommands, Field::globalMidiCommands},
        {&m_globalMidiCommandStatus, Field::globalMidiCommandStatus},
        {&m_outputSettings, Field::outputSettings},
        {&m_lastTriggerStatus, Field::lastTriggerStatus},
    };
    for (const auto& [address, field] : fields) {
        if (address == member)
            return field;
    }
    Q_UNREACHABLE();
}

void RurireState::notePendingChange(Field field, std::function<bool()> differsFromSeen)
{
    // Low priority: the events already waiting (a request, a Pro Tools result) go first and join this
    // notification instead of causing one more.
    if (m_pendingChanges.empty()) {
        m_viewsWaitDeadline = QDeadlineTimer(refreshWaitMs);
        if (!m_isViewsNotificationPosted) {
            m_isViewsNotificationPosted = true;
            postNotifyViews(this);
        }
    }
    m_pendingFields |= field;
    m_pendingChanges.push_back({field, std::move(differsFromSeen)});
}

void RurireState::notifyViews()
{
    Fields differing;
    for (const PendingChange& change : m_pendingChanges) {
        if (change.differsFromSeen())
            differing |= change.field;
    }
    m_pendingChanges.clear();
    m_pendingFields = {};
    if (differing)
        Q_EMIT changed(differing);
}

// A status refresh still running (the health route starts one on every request) usually comes back within
// a millisecond and often writes a field back to what the views saw, such as lastError to "None" after a
// failed MIDI start set it. The views wait for it, a moment at most, and are told as soon as it is back
// (tellViewsAfterStatusRefresh), so the window never shows and hides a panel on every poll.
void RurireState::setUpViewsNotification()
{
    m_viewsWaitTimer.setSingleShot(true);
    m_viewsWaitTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_viewsWaitTimer, &QTimer::timeout, this, [this] {
        m_isViewsNotificationPosted = false;
        notifyViews();
    });
}

bool RurireState::event(QEvent* event)
{
    if (event->type() != notifyViewsEvent)
        return QObject::event(event);
    if (!m_pendingChanges.empty() && m_isProToolsStatusRefreshInFlight && !m_viewsWaitDeadline.hasExpired()) {
        // The refresh's return tells the views itself; the timer only ends a wait that has run too long.
        m_viewsWaitTimer.start(int(m_viewsWaitDeadline.remainingTime()));
        return true;
    }
    m_isViewsNotificationPosted = false;
    notifyViews();
    return true;
}

void RurireState::tellViewsAfterStatusRefresh()
{
    // The wait is over: the next change is told on the next pass again.
    if (m_viewsWaitTimer.isActive()) {
        m_viewsWaitTimer.stop();
        m_isViewsNotificationPosted = false;
    }
    // Right after the refresh's writes, before a request already waiting can write again.
    if (!m_pendingChanges.empty())
        notifyViews();
}
