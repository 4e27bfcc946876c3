#include "MIDI/MidiRurireManager.h"

#include "MIDI/RtMidiBackend.h"
#include "Model/QueuedCall.h"

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

// Room for this many sounding notes before the list of pending note-offs has to grow.
constexpr std::size_t expectedSoundingNotes = 256;
// A note-off this late was due while the main loop stood still; the MIDI server may have stood still too
// (the machine slept) and loses or repeats events in its first cycles after, so the note-off goes once more
// when those have passed.
constexpr auto lateNoteOff = std::chrono::seconds(1);
constexpr int lateNoteOffRepeatMs = 250;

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

// One start, shared by the main thread and the runner's job that makes the client and the source.
struct MidiRurireManager::Opening
{
    std::mutex mutex;
    bool abandoned = false; // the main thread no longer wants the source: the job disposes of what it made
    bool finished = false;
    MidiBackend::Handle client = 0;
    MidiBackend::Handle source = 0;
    std::optional<MidiRurireError> failure;
};

// The last real start attempt's failure, until a start succeeds; the back-off of starts that may wait.
class MidiRurireManager::StartBackOff
{
public:
    // The last attempt's error for a start that may wait, while the back-off runs and the service still
    // looks missing; no value when the start is to make a real attempt.
    std::optional<MidiRurireError> refusal(MidiStartAttempt attempt, const MidiBackend& backend) const
    {
        if (attempt == MidiStartAttempt::whenDue && m_failure
            && Clock::now() - m_failure->at < m_failure->retryAfter && backend.serviceLooksMissing())
            return m_failure->error;
        return std::nullopt;
    }

    void failed(const MidiRurireError& error, const MidiBackend& backend)
    {
        const Clock::duration retryAfter = m_failure && backend.serviceLooksMissing()
            ? std::min(2 * m_failure->retryAfter, longestMissingServiceRetry)
            : firstMissingServiceRetry;
        m_failure = Failure{error, Clock::now(), retryAfter};
    }

    void started() { m_failure.reset(); }

private:
    struct Failure
    {
        MidiRurireError error;
        Clock::time_point at;
        Clock::duration retryAfter; // while the service still looks missing
    };
    std::optional<Failure> m_failure;
};

MidiRurireManager::MidiRurireManager(std::shared_ptr<MidiBackend> backend,
    std::shared_ptr<MidiScheduler> scheduler, std::shared_ptr<MidiServiceRunner> runner)
    : m_backend(std::move(backend))
    , m_scheduler(std::move(scheduler))
    , m_runner(std::move(runner))
    , m_startBackOff(std::make_shared<StartBackOff>())
    , m_context(std::make_unique<QObject>())
{
    m_pendingNoteOffs.reserve(expectedSoundingNotes);
}

std::unique_ptr<MidiRurireManager> MidiRurireManager::createDefault()
{
    return std::make_unique<MidiRurireManager>(RtMidiBackend::fromEnvironment(),
        std::make_shared<PreciseTimerMidiScheduler>(), std::make_shared<MidiServiceThread>());
}

MidiRurireManager::~MidiRurireManager()
{
    stop();
}

MidiRurireManager::StartState MidiRurireManager::start(MidiStartAttempt attempt)
{
    if (isRunning()) {
        try {
            m_backend->checkServer(m_source);
        } catch (const MidiRurireError& error) {
            if (error.kind() == MidiRurireError::Case::serverLost)
                dropLostSource();
            throw;
        }
        return StartState::running;
    }
    if (m_opening)
        return StartState::starting;
    if (m_overdue) {
        std::unique_lock lock(m_overdue->mutex);
        if (!m_overdue->finished)
            throw MidiRurireError::notAnswering();
        lock.unlock();
        m_overdue.reset();
    }

    const auto opening = std::make_shared<Opening>();
    m_opening = opening;
    // The job may outlive the manager while it waits on the server; it reaches the manager only through a
    // call posted to m_context, and only while the opening is wanted, which the manager ends before it goes.
    m_runner->run(
        [backend = m_backend, backOff = m_startBackOff, opening, attempt, context = m_context.get(), this] {
            {
                std::lock_guard lock(opening->mutex);
                if (opening->abandoned) {
                    opening->finished = true;
                    return;
                }
            }
            MidiBackend::Handle client = 0;
            MidiBackend::Handle source = 0;
            std::optional<MidiRurireError> failure = backOff->refusal(attempt, *backend);
            if (!failure) {
                try {
                    client = backend->createClient(clientName());
                    try {
                        source = backend->createSource(client, sourceName());
                    } catch (const MidiRurireError&) {
                        backend->disposeClient(client);
                        throw;
                    }
                    backOff->started();
                } catch (const MidiRurireError& error) {
                    failure = error;
                    backOff->failed(error, *backend);
                }
            }
            std::unique_lock lock(opening->mutex);
            opening->finished = true;
            if (!opening->abandoned) {
                opening->client = failure ? 0 : client;
                opening->source = failure ? 0 : source;
                opening->failure = failure;
                rurire::postTo(context, [this, opening] { finishOpening(opening); });
                return;
            }
            lock.unlock();
            if (!failure) {
                backend->disposeSource(source);
                backend->disposeClient(client);
            }
        });

    {
        std::lock_guard lock(opening->mutex);
        if (!opening->finished) {
            m_scheduler->schedule(int(startLimit.count()), m_context.get(), [this, opening] {
                if (opening != m_opening)
                    return;
                {
                    std::lock_guard lock(opening->mutex);
                    if (!opening->finished) {
                        opening->abandoned = true;
                        m_overdue = opening;
                        m_opening.reset();
                    }
                }
                if (m_overdue == opening) {
                    if (m_startListener)
                        m_startListener(MidiRurireError::notAnswering());
                    return;
                }
                finishOpening(opening);
            });
            return StartState::starting;
        }
    }
    // The runner finished the job inside run().
    m_opening.reset();
    if (opening->failure)
        throw *opening->failure;
    m_client = opening->client;
    m_source = opening->source;
    m_runContext = std::make_unique<QObject>();
    return StartState::running;
}

void MidiRurireManager::finishOpening(const std::shared_ptr<Opening>& opening)
{
    if (opening != m_opening)
        return;
    m_opening.reset();
    std::optional<MidiRurireError> failure;
    {
        std::lock_guard lock(opening->mutex);
        failure = opening->failure;
        m_client = opening->client;
        m_source = opening->source;
    }
    if (!failure)
        m_runContext = std::make_unique<QObject>();
    if (m_startListener)
        m_startListener(failure);
}

void MidiRurireManager::abandonOpening()
{
    if (!m_opening)
        return;
    const std::shared_ptr<Opening> opening = std::move(m_opening);
    std::lock_guard lock(opening->mutex);
    opening->abandoned = true;
    // Finished, with its result still on the way here: nobody else disposes of what it made.
    if (opening->finished && !opening->failure) {
        m_client = opening->client;
        m_source = opening->source;
        opening->client = opening->source = 0;
        release();
    }
}

void MidiRurireManager::sendNote(quint8 note, quint8 channel, quint8 velocity, qint64 durationMs)
{
    // A data byte of 128 or more is a status byte, and a channel above 16 spills into the status nibble.
    requireAtMost("note", note, 127);
    requireAtMost("channel", channel, 16);
    requireAtMost("velocity", velocity, 127);
    // A running source's server is looked at by the send itself, so only a source not yet there is started.
    if (!isRunning() && start() == StartState::starting)
        throw MidiRurireError::starting();

    const quint8 nibble = channel == 0 ? 0 : quint8(channel - 1);
    send({quint8(0x90 | nibble), note, velocity});

    const MidiMessage noteOff{quint8(0x80 | nibble), note, 0};
    // A held note-off of an earlier note, or a late note-off's repeat, would cut this new note short.
    std::erase_if(m_heldNoteOffs, [&](const PendingNoteOff& held) { return held.message == noteOff; });
    std::erase_if(m_pendingRepeats, [&](const PendingNoteOff& repeat) { return repeat.message == noteOff; });
    const quint64 id = ++m_lastNoteOffId;
    const int delayMs = timerDelay(durationMs);
    m_pendingNoteOffs.push_back({id, noteOff, m_scheduler->now() + std::chrono::milliseconds(delayMs)});
    // The run context outlives no run and the manager outlives its runs, so `this` is valid whenever the
    // job runs; the job itself never keeps the manager alive.
    m_scheduler->schedule(delayMs, m_runContext.get(), [this, id] { sendDueNoteOff(id); });
}

void MidiRurireManager::stop()
{
    abandonOpening();
    // By index: a send that finds the server lost empties the lists.
    for (std::size_t i = 0; i < m_heldNoteOffs.size(); ++i)
        sendNoteOff(MidiMessage(m_heldNoteOffs[i].message));
    for (std::size_t i = 0; i < m_pendingNoteOffs.size(); ++i)
        sendNoteOff(MidiMessage(m_pendingNoteOffs[i].message));
    dropLostSource();
}

void MidiRurireManager::release()
{
    if (m_client == 0 && m_source == 0)
        return;
    m_runner->run([backend = m_backend, client = m_client, source = m_source] {
        if (source != 0)
            backend->disposeSource(source);
        if (client != 0)
            backend->disposeClient(client);
    });
    m_client = 0;
    m_source = 0;
}

void MidiRurireManager::dropLostSource()
{
    m_pendingNoteOffs.clear();
    m_heldNoteOffs.clear();
    m_pendingRepeats.clear();
    m_runContext.reset();
    m_heldRetryScheduled = false;
    release();
}

void MidiRurireManager::send(const MidiMessage& message)
{
    if (!isRunning())
        throw MidiRurireError::notRunning();
    try {
        m_backend->send(m_source, message);
    } catch (const MidiRurireError& error) {
        if (error.kind() == MidiRurireError::Case::serverLost)
            dropLostSource();
        throw;
    }
}

void MidiRurireManager::sendDueNoteOff(quint64 id)
{
    const std::optional<PendingNoteOff> noteOff = takeNoteOff(m_pendingNoteOffs, id);
    // Behind note-offs that are held already, it waits its turn.
    if (!noteOff || (m_heldNoteOffs.empty() && deliverNoteOff(*noteOff)))
        return;
    holdNoteOff(*noteOff);
}

bool MidiRurireManager::deliverNoteOff(const PendingNoteOff& noteOff)
{
    try {
        send(noteOff.message);
    } catch (const MidiRurireError& error) {
        // Lost otherwise: it cannot be reported to anyone who could act on it.
        return error.kind() != MidiRurireError::Case::notAnswering;
    }
    if (m_scheduler->now() - noteOff.due > lateNoteOff) {
        const quint64 repeatId = ++m_lastNoteOffId;
        m_pendingRepeats.push_back({repeatId, noteOff.message, m_scheduler->now()});
        m_scheduler->schedule(
            lateNoteOffRepeatMs, m_runContext.get(), [this, repeatId] { sendRepeat(repeatId); });
    }
    return true;
}

void MidiRurireManager::holdNoteOff(const PendingNoteOff& noteOff)
{
    if (m_heldNoteOffs.size() < heldNoteOffLimit)
        m_heldNoteOffs.push_back(noteOff);
    retryHeldNoteOffs();
}

void MidiRurireManager::retryHeldNoteOffs()
{
    if (m_heldRetryScheduled)
        return;
    m_heldRetryScheduled = true;
    m_scheduler->schedule(heldNoteOffRetryMs, m_runContext.get(), [this] {
        m_heldRetryScheduled = false;
        sendHeldNoteOffs();
    });
}

void MidiRurireManager::sendHeldNoteOffs()
{
    while (!m_heldNoteOffs.empty()) {
        const PendingNoteOff next = m_heldNoteOffs.front();
        m_heldNoteOffs.erase(m_heldNoteOffs.begin());
        if (!deliverNoteOff(next)) {
            m_heldNoteOffs.insert(m_heldNoteOffs.begin(), next);
            retryHeldNoteOffs();
            return;
        }
    }
}

void MidiRurireManager::sendRepeat(quint64 id)
{
    if (const std::optional<PendingNoteOff> repeat = takeNoteOff(m_pendingRepeats, id))
        sendNoteOff(repeat->message);
}

std::optional<MidiRurireManager::PendingNoteOff> MidiRurireManager::takeNoteOff(
    std::vector<PendingNoteOff>& noteOffs, quint64 id)
{
    const auto found = std::find_if(
        noteOffs.begin(), noteOffs.end(), [id](const PendingNoteOff& noteOff) { return noteOff.id == id; });
    if (found == noteOffs.end())
        return std::nullopt;
    const PendingNoteOff noteOff = *found;
    noteOffs.erase(found);
    return noteOff;
}

bool MidiRurireManager::sendNoteOff(const MidiMessage& message)
{
    try {
        send(message);
    } catch (const MidiRurireError&) {
        // A lost note-off cannot be reported to anyone who could act on it.
        return false;
    }
    return true;
}
