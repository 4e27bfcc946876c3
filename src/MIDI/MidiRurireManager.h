#pragma once

#include "MIDI/MidiBackend.h"
#include "MIDI/MidiRurireError.h"
#include "MIDI/MidiScheduler.h"
#include "MIDI/MidiServiceThread.h"
#include "MIDI/MidiStartAttempt.h"
#include "Model/RurireProduct.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The bridge's one virtual MIDI source, "Tavi Doruri MIDI" of the client "Tavi Doruri MIDI Client", which
// DAWs take as an input. Every note is a note-on at once and the matching note-off after its duration.
// Main thread only; the source is made and closed on the service runner, so the main thread never waits
// on the MIDI server.
//
// No note is left hanging: stopping (and destruction) first sends every note-off still pending on the
// open source; a note-off that comes due while the MIDI server stands still (the backend raises notAnswering)
// is held, and goes out once the server runs again; and a note-off that goes out more than a second late (the
// main loop stalled, or the machine slept, while its note sounded) goes once more a moment later, when the
// MIDI server has caught up. A held note-off or a repeat is dropped once a new note of that channel and pitch
// has begun. Values MIDI cannot carry are refused instead of corrupting the byte stream.
//
// After a start that failed while the MIDI service looked missing (no ALSA sequencer device, no JACK
// server), a start that may wait makes no attempt while the service still looks missing: it fails at once
// with the last attempt's error, after only the backend's look for the service, and a real attempt follows
// once the service appears or the back-off has passed. A start that may not wait always makes a real attempt.
class MidiRurireManager
{
public:
    static QString clientName() { return QStringLiteral("Tavi Doruri MIDI Client"); }
    static QString sourceName() { return rurire::midiSourceName(); }
    // How long a start may take before it fails with notAnswering.
    static constexpr auto startLimit = std::chrono::milliseconds(2000);
    // While the MIDI service looks missing, a real start attempt is still made now and then, in case it is
    // reached in a way the look does not see: after a second, then twice as long after each failed attempt,
    // up to half a minute, so that a phone polling health at any pace seldom pays for one. A real attempt
    // costs milliseconds: JACK's client library waits for its own threads on each try, and ALSA's reads its
    // configuration.
    static constexpr std::chrono::steady_clock::duration firstMissingServiceRetry = std::chrono::seconds(1);
    static constexpr std::chrono::steady_clock::duration longestMissingServiceRetry
        = std::chrono::seconds(30);
    // Held note-offs are tried again this often while the server stands still. Beyond the limit (far more
    // notes than sound at once) a note-off that comes due is dropped.
    static constexpr int heldNoteOffRetryMs = 50;
    static constexpr std::size_t heldNoteOffLimit = 1024;

    enum class StartState { running, starting };
    // Told of the end of a start that start() left in progress: no error when the source runs.
    using StartListener = std::function<void(const std::optional<MidiRurireError>& failure)>;

    // The runner is inline by default, as suits a backend that never waits.
    MidiRurireManager(std::shared_ptr<MidiBackend> backend, std::shared_ptr<MidiScheduler> scheduler,
        std::shared_ptr<MidiServiceRunner> runner = std::make_shared<InlineMidiServiceRunner>());
    // RtMidi with the API that TAVI_RURIRE_MIDI_API names (the platform's own by default), Qt's timers and a
    // service thread.
    static std::unique_ptr<MidiRurireManager> createDefault();
    // As stop().
    virtual ~MidiRurireManager();

    MidiRurireManager(const MidiRurireManager&) = delete;
    MidiRurireManager& operator=(const MidiRurireManager&) = delete;

    void setStartListener(StartListener listener) { m_startListener = std::move(listener); }

    // Has the client, then the source, made on the runner; does nothing while starting, or while running on
    // a server that is still there (a lost one drops the source and raises serverLost, so that the next start
    // makes a fresh one; one that stands still raises notAnswering and keeps the source). When the source
    // cannot be made the new client is disposed of again. Returns running when the source is up on return,
    // starting when the start goes on (the listener hears its end); raises MidiRurireError when it failed at
    // once, and notAnswering while a start that ran out of time still waits on the server.
    StartState start(MidiStartAttempt attempt = MidiStartAttempt::always);
    // Note and velocity 0 to 127, channel 1 to 16 (0 counts as 1), anything else raises MidiRurireError
    // with nothing sent. Starts first, and raises `starting` when the source is not up on return; the
    // note-off follows on the main thread no earlier than durationMs (clamped to 0 to INT_MAX) later, never
    // inside this call. A failed note-on raises and schedules no note-off; a failed note-off is ignored.
    void sendNote(quint8 note, quint8 channel, quint8 velocity, qint64 durationMs);
    // Sends the held and the pending note-offs, then has the source and the client disposed of.
    void stop();
    bool isRunning() const { return m_client != 0 && m_source != 0; }

protected:
    // One message on the source; raises notRunning when stopped, or the backend's error. When the backend
    // finds the server lost, the source is dropped first (its note-offs with it: nobody can receive them).
    void send(const MidiMessage& message);

private:
    using Clock = std::chrono::steady_clock;
    struct Opening;
    class StartBackOff;
    struct PendingNoteOff
    {
        quint64 id = 0;
        MidiMessage message{};
        Clock::time_point due;
    };

    void finishOpening(const std::shared_ptr<Opening>& opening);
    void abandonOpening();
    void sendDueNoteOff(quint64 id);
    // Sends a note-off that has come due; false while the server stands still, when it is to be held.
    bool deliverNoteOff(const PendingNoteOff& noteOff);
    void holdNoteOff(const PendingNoteOff& noteOff);
    void retryHeldNoteOffs();
    // Sends the held note-offs in order until the server is seen to stand still again.
    void sendHeldNoteOffs();
    void sendRepeat(quint64 id);
    static std::optional<PendingNoteOff> takeNoteOff(std::vector<PendingNoteOff>& noteOffs, quint64 id);
    // False when it could not be sent.
    bool sendNoteOff(const MidiMessage& message);
    // Clears the handles and has the runner dispose of them; pending note-offs are not sent.
    void release();
    // The server behind the source is gone, and with it whoever could receive the pending note-offs.
    void dropLostSource();

    std::shared_ptr<MidiBackend> m_backend;
    std::shared_ptr<MidiScheduler> m_scheduler;
    std::shared_ptr<MidiServiceRunner> m_runner;
    // Shared with the start jobs, which alone touch it, one at a time, and may outlive the manager.
    std::shared_ptr<StartBackOff> m_startBackOff;
    MidiBackend::Handle m_client = 0;
    MidiBackend::Handle m_source = 0;
    StartListener m_startListener;
    std::shared_ptr<Opening> m_opening; // the start in progress
    std::shared_ptr<Opening> m_overdue; // a start that ran out of time, while it still waits on the server
    // Lives as long as the manager: the runner's results and the start's limit come back through it.
    std::unique_ptr<QObject> m_context;
    // The note-offs of one run are scheduled with this object; stopping destroys it, which drops them.
    std::unique_ptr<QObject> m_runContext;
    std::vector<PendingNoteOff> m_pendingNoteOffs; // in the order of their note-ons
    std::vector<PendingNoteOff> m_heldNoteOffs; // in the order they came due
    bool m_heldRetryScheduled = false;
    // Late note-offs' second sendings, until they go or a new note-on of their channel and pitch does.
    std::vector<PendingNoteOff> m_pendingRepeats;
    quint64 m_lastNoteOffId = 0;
};
