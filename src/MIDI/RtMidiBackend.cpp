#include "MIDI/RtMidiBackend.h"

#include "MIDI/MidiRurireError.h"
#include "Model/EnumTable.h"

#include <RtMidi.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The pause around closing on JACK; see RtMidiBackend::settle.
constexpr auto jackSettleTime = std::chrono::milliseconds(20);
// While the MIDI service looks missing, a real start attempt is still made now and then, in case it is
// reached in a way the look does not see: after a second, then twice as long after each failed attempt, up
// to half a minute, so that a phone polling health at any pace seldom pays for one. A real attempt costs
// milliseconds: JACK's client library waits for its own threads on each try, and ALSA's reads its
// configuration.
constexpr std::chrono::steady_clock::duration firstMissingServiceRetry = std::chrono::seconds(1);
constexpr std::chrono::steady_clock::duration longestMissingServiceRetry = std::chrono::seconds(30);

bool pathExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Where JACK 2's client library looks for the server of the environment's name: a socket named with the
// user's id, or, when JACK_PROMISCUOUS_SERVER is set (even to nothing), the socket of a server that all
// users share, named after the server alone.
std::string jackServerSocket()
{
    const QString name = qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER")
        ? QStringLiteral("default")
        : qEnvironmentVariable("JACK_DEFAULT_SERVER");
    const std::string user = qEnvironmentVariableIsSet("JACK_PROMISCUOUS_SERVER")
        ? std::string()
        : '_' + std::to_string(::geteuid());
    return "/dev/shm/jack_" + name.toStdString() + user + "_0";
}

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

} // namespace

struct RtMidiBackend::Client
{
    std::unique_ptr<RtMidiOut> out;
    ErrorRecord errors;
    Handle source = 0;
    Clock::time_point lastActivity; // the source was made, sent on or closed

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

MidiBackend::Handle RtMidiBackend::createClient(const QString& name, MidiStartAttempt attempt)
{
    if (!m_api)
        fail(QStringLiteral("%1 names no known MIDI API: \"%2\" (use alsa, jack or coremidi).")
                 .arg(QLatin1String(apiVariable), m_unknownApiName));
    // RtMidi quietly falls back to another API when the one asked for is not built in.
    const ApiRow& row = rurire::rowOf(apiRows, *m_api);
    const RtMidi::Api api = row.rtMidi;
    if (!isCompiled(api))
        fail(QStringLiteral("RtMidi on this system has no %1 support.").arg(QLatin1String(row.rawValue)));

    if (attempt == MidiStartAttempt::whenDue && m_startFailure && isServiceMissing()
        && Clock::now() - m_startFailure->at < m_startFailure->retryAfter)
        fail(m_startFailure->message);

    auto client = std::make_unique<Client>();
    try {
        client->out = std::make_unique<RtMidiOut>(api, name.toStdString());
    } catch (const RtMidiError& error) {
        failStart(error.getMessage());
    }
    // From here on RtMidi reports through the callback and prints nothing; what it reports while the
    // constructor runs it also prints, since no callback can be given before.
    client->out->setErrorCallback(&recordError, &client->errors);

    const Handle handle = nextHandle();
    m_clients.emplace(handle, std::move(client));
    return handle;
}

MidiBackend::Handle RtMidiBackend::createSource(Handle clientHandle, const QString& name)
{
    const auto found = m_clients.find(clientHandle);
    if (found == m_clients.end())
        fail(QStringLiteral("No MIDI client %1.").arg(clientHandle));
    Client& client = *found->second;
    if (client.source != 0)
        fail(QStringLiteral("MIDI client %1 already has a source.").arg(clientHandle));

    client.errors.failed = false;
    try {
        client.out->openVirtualPort(name.toStdString());
    } catch (const RtMidiError& error) {
        failStart(error.getMessage());
    }
    if (client.errors.failed)
        failStart(client.errors.text);
    m_startFailure.reset();
    client.source = nextHandle();
    client.lastActivity = Clock::now();
    return client.source;
}

void RtMidiBackend::send(Handle source, const MidiMessage& message)
{
    Client* client = clientOfSource(source);
    if (!client)
        fail(QStringLiteral("No MIDI source %1.").arg(source));
    client->errors.failed = false;
    try {
        client->out->sendMessage(message.data(), message.size());
    } catch (const RtMidiError& error) {
        fail(error.getMessage());
    }
    client->throwIfFailed();
    client->lastActivity = Clock::now();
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
    client->source = 0;
    client->lastActivity = Clock::now();
}

void RtMidiBackend::disposeClient(Handle client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end())
        return;
    // Closing the RtMidiOut would close an open port too, without the pause that disposeSource makes.
    disposeSource(found->second->source);
    settle(*found->second);
    m_clients.erase(found);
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

void RtMidiBackend::failStart(const std::string& message)
{
    const Clock::duration retryAfter = m_startFailure && isServiceMissing()
        ? std::min(2 * m_startFailure->retryAfter, longestMissingServiceRetry)
        : firstMissingServiceRetry;
    m_startFailure = StartFailure{QString::fromStdString(message), Clock::now(), retryAfter};
    fail(m_startFailure->message);
}

// A look at the system, cheap enough for every start: true when the service is not where it listens.
bool RtMidiBackend::isServiceMissing() const
{
    switch (*m_api) {
    case Api::alsa:
        return !pathExists("/dev/snd/seq");
    case Api::jack:
        return !pathExists(jackServerSocket());
    case Api::coreMidi:
        return false;
    }
    return false;
}

RtMidiBackend::Client* RtMidiBackend::clientOfSource(Handle source) const
{
    if (source == 0)
        return nullptr;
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
