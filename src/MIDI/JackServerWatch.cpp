#include "MIDI/JackServerWatch.h"

#include "MIDI/MidiRurireError.h"

#include <QString>
#include <QtGlobal>

#include <jack/jack.h>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The sockets the process holds, each by descriptor and inode (a descriptor closed and opened again
// elsewhere meanwhile is another socket).
using OpenSockets = std::vector<std::pair<int, ino_t>>;

OpenSockets openSockets()
{
    OpenSockets sockets;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return sockets;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat info;
        if (end != entry->d_name && *end == '\0' && fd != ::dirfd(folder) && ::fstat(int(fd), &info) == 0
            && S_ISSOCK(info.st_mode))
            sockets.emplace_back(int(fd), info.st_ino);
    }
    ::closedir(folder);
    return sockets;
}

struct ServerPeer
{
    pid_t pid = 0;
    std::string address;
};

// The process at the other end of the sockets that appeared between `before` and `after`, when they all
// lead to one process other than this one: the server, since the only thing that opened sockets meanwhile
// should be libjack. A thread of this process that opened a socket to somewhere else at the same moment
// leaves the server unknown.
ServerPeer serverPeer(const OpenSockets& before, const OpenSockets& after)
{
    ServerPeer peer;
#ifdef __linux__
    for (const auto& socket : after) {
        if (std::find(before.begin(), before.end(), socket) != before.end())
            continue;
        ucred credentials = {};
        socklen_t length = sizeof(credentials);
        if (::getsockopt(socket.first, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
            || credentials.pid <= 0 || credentials.pid == ::getpid())
            continue; // not connected, or listening for the server's own connections
        if (peer.pid != 0 && peer.pid != credentials.pid)
            return {};
        peer.pid = credentials.pid;
        sockaddr_un address = {};
        socklen_t addressLength = sizeof(address);
        if (peer.address.empty()
            && ::getpeername(socket.first, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0
            && address.sun_family == AF_UNIX && addressLength > offsetof(sockaddr_un, sun_path)
            && address.sun_path[0] != '\0') // an abstract address is no path
            peer.address.assign(address.sun_path,
                ::strnlen(address.sun_path, addressLength - offsetof(sockaddr_un, sun_path)));
    }
#else
    (void)before;
    (void)after;
#endif
    return peer;
}

// A descriptor that stays with the process (not its number, which may be used again) and reads as ready once
// the process has ended; -1 where the system has none.
int openProcess(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

bool hasEnded(int process)
{
    pollfd ready = {process, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

bool pathExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string environment(const char* name, const char* fallback = "")
{
    return qEnvironmentVariableIsEmpty(name) ? std::string(fallback)
                                             : qEnvironmentVariable(name).toStdString();
}

// Where JACK 2's client library connects for the server of the environment's name: a socket named with the
// user's id, or, when JACK_PROMISCUOUS_SERVER is set (even to nothing), the socket of a server that all
// users share, named after the server alone. JACK 2 writes each backslash of the name as '_'.
std::string jack2ServerSocket()
{
    std::string name = environment("JACK_DEFAULT_SERVER", "default");
    std::replace(name.begin(), name.end(), '\\', '_');
    const std::string user = qEnvironmentVariableIsSet("JACK_PROMISCUOUS_SERVER")
        ? std::string()
        : '_' + std::to_string(::geteuid());
    return "/dev/shm/jack_" + name + user + "_0";
}

// Where PipeWire's client library connects: the remote that PIPEWIRE_REMOTE names ("pipewire-0" by default)
// in PipeWire's runtime folder.
std::string pipeWireSocket()
{
    std::string folder = environment("PIPEWIRE_RUNTIME_DIR");
    if (folder.empty())
        folder = environment("XDG_RUNTIME_DIR");
    if (folder.empty())
        folder = environment("USERPROFILE");
    const std::string remote = environment("PIPEWIRE_REMOTE", "pipewire-0");
    if (remote.front() == '/')
        return remote;
    return folder.empty() ? std::string() : folder + '/' + remote;
}

} // namespace

JackServerWatch::JackServerWatch(const std::string& clientName)
    : m_stoppedAfter(Clock::duration(stoppedAfter).count())
{
    const OpenSockets before = openSockets();
    jack_status_t status{};
    m_client = ::jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!m_client)
        throw MidiRurireError::backend(
            QStringLiteral("Could not watch the JACK server (status 0x%1).").arg(unsigned(status), 0, 16));
    const ServerPeer peer = serverPeer(before, openSockets());
    m_serverAddress = peer.address;
    if (peer.pid > 0)
        m_process = openProcess(peer.pid);
    onPeriodChange(::jack_get_buffer_size(m_client), this);
    ::jack_set_process_callback(m_client, &JackServerWatch::onCycle, this);
    ::jack_set_buffer_size_callback(m_client, &JackServerWatch::onPeriodChange, this);
    ::jack_on_info_shutdown(m_client, &JackServerWatch::onShutdown, this);
    // The wait for the first cycle begins now.
    m_lastCycleAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    if (::jack_activate(m_client) != 0) {
        ::jack_client_close(m_client);
        if (m_process >= 0)
            ::close(m_process);
        throw MidiRurireError::backend(
            QStringLiteral("Could not watch the JACK server: it did not run the watch."));
    }
}

JackServerWatch::~JackServerWatch()
{
    ::jack_client_close(m_client);
    if (m_process >= 0)
        ::close(m_process);
}

int JackServerWatch::onCycle(jack_nframes_t, void* watch)
{
    auto* self = static_cast<JackServerWatch*>(watch);
    const Clock::rep now = Clock::now().time_since_epoch().count();
    const Clock::rep previous = self->m_lastCycleAt.exchange(now, std::memory_order_acq_rel);
    if (now - previous > self->m_stoppedAfter.load(std::memory_order_relaxed))
        self->m_resumedAt.store(now, std::memory_order_release);
    self->m_cycles.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

int JackServerWatch::onPeriodChange(jack_nframes_t frames, void* watch)
{
    auto* self = static_cast<JackServerWatch*>(watch);
    const jack_nframes_t rate = ::jack_get_sample_rate(self->m_client);
    const Clock::duration twoPeriods = rate == 0
        ? Clock::duration::zero()
        : std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(2.0 * frames / rate));
    self->m_stoppedAfter.store(
        std::max<Clock::duration>(stoppedAfter, twoPeriods).count(), std::memory_order_relaxed);
    return 0;
}

void JackServerWatch::onShutdown(jack_status_t, const char*, void* watch)
{
    static_cast<JackServerWatch*>(watch)->m_shutDown.store(true, std::memory_order_release);
}

// The server's process, while it is known, tells at once when it ends: PipeWire reports no shutdown of a
// daemon that was killed, and JACK's report may come a moment after the process is gone.
JackServerWatch::State JackServerWatch::look(const char*& why) const
{
    if (m_shutDown.load(std::memory_order_acquire) || (m_process >= 0 && hasEnded(m_process))) {
        why = "The JACK server has gone away.";
        return State::lost;
    }
    const Clock::rep now = Clock::now().time_since_epoch().count();
    if (now - m_lastCycleAt.load(std::memory_order_acquire)
        > m_stoppedAfter.load(std::memory_order_relaxed)) {
        why = "The JACK server is not answering: it has stopped completing its cycles.";
        return State::stopped;
    }
    if (Clock::duration(now - m_resumedAt.load(std::memory_order_acquire)) < settleTime) {
        why = "The JACK server is not answering: it is catching up after standing still.";
        return State::stopped;
    }
    return State::running;
}

bool rurire::jackIsPipeWire()
{
    static const bool pipeWire = std::strstr(::jack_get_version_string(), "PipeWire") != nullptr;
    return pipeWire;
}

bool rurire::jackServiceLooksMissing(const std::string& reached)
{
    return !pathExists(reached) && !pathExists(jackIsPipeWire() ? pipeWireSocket() : jack2ServerSocket());
}
