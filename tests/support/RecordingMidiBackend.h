#pragma once

#include "MIDI/MidiBackend.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>

// Records every call as one line of text, e.g. "client 1 Tavi Doruri MIDI Client", "source 2 on 1 Tavi Doruri
// MIDI", "send 2: 90 3C 64", "dispose source 2", "dispose client 1", and fails a step on request.
class RecordingMidiBackend final : public MidiBackend
{
public:
    // When set, that step raises MidiRurireError::backend with the text (and is still recorded).
    std::optional<QString> clientFailure;
    std::optional<QString> sourceFailure;
    std::optional<QString> sendFailure;
    // When set, a send and a check raise MidiRurireError::serverLost with the text (a send is still
    // recorded).
    std::optional<QString> serverLoss;
    // When set, a send and a check raise MidiRurireError::notAnswering with the text: the server stands
    // still. The send is recorded as "still 2: 80 3C 00".
    std::optional<QString> serverStill;
    // What serviceLooksMissing() says; the look is not recorded.
    bool serviceMissing = false;
    // Called with every message that is sent, before it is recorded (benchmarks stamp note-ons here).
    std::function<void(const MidiMessage&)> onSend;

    Handle createClient(const QString& name) override;
    Handle createSource(Handle client, const QString& name) override;
    void send(Handle source, const MidiMessage& message) override;
    void checkServer(Handle source) override;
    bool serviceLooksMissing() const override { return serviceMissing; }
    void disposeSource(Handle source) override;
    void disposeClient(Handle client) override;

    const QStringList& calls() const { return m_calls; }
    // The bytes of every send in order, as "90 3C 64"; a send on a source that is not open reads
    // "closed 2: 80 3C 00".
    QStringList sent() const;
    int openClients() const { return int(m_clients.size()); }
    int openSources() const { return int(m_sources.size()); }

private:
    Handle m_lastHandle = 0;
    std::set<Handle> m_clients;
    std::set<Handle> m_sources;
    QStringList m_calls;
};
