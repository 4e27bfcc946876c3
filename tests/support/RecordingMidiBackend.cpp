/*
 * Plays a MIDI system by handing out numbered handles, keeping the open ones in two sets and
 * writing the calls as text into one list. Clients and sources draw on the same counter, so no
 * number stands for both. A source needs an open client, whereas a send on a source that is not
 * open is merely recorded as closed.
 */
#include "support/RecordingMidiBackend.h"

#include "MIDI/MidiRurireError.h"

namespace {

QString hexBytes(const MidiMessage& message)
{
    QStringList bytes;
    for (quint8 byte : message)
        bytes << QStringLiteral("%1").arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(QLatin1Char(' '));
}

} // namespace

MidiBackend::Handle RecordingMidiBackend::createClient(const QString& name)
{
    if (clientFailure) {
        m_calls << QStringLiteral("client failed: ") + name;
        throw MidiRurireError::backend(*clientFailure);
    }
    // Counted up before use, so the first handle is 1.
    const Handle handle = ++m_lastHandle;
    m_clients.insert(handle);
    m_calls << QStringLiteral("client %1 %2").arg(QString::number(handle), name);
    return handle;
}

MidiBackend::Handle RecordingMidiBackend::createSource(Handle client, const QString& name)
{
    // Checked before anything is recorded, so an unknown client leaves no line.
    if (!m_clients.count(client))
        throw MidiRurireError::backend(QStringLiteral("no client %1").arg(client));
    if (sourceFailure) {
        m_calls << QStringLiteral("source failed on %1: %2").arg(QString::number(client), name);
        throw MidiRurireError::backend(*sourceFailure);
    }
    const Handle handle = ++m_lastHandle;
    m_sources.insert(handle);
    m_calls
        << QStringLiteral("source %1 on %2 %3").arg(QString::number(handle), QString::number(client), name);
    return handle;
}

void RecordingMidiBackend::send(Handle source, const MidiMessage& message)
{
    // Comes before onSend and the other failures, so a still send never reaches the callback and
    // sent() leaves it out.
    if (serverStill) {
        m_calls << QStringLiteral("still %1: %2").arg(QString::number(source), hexBytes(message));
        throw MidiRurireError::notAnswering(*serverStill);
    }
    if (onSend)
        onSend(message);
    const QString prefix = m_sources.count(source) ? QStringLiteral("send") : QStringLiteral("closed");
    // Recorded before the failures below are raised, so a failed send still shows in sent().
    m_calls << QStringLiteral("%1 %2: %3").arg(prefix, QString::number(source), hexBytes(message));
    if (sendFailure)
        throw MidiRurireError::backend(*sendFailure);
    if (serverLoss)
        throw MidiRurireError::serverLost(*serverLoss);
}

void RecordingMidiBackend::checkServer(Handle)
{
    // With both set, loss wins here, whereas send() raises notAnswering.
    if (serverLoss)
        throw MidiRurireError::serverLost(*serverLoss);
    if (serverStill)
        throw MidiRurireError::notAnswering(*serverStill);
}

void RecordingMidiBackend::disposeSource(Handle source)
{
    m_sources.erase(source);
    m_calls << QStringLiteral("dispose source %1").arg(source);
}

void RecordingMidiBackend::disposeClient(Handle client)
{
    m_clients.erase(client);
    m_calls << QStringLiteral("dispose client %1").arg(client);
}

QStringList RecordingMidiBackend::sent() const
{
    QStringList result;
    for (const QString& call : m_calls) {
        if (call.startsWith(QLatin1String("send ")))
            result << call.section(QStringLiteral(": "), 1);
        else if (call.startsWith(QLatin1String("closed ")))
            result << call;
    }
    return result;
}
