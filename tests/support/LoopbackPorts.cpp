/*
 * Finds, holds and inspects loopback ports with plain POSIX sockets. One helper binds a socket to
 * a port the kernel picks; the port classes keep that socket for their lifetime, while
 * freeLoopbackPort closes it at once and returns only the number. The remaining functions test
 * whether addresses can be bound and search this process's descriptors for a listener.
 */
#include "support/LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// A TCP socket bound to 127.0.0.1 on a free port.
int boundLoopbackSocket(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    // The port stays zero, which asks the kernel for a free one; getsockname then reads back which
    // it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() on 127.0.0.1 failed");
    }
    *port = ntohs(address.sin_port);
    // The caller owns the descriptor and must close it.
    return fd;
}

} // namespace

std::string unbindableLoopbackAddresses(const std::vector<QByteArray>& addresses)
{
    for (const QByteArray& address : addresses) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, address.constData(), &local.sin_addr) != 1)
            throw std::invalid_argument("not an IPv4 address: " + address.toStdString());
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            throw std::runtime_error("socket() failed");
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        // Saved before close, which may change errno.
        const int bindError = errno;
        ::close(fd);
        if (!bound)
            return address.toStdString() + " cannot be bound here (" + std::strerror(bindError)
                + "); on macOS alias it first: sudo ifconfig lo0 alias " + address.toStdString() + " up";
    }
    return {};
}

int freeLoopbackPort()
{
    int port = 0;
    ::close(boundLoopbackSocket(&port));
    return port;
}

// Matches the port alone, on whatever local address, IPv4 or IPv6.
bool listensInThisProcess(int port)
{
    const int descriptors = ::getdtablesize();
    for (int fd = 0; fd < descriptors; ++fd) {
        struct stat status
        {
        };
        // Most numbers below the limit may not be open; fstat fails for those.
        if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        int listening = 0;
        socklen_t length = sizeof listening;
        // Skips connected sockets, which can share the listener's local port.
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening)
            continue;
        sockaddr_storage address{};
        length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        const int bound = address.ss_family == AF_INET6
            ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
            : address.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)
                                           : -1;
        if (bound == port)
            return true;
    }
    return false;
}

// m_port is declared first, so its initial 0 is in place before the helper writes the real port;
// the other way round, the 0 would overwrite it.
RefusingPort::RefusingPort()
    : m_socket(boundLoopbackSocket(&m_port))
{
}

RefusingPort::~RefusingPort()
{
    ::close(m_socket);
}

SilentListener::SilentListener()
    : m_socket(boundLoopbackSocket(&m_port))
{
    // A constructor that throws gets no destructor call, so the socket is closed here. Nothing
    // calls accept: the kernel completes connections into the queue.
    if (::listen(m_socket, 16) != 0) {
        ::close(m_socket);
        throw std::runtime_error("listen() failed");
    }
}

SilentListener::~SilentListener()
{
    ::close(m_socket);
}
