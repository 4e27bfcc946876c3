/*
 * Reads, writes and closes one connection's socket by direct system calls, leaving asio out until
 * the first wait. m_descriptor is the number the calls use, while ownership sits in m_owned until
 * that wait and in m_watched afterwards. The calls set their error argument only on failure or end
 * of stream, so a caller must pass in a cleared one.
 */
#include "Networking/RurireConnectionSocket.h"

#include <asio/error.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Sending to a peer that has gone raises no SIGPIPE: where send has no flag for it, the socket is told so
// when it is taken.
#ifdef MSG_NOSIGNAL
constexpr int sendFlags = MSG_NOSIGNAL;
#else
constexpr int sendFlags = 0;
#endif

// Repeats a call that a signal interrupted before it did anything, so EINTR never reaches the
// caller.
template <typename Call> ssize_t retried(Call call)
{
    ssize_t result = -1;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

std::error_code rurire::lastSystemError()
{
    // errno is overwritten by later calls, so this must run straight after the one that failed.
    return {errno, asio::error::get_system_category()};
}

bool rurire::isWouldBlock(const std::error_code& error)
{
    return error == asio::error::would_block || error == asio::error::try_again;
}

void RurireSocketDescriptor::reset()
{
    if (m_value >= 0)
        ::close(std::exchange(m_value, -1));
}

RurireConnectionSocket::RurireConnectionSocket(
    asio::io_context& io, RurireSocketDescriptor descriptor, const asio::ip::tcp& protocol)
    : m_descriptor(descriptor.get())
    , m_owned(std::move(descriptor))
    , m_watched(io)
    , m_protocol(protocol)
{
}

std::size_t RurireConnectionSocket::readSome(asio::mutable_buffer buffer, std::error_code& error)
{
    // A read into an empty buffer also returns 0, so zero means the peer's end only when there was
    // room for bytes.
    return outcome(retried([&] { return ::recv(m_descriptor, buffer.data(), buffer.size(), 0); }), error,
        buffer.size() > 0);
}

std::size_t RurireConnectionSocket::writeSome(asio::const_buffer buffer, std::error_code& error)
{
    return outcome(
        retried([&] { return ::send(m_descriptor, buffer.data(), buffer.size(), sendFlags); }), error, false);
}

void RurireConnectionSocket::shutdownSending(std::error_code& error)
{
    if (::shutdown(m_descriptor, SHUT_WR) != 0)
        error = rurire::lastSystemError();
}

void RurireConnectionSocket::close()
{
    // Cleared first, so a late read or write gets a bad descriptor error instead of using a number
    // the system may have given out again.
    m_descriptor = -1;
    std::error_code ignored;
    if (m_watched.is_open())
        m_watched.close(ignored);
    // Once m_watched has taken the descriptor, m_owned holds -1 and this does nothing, so it is
    // closed just once.
    m_owned.reset();
}

std::size_t RurireConnectionSocket::outcome(ssize_t result, std::error_code& error, bool zeroIsEnd)
{
    if (result < 0) {
        error = rurire::lastSystemError();
        return 0;
    }
    if (result == 0 && zeroIsEnd)
        error = asio::error::eof;
    return std::size_t(result);
}
