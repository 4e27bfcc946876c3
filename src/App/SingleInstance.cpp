#include "App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The one message a later launch sends.
constexpr char raiseToken[] = "tavi-rera-doruri:raise\n";
constexpr size_t raiseTokenLength = sizeof(raiseToken) - 1;

// A local stream socket closed on exec (set apart, since macOS lacks the socket() flags).
int makeSocket(bool nonBlocking)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return fd;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (nonBlocking)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

bool fillAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof(address.sun_path))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// 0 connected, else the errno of the failed connect.
int connectTo(const QString& path, int& fd)
{
    sockaddr_un address;
    if (!fillAddress(path, address))
        return ENAMETOOLONG;
    fd = makeSocket(false);
    if (fd < 0)
        return errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return 0;
    const int error = errno;
    ::close(fd);
    fd = -1;
    return error;
}

} // namespace

QString SingleInstance::defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/tavi-rera-doruri.socket");
}

bool SingleInstance::askRunningInstanceToRaise(const QString& socketPath)
{
    int fd = -1;
    if (connectTo(socketPath, fd) != 0)
        return false;
    const ssize_t written = ::send(fd, raiseToken, raiseTokenLength, MSG_NOSIGNAL);
    ::close(fd);
    return written == ssize_t(raiseTokenLength);
}

bool SingleInstance::listen(const QString& socketPath)
{
    sockaddr_un address;
    if (!fillAddress(socketPath, address))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = makeSocket(true);
        if (fd < 0)
            return false;
        // Only this user may connect, whatever the folder allows.
        const mode_t previous = ::umask(0077);
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        const int bindError = errno;
        ::umask(previous);
        if (bound == 0 && ::listen(fd, 4) == 0) {
            m_socket = fd;
            m_path = socketPath;
            m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            QObject::connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptOne);
            return true;
        }
        ::close(fd);
        if (bound == 0 || bindError != EADDRINUSE)
            return false;
        // Someone answers there: another copy runs. Nobody answers: a crashed copy's socket, taken over.
        int probe = -1;
        const int connectError = connectTo(socketPath, probe);
        if (connectError == 0) {
            ::close(probe);
            return false;
        }
        if (connectError != ECONNREFUSED && connectError != ENOENT)
            return false;
        ::unlink(address.sun_path);
    }
    return false;
}

SingleInstance::~SingleInstance()
{
    if (m_socket < 0)
        return;
    delete m_notifier;
    ::close(m_socket);
    ::unlink(QFile::encodeName(m_path).constData());
}

void SingleInstance::acceptOne()
{
    const int client = ::accept(m_socket, nullptr, nullptr);
    if (client < 0)
        return;
    ::fcntl(client, F_SETFD, FD_CLOEXEC);
    // An accepted socket may inherit the listener's non-blocking mode; the reads below poll anyway.
    // Read the few bytes of the token; anything else, or nothing within a moment, is ignored.
    char buffer[raiseTokenLength + 1];
    size_t received = 0;
    while (received < sizeof(buffer)) {
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, 200) <= 0)
            break;
        const ssize_t n = ::recv(client, buffer + received, sizeof(buffer) - received, 0);
        if (n <= 0)
            break;
        received += size_t(n);
    }
    ::close(client);
    if (received == raiseTokenLength && std::memcmp(buffer, raiseToken, raiseTokenLength) == 0)
        Q_EMIT raiseRequested();
}
