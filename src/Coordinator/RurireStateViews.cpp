#include "Coordinator/RurireState.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace {

const QEvent::Type notifyViewsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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
    if (m_pendingChanges.empty())
        QCoreApplication::postEvent(this, new QEvent(notifyViewsEvent), Qt::LowEventPriority);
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

bool RurireState::event(QEvent* event)
{
    if (event->type() != notifyViewsEvent)
        return QObject::event(event);
    notifyViews();
    return true;
}
