#include "MIDI/RtMidiBackend.h"

#include "MIDI/JackServerWatch.h"
#include "MIDI/MidiRurireError.h"
#include "Model/EnumTable.h"

#include <RtMidi.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The pause around closing on JACK; see RtMidiBackend::settle.
constexpr auto jackSettleTime = std::chrono::milliseconds(20);

bool pathExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// RtMidi 5 hands each JACK message to a ring buffer of 16,384 bytes (of which 16,383 can be filled), as an
// int with its length and then its bytes, and spins until there is room; its client's process callback
// empties it each cycle. What may still wait there is kept to half of it: a server that has just stopped
// counts as running until stoppedAfter has passed, and a burst may come faster than the cycles.
constexpr std::size_t jackRingBufferShare = (16384 - 1) / 2;

// The bytes handed to RtMidi that its process callback may not have taken yet, told by the watch's count of
// the server's cycles. In each cycle the server runs RtMidi's client and the watch's once, in either order:
// bytes handed over while the count reads n are taken by the end of cycle n + 2 at the latest (RtMidi's
// client may have run in cycle n + 1 just before they came), so only those of the last three counts may
// still wait.
class UntakenBytes
{
public:
    std::size_t at(std::uint64_t cycles)
    {
        const std::uint64_t passed = std::min<std::uint64_t>(cycles - m_cycles, m_bytes.size());
        std::shift_right(m_bytes.begin(), m_bytes.end(), std::ptrdiff_t(passed));
        std::fill_n(m_bytes.begin(), passed, 0);
        m_cycles = cycles;
        return m_bytes[0] + m_bytes[1] + m_bytes[2];
    }
    void add(std::size_t bytes) { m_bytes[0] += bytes; }

private:
    std::array<std::size_t, 3> m_bytes{}; // by the count they were handed over at: now, one and two before
    std::uint64_t m_cycles = 0;
};

// What the error callback saw during one call. Kept per client so that it needs no allocation on a
// successful send.
struct ErrorRecord
{
    bool failed = false;
    std::string text;
};

void recordError(RtMidiError::Type type, const std::string& text, void* userData)
{
    if (type == RtMidiError::DEBUG_WARNING)
        return;
    auto* record = static_cast<ErrorRecord*>(userData);
    if (!record->failed) {
        record->failed = true;
        record->text = text;
    }
}

[[noreturn]] void fail(const QString& message)
{
    throw MidiRurireError::backend(message);
}

[[noreturn]] void fail(const std::string& message)
{
    fail(QString::fromStdString(message));
}

struct ApiRow
{
    RtMidiBackend::Api value;
    const char* rawValue; // its name in TAVI_RURIRE_MIDI_API, in lower case
    RtMidi::Api rtMidi;
};

constexpr std::array<ApiRow, 3> apiRows{{
    {RtMidiBackend::Api::alsa, "alsa", RtMidi::LINUX_ALSA},
    {RtMidiBackend::Api::jack, "jack", RtMidi::UNIX_JACK},
    {RtMidiBackend::Api::coreMidi, "coremidi", RtMidi::MACOSX_CORE},
}};
static_assert(rurire::isInDeclarationOrder(apiRows));

bool isCompiled(RtMidi::Api api)
{
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    return std::find(compiled.begin(), compiled.end(), api) != compiled.end();
}

// Raises serverLost for a lost server and notAnswering for one that stands still.
void requireRunning(const JackServerWatch& server)
{
    const char* why = nullptr;
    switch (server.look(why)) {
    case JackServerWatch::State::lost:
        throw MidiRurireError::serverLost(QString::fromUtf8(why));
    case JackServerWatch::State::stopped:
        throw MidiRurireError::notAnswering(QString::fromUtf8(why));
    case JackServerWatch::State::running:
        break;
    }
}

} // namespace

struct RtMidiBackend::Client
{
    std::unique_ptr<RtMidiOut> out;
    ErrorRecord errors;
    Handle source = 0;
    Clock::time_point lastActivity; // the source was made, sent on or closed
    std::unique_ptr<JackServerWatch> server; // on JACK, from the source's making on
    UntakenBytes untaken; // on JACK

    void throwIfFailed() const
    {
        if (errors.failed)
            fail(errors.text);
    }
};

RtMidiBackend::Api RtMidiBackend::nativeApi()
{
#ifdef Q_OS_MACOS
    return Api::coreMidi;
#else
    return Api::alsa;
#endif
}

RtMidiBackend::RtMidiBackend(Api api)
    : m_api(api)
{
}

RtMidiBackend::RtMidiBackend(const QString& unknownApiName)
    : m_unknownApiName(unknownApiName)
{
}

std::unique_ptr<RtMidiBackend> RtMidiBackend::fromEnvironment()
{
    const QString name = qEnvironmentVariable(apiVariable);
    if (name.isEmpty())
        return std::make_unique<RtMidiBackend>(nativeApi());
    if (const std::optional<Api> api = rurire::valueOf(apiRows, &ApiRow::rawValue, name.toLower()))
        return std::make_unique<RtMidiBackend>(*api);
    return std::unique_ptr<RtMidiBackend>(new RtMidiBackend(name));
}

RtMidiBackend::~RtMidiBackend()
{
    while (!m_clients.empty())
        disposeClient(m_clients.begin()->first);
}

MidiBackend::Handle RtMidiBackend::createClient(const QString& name)
{
    if (!m_api)
        fail(QStringLiteral("%1 names no known MIDI API: \"%2\" (use alsa, jack or coremidi).")
                 .arg(QLatin1String(apiVariable), m_unknownApiName));
    // RtMidi quietly falls back to another API when the one asked for is not built in.
    const ApiRow& row = rurire::rowOf(apiRows, *m_api);
    const RtMidi::Api api = row.rtMidi;
    if (!isCompiled(api))
        fail(QStringLiteral("RtMidi on this system has no %1 support.").arg(QLatin1String(row.rawValue)));

    auto client = std::make_unique<Client>();
    try {
        client->out = std::make_unique<RtMidiOut>(api, name.toStdString());
    } catch (const RtMidiError& error) {
        fail(error.getMessage());
    }
    // From here on RtMidi reports through the callback and prints nothing; what it reports while the
    // constructor runs it also prints, since no callback can be given before.
    client->out->setErrorCallback(&recordError, &client->errors);

    std::lock_guard lock(m_mutex);
    const Handle handle = nextHandle();
    m_clients.emplace(handle, std::move(client));
    return handle;
}

MidiBackend::Handle RtMidiBackend::createSource(Handle clientHandle, const QString& name)
{
    Client* client = clientOf(clientHandle);
    if (!client)
        fail(QStringLiteral("No MIDI client %1.").arg(clientHandle));
    if (client->source != 0)
        fail(QStringLiteral("MIDI client %1 already has a source.").arg(clientHandle));

    client->errors.failed = false;
    try {
        client->out->openVirtualPort(name.toStdString());
    } catch (const RtMidiError& error) {
        fail(error.getMessage());
    }
    if (client->errors.failed)
        fail(client->errors.text);
    client->lastActivity = Clock::now();
    if (m_api == Api::jack) {
        try {
            client->server = std::make_unique<JackServerWatch>(name.toStdString() + " Watch");
        } catch (const MidiRurireError&) {
            closeFreshPort(*client);
            throw;
        }
    }
    std::lock_guard lock(m_mutex);
    if (client->server && !client->server->serverAddress().empty())
        m_reachedJackServer = client->server->serverAddress();
    client->source = nextHandle();
    return client->source;
}

void RtMidiBackend::send(Handle source, const MidiMessage& message)
{
    Client* client = clientOfSource(source);
    if (!client)
        fail(QStringLiteral("No MIDI source %1.").arg(source));
    if (client->server)
        lookAtServer(*client, message);
    client->errors.failed = false;
    try {
        client->out->sendMessage(message.data(), message.size());
    } catch (const RtMidiError& error) {
        fail(error.getMessage());
    }
    client->throwIfFailed();
    client->lastActivity = Clock::now();
}

void RtMidiBackend::checkServer(Handle source)
{
    const Client* client = clientOfSource(source);
    if (client && client->server)
        requireRunning(*client->server);
}

// A message for a lost server fails, and so does one for a server that stands still (a driver waiting for its
// clock, an interface unplugged, the machine about to sleep), which would sound late if at all, and one that
// RtMidi would have to wait to hand over.
void RtMidiBackend::lookAtServer(Client& client, const MidiMessage& message)
{
    requireRunning(*client.server);
    const std::size_t bytes = sizeof(int) + message.size();
    if (client.untaken.at(client.server->cycles()) + bytes > jackRingBufferShare)
        throw MidiRurireError::notAnswering(QStringLiteral(
            "The JACK server is not answering: it has not yet taken the messages sent before."));
    client.untaken.add(bytes);
}

void RtMidiBackend::disposeSource(Handle source)
{
    Client* client = clientOfSource(source);
    if (!client)
        return;
    settle(*client);
    // On ALSA the virtual port stays until its client goes.
    try {
        client->out->closePort();
    } catch (const RtMidiError&) {
    }
    std::lock_guard lock(m_mutex);
    client->source = 0;
    client->lastActivity = Clock::now();
}

void RtMidiBackend::disposeClient(Handle handle)
{
    Client* client = clientOf(handle);
    if (!client)
        return;
    // Closing the RtMidiOut would close an open port too, without the pause that disposeSource makes.
    disposeSource(client->source);
    settle(*client);
    std::unique_ptr<Client> closing;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_clients.find(handle);
        closing = std::move(found->second);
        m_clients.erase(found);
    }
}

// The port made for a source whose making failed after all, closed with the pauses that disposeSource makes,
// so that disposing of the client closes no port.
void RtMidiBackend::closeFreshPort(Client& client) const
{
    settle(client);
    try {
        client.out->closePort();
    } catch (const RtMidiError&) {
    }
    client.lastActivity = Clock::now();
}

// RtMidi 5 tears its JACK side down while the client's process thread still runs, and JACK was seen to
// lose or crash on each step taken too soon after the last: a message sent just before the port closed
// (the note-offs sent on stopping) went missing now and then, although closePort() waits for the cycle
// that takes it (RtMidi issue 235); a port closed right after it was made crashed libjack's notification
// thread (JACK2 issues 216 and 340); a client closed right after its port crashed its process thread
// on the message buffer that RtMidi had already freed. So on JACK each closing step waits until the
// port has been quiet for a moment. Stopping is rare; the pause is at most twice jackSettleTime.
void RtMidiBackend::settle(const Client& client) const
{
    if (m_api == Api::jack)
        std::this_thread::sleep_until(client.lastActivity + jackSettleTime);
}

bool RtMidiBackend::serviceLooksMissing() const
{
    if (!m_api)
        return false;
    switch (*m_api) {
    case Api::alsa:
        return !pathExists("/dev/snd/seq");
    case Api::jack: {
        std::string reached;
        {
            std::lock_guard lock(m_mutex);
            reached = m_reachedJackServer;
        }
        return rurire::jackServiceLooksMissing(reached);
    }
    case Api::coreMidi:
        return false;
    }
    return false;
}

RtMidiBackend::Client* RtMidiBackend::clientOf(Handle client) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_clients.find(client);
    return found == m_clients.end() ? nullptr : found->second.get();
}

RtMidiBackend::Client* RtMidiBackend::clientOfSource(Handle source) const
{
    if (source == 0)
        return nullptr;
    std::lock_guard lock(m_mutex);
    for (const auto& [handle, client] : m_clients) {
        if (client->source == source)
            return client.get();
    }
    return nullptr;
}

MidiBackend::Handle RtMidiBackend::nextHandle()
{
    if (++m_lastHandle == 0)
        ++m_lastHandle;
    return m_lastHandle;
}
