#include "MIDI/RtMidiBackend.h"

#include "MIDI/MidiRurireError.h"
#include "Model/EnumTable.h"

#include <RtMidi.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

// RtMidi 5 hands each JACK message to a ring buffer of 16,384 bytes, as an int with its length and then its
// bytes, and spins until there is room. While the server is stopped nothing empties it, so the messages
// handed over meanwhile are kept to half of it.
constexpr std::size_t jackRingBufferShare = 16384 / 2;

// The process of the server behind a socket, from the credentials a connection to it carries; 0 when it
// cannot be learnt. The connection is closed before it says anything, which the server takes as a client
// that changed its mind.
pid_t serverProcess(const std::string& socketPath)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path))
        return 0;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 0;
    pid_t pid = 0;
    ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
        pid = credentials.pid;
    ::close(fd);
    return pid;
}

// A process's state letter and start time from /proc/<pid>/stat, read into a buffer of the caller's so
// that a send allocates nothing; false when the process is gone.
struct ProcessStatus
{
    char state = 0;
    unsigned long long startTime = 0;
};

// `fd` is /proc/<pid>/stat held open: read again from its start, it tells the process as it is now, and it
// stays that process's even when the number is used again.
bool readProcessStatus(int fd, ProcessStatus& status)
{
    char text[1024];
    const ssize_t length = ::pread(fd, text, sizeof(text) - 1, 0);
    if (length <= 0)
        return false;
    text[length] = '\0';
    // The command name stands in parentheses and may hold anything, so the fields start after the last ')'.
    const char* field = std::strrchr(text, ')');
    if (!field)
        return false;
    // After the name: the state (field 3), then fields 4 to 21, then the start time (field 22).
    const char* next = field + 1;
    for (int fieldNumber = 3; fieldNumber <= 22; ++fieldNumber) {
        while (*next == ' ')
            ++next;
        if (*next == '\0')
            return false;
        if (fieldNumber == 3)
            status.state = *next;
        else if (fieldNumber == 22)
            status.startTime = std::strtoull(next, nullptr, 10);
        while (*next != ' ' && *next != '\0')
            ++next;
    }
    return true;
}

// What a JACK client knows of the server it reached: its process, by id and start time (a killed server
// leaves its socket behind), and its socket, by device and inode (a server started again makes a new one).
class JackServerWatch
{
public:
    enum class State { running, stopped, lost };

    // Taken right after the client reached the server.
    explicit JackServerWatch(const std::string& socketPath)
        : m_socketPath(socketPath)
    {
        struct stat info;
        if (::stat(socketPath.c_str(), &info) == 0) {
            m_device = info.st_dev;
            m_inode = info.st_ino;
        }
        if (const pid_t pid = serverProcess(socketPath)) {
            m_stat = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
            ProcessStatus status;
            if (m_stat >= 0 && readProcessStatus(m_stat, status)) {
                m_startTime = status.startTime;
            } else if (m_stat >= 0) {
                ::close(m_stat);
                m_stat = -1;
            }
        }
    }
    ~JackServerWatch()
    {
        if (m_stat >= 0)
            ::close(m_stat);
    }
    JackServerWatch(const JackServerWatch&) = delete;
    JackServerWatch& operator=(const JackServerWatch&) = delete;

    // A look before each send: a system call or two, no allocation. `lost` is set to why the server is lost.
    // While its process is known and there, that alone tells: a path walk to the socket costs more than the
    // read of the process's status, and a server that is still there still serves its clients whatever
    // became of the socket. Otherwise the socket tells whether the server went or was started again.
    State look(const char*& lost) const
    {
        ProcessStatus status;
        if (m_stat >= 0 && readProcessStatus(m_stat, status) && status.startTime == m_startTime
            && status.state != 'Z' && status.state != 'X')
            return status.state == 'T' || status.state == 't' ? State::stopped : State::running;
        struct stat info;
        const bool socketThere = ::stat(m_socketPath.c_str(), &info) == 0;
        if (socketThere && (info.st_dev != m_device || info.st_ino != m_inode)) {
            lost = "The JACK server was started again.";
            return State::lost;
        }
        if (socketThere && m_stat < 0)
            return State::running;
        lost = "The JACK server has gone away.";
        return State::lost;
    }

    // Bytes handed to RtMidi since the server was last seen running.
    std::size_t heldBytes = 0;

private:
    std::string m_socketPath;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_stat = -1; // the server's /proc/<pid>/stat; -1 when its process is not known
    unsigned long long m_startTime = 0;
};

bool isNoteOff(const MidiMessage& message)
{
    const quint8 kind = message[0] & 0xF0;
    return kind == 0x80 || (kind == 0x90 && message[2] == 0);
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
    std::optional<JackServerWatch> server; // on JACK, from the source's making on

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
    if (m_api == Api::jack)
        client->server.emplace(jackServerSocket());
    client->lastActivity = Clock::now();
    std::lock_guard lock(m_mutex);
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
    const char* lost = nullptr;
    if (client && client->server && client->server->look(lost) == JackServerWatch::State::lost)
        throw MidiRurireError::serverLost(QString::fromUtf8(lost));
}

// A message for a lost server fails, and so does one that RtMidi would have to wait to hand over. While the
// server is stopped (the machine about to sleep, a debugger) a note-off is still handed over, up to a share
// of RtMidi's buffer, to go out when it runs again; anything else would sound late, and fails.
void RtMidiBackend::lookAtServer(Client& client, const MidiMessage& message)
{
    JackServerWatch& server = *client.server;
    const char* lost = nullptr;
    switch (server.look(lost)) {
    case JackServerWatch::State::lost:
        throw MidiRurireError::serverLost(QString::fromUtf8(lost));
    case JackServerWatch::State::running:
        server.heldBytes = 0;
        return;
    case JackServerWatch::State::stopped:
        break;
    }
    const std::size_t bytes = sizeof(int) + message.size();
    if (!isNoteOff(message) || server.heldBytes + bytes > jackRingBufferShare)
        throw MidiRurireError::notAnswering();
    server.heldBytes += bytes;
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
    case Api::jack:
        return !pathExists(jackServerSocket());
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
