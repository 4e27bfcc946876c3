#pragma once

#include "MIDI/MidiBackend.h"
#include "MIDI/MidiRurireError.h"
#include "MIDI/MidiScheduler.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// The bridge's one virtual MIDI source, "Tavi Doruri MIDI" of the client "Tavi Doruri MIDI Client", which
// DAWs take as an input. Every note is a note-on at once and the matching note-off after its duration.
// Main thread only.
//
// No note is left hanging: stopping (and destruction) first sends every note-off still pending on the
// open source. Values MIDI cannot carry are refused instead of corrupting the byte stream.
class MidiRurireManager
{
public:
    static QString clientName() { return QStringLiteral("Tavi Doruri MIDI Client"); }
    static QString sourceName() { return QStringLiteral("Tavi Doruri MIDI"); }

    MidiRurireManager(std::shared_ptr<MidiBackend> backend, std::shared_ptr<MidiScheduler> scheduler);
    // RtMidi with the API that TAVI_RURIRE_MIDI_API names (the platform's own by default) and Qt's timers.
    static std::unique_ptr<MidiRurireManager> createDefault();
    // As stop().
    virtual ~MidiRurireManager();

    MidiRurireManager(const MidiRurireManager&) = delete;
    MidiRurireManager& operator=(const MidiRurireManager&) = delete;

    // Creates the client, then the source; does nothing while running. When the source cannot be made the
    // new client is disposed of again. Raises MidiRurireError.
    void start(MidiStartAttempt attempt = MidiStartAttempt::always);
    // Note and velocity 0 to 127, channel 1 to 16 (0 counts as 1), anything else raises MidiRurireError
    // with nothing sent. Starts first; the note-off follows on the main thread no earlier than durationMs
    // (clamped to 0 to INT_MAX) later, never inside this call. A failed note-on raises and schedules no
    // note-off; a failed note-off is ignored.
    void sendNote(quint8 note, quint8 channel, quint8 velocity, qint64 durationMs);
    // Sends the pending note-offs, then disposes of the source and the client.
    void stop();
    bool isRunning() const { return m_client != 0 && m_source != 0; }

protected:
    // One message on the source; raises notRunning when stopped, or the backend's error.
    void send(const MidiMessage& message);

private:
    struct PendingNoteOff
    {
        quint64 id = 0;
        MidiMessage message{};
    };

    void sendDueNoteOff(quint64 id);

    std::shared_ptr<MidiBackend> m_backend;
    std::shared_ptr<MidiScheduler> m_scheduler;
    MidiBackend::Handle m_client = 0;
    MidiBackend::Handle m_source = 0;
    // The note-offs of one run are scheduled with this object; stopping destroys it, which drops them.
    std::unique_ptr<QObject> m_runContext;
    std::vector<PendingNoteOff> m_pendingNoteOffs; // in the order of their note-ons
    quint64 m_lastNoteOffId = 0;
};
