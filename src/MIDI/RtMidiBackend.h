#pragma once

#include "MIDI/MidiBackend.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The MIDI system through RtMidi: a client is an RtMidiOut, its source the RtMidiOut's virtual port.
// RtMidi reports later errors, and warnings such as a failed ALSA send, through an error callback; each
// one that arrives during a call fails that call.
// On JACK, closing a source or client first waits until the port has been quiet for 20 ms, and each send
// first looks at the server through a watch of the source's own (JackServerWatch): a server gone fails the
// send with serverLost, and one that stands still, or has not yet taken half of RtMidi's buffer, with
// notAnswering, so that no send ever waits for room in that buffer.
// The MIDI service looks missing when ALSA's sequencer device, or every place where a JACK server that
// libjack could reach would listen, is not there.
// Clients and sources are made and disposed of on the manager's service thread while sends run on the main
// thread: the table of clients is shared under a lock that no call to the MIDI system holds. A client is
// sent on only between its making and its disposal.
class RtMidiBackend final : public MidiBackend
{
public:
    enum class Api { alsa, jack, coreMidi };
    // CoreMIDI on macOS, ALSA elsewhere.
    static Api nativeApi();

    static constexpr const char* apiVariable = "TAVI_RURIRE_MIDI_API";

    explicit RtMidiBackend(Api api);
    // The API that TAVI_RURIRE_MIDI_API names, in any letter case; the native one when it is unset or
    // empty. With a name it does not know, every client creation fails with a text that says so.
    static std::unique_ptr<RtMidiBackend> fromEnvironment();
    ~RtMidiBackend() override;

    // No value when the environment named an unknown API.
    std::optional<Api> api() const { return m_api; }

    Handle createClient(const QString& name) override;
    Handle createSource(Handle client, const QString& name) override;
    void send(Handle source, const MidiMessage& message) override;
    void checkServer(Handle source) override;
    bool serviceLooksMissing() const override;
    void disposeSource(Handle source) override;
    void disposeClient(Handle client) override;

private:
    struct Client;

    explicit RtMidiBackend(const QString& unknownApiName);
    static void lookAtServer(Client& client, const MidiMessage& message);
    Client* clientOf(Handle client) const;
    Client* clientOfSource(Handle source) const;
    void settle(const Client& client) const;
    void closeFreshPort(Client& client) const;
    Handle nextHandle();

    mutable std::mutex m_mutex;
    std::optional<Api> m_api;
    QString m_unknownApiName;
    std::map<Handle, std::unique_ptr<Client>> m_clients;
    std::string m_reachedJackServer; // the address of the JACK server's socket that libjack reached last
    Handle m_lastHandle = 0;
};
