#include "MIDI/MidiRurireManager.h"

#include "MIDI/RtMidiBackend.h"

#include <algorithm>
#include <climits>

namespace {

// Room for this many sounding notes before the list of pending note-offs has to grow.
constexpr std::size_t expectedSoundingNotes = 256;

void requireAtMost(const char* what, quint8 value, quint8 highest)
{
    if (value > highest)
        throw MidiRurireError::valueOutOfRange(QLatin1String(what), value, highest);
}

// QTimer takes an int, and a negative delay would never run the note-off.
int timerDelay(qint64 durationMs)
{
    return int(std::clamp<qint64>(durationMs, 0, INT_MAX));
}

} // namespace

MidiRurireManager::MidiRurireManager(
    std::shared_ptr<MidiBackend> backend, std::shared_ptr<MidiScheduler> scheduler)
    : m_backend(std::move(backend))
    , m_scheduler(std::move(scheduler))
{
    m_pendingNoteOffs.reserve(expectedSoundingNotes);
}

std::unique_ptr<MidiRurireManager> MidiRurireManager::createDefault()
{
    return std::make_unique<MidiRurireManager>(
        RtMidiBackend::fromEnvironment(), std::make_shared<PreciseTimerMidiScheduler>());
}

MidiRurireManager::~MidiRurireManager()
{
    stop();
}

void MidiRurireManager::start(MidiStartAttempt attempt)
{
    if (isRunning())
        return;
    const MidiBackend::Handle client = m_backend->createClient(clientName(), attempt);
    MidiBackend::Handle source = 0;
    try {
        source = m_backend->createSource(client, sourceName());
    } catch (...) {
        m_backend->disposeClient(client);
        throw;
    }
    m_client = client;
    m_source = source;
    m_runContext = std::make_unique<QObject>();
}

void MidiRurireManager::sendNote(quint8 note, quint8 channel, quint8 velocity, qint64 durationMs)
{
    // A data byte of 128 or more is a status byte, and a channel above 16 spills into the status nibble.
    requireAtMost("note", note, 127);
    requireAtMost("channel", channel, 16);
    requireAtMost("velocity", velocity, 127);
    start();

    const quint8 nibble = channel == 0 ? 0 : quint8(channel - 1);
    send({quint8(0x90 | nibble), note, velocity});

    const quint64 id = ++m_lastNoteOffId;
    m_pendingNoteOffs.push_back({id, {quint8(0x80 | nibble), note, 0}});
    // The run context outlives no run and the manager outlives its runs, so `this` is valid whenever the
    // job runs; the job itself never keeps the manager alive.
    m_scheduler->schedule(timerDelay(durationMs), m_runContext.get(), [this, id] { sendDueNoteOff(id); });
}

void MidiRurireManager::stop()
{
    for (const PendingNoteOff& pending : m_pendingNoteOffs) {
        try {
            send(pending.message);
        } catch (const MidiRurireError&) {
            // The source is going away; there is nothing better to do with this note.
        }
    }
    m_pendingNoteOffs.clear();
    m_runContext.reset();

    if (m_source != 0) {
        m_backend->disposeSource(m_source);
        m_source = 0;
    }
    if (m_client != 0) {
        m_backend->disposeClient(m_client);
        m_client = 0;
    }
}

void MidiRurireManager::send(const MidiMessage& message)
{
    if (!isRunning())
        throw MidiRurireError::notRunning();
    m_backend->send(m_source, message);
}

void MidiRurireManager::sendDueNoteOff(quint64 id)
{
    const auto due = std::find_if(m_pendingNoteOffs.begin(), m_pendingNoteOffs.end(),
        [id](const PendingNoteOff& pending) { return pending.id == id; });
    if (due == m_pendingNoteOffs.end())
        return;
    const MidiMessage message = due->message;
    m_pendingNoteOffs.erase(due);
    try {
        send(message);
    } catch (const MidiRurireError&) {
        // A lost note-off cannot be reported to anyone who could act on it.
    }
}
