#pragma once

// The remote-control server's sockets as the system gives them: a descriptor owned until it is closed or
// handed on, and one connection's socket, read and written straight through the system's calls. Server
// thread.

#include <asio/error.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>

#include <cstddef>
#include <system_error>
#include <utility>

#include <sys/types.h>

namespace rurire {

// The last system call's error, in the category asio reports the system's errors in.
std::error_code lastSystemError();

// A non-blocking call that found nothing to do.
bool isWouldBlock(const std::error_code& error);

} // namespace rurire

// Owns one descriptor until it is closed or handed on.
class RurireSocketDescriptor
{
public:
    explicit RurireSocketDescriptor(int value = -1)
        : m_value(value)
    {
    }
    ~RurireSocketDescriptor() { reset(); }
    RurireSocketDescriptor(RurireSocketDescriptor&& other) noexcept
        : m_value(std::exchange(other.m_value, -1))
    {
    }
    RurireSocketDescriptor& operator=(RurireSocketDescriptor&&) = delete;

    int get() const { return m_value; }
    int release() { return std::exchange(m_value, -1); }
    void reset();

private:
    int m_value;
};

// One connection's socket. Reads, writes and the half-close go straight to the system; the event loop watches
// the socket only from its first wait on, so a request read whole at once and answered with one write costs
// no registration with it.
class RurireConnectionSocket
{
public:
    RurireConnectionSocket(
        asio::io_context& io, RurireSocketDescriptor descriptor, const asio::ip::tcp& protocol);
    ~RurireConnectionSocket() { close(); }
    RurireConnectionSocket(const RurireConnectionSocket&) = delete;
    RurireConnectionSocket& operator=(const RurireConnectionSocket&) = delete;

    // Fails with asio::error::eof once the peer has ended its sending.
    std::size_t readSome(asio::mutable_buffer buffer, std::error_code& error);
    std::size_t writeSome(asio::const_buffer buffer, std::error_code& error);
    void shutdownSending(std::error_code& error);

    // Calls `handler(error)` once the socket is ready to read or write, or has failed or been closed.
    template <typename Handler> void wait(asio::ip::tcp::socket::wait_type type, Handler handler)
    {
        if (!m_watched.is_open()) {
            std::error_code error = asio::error::bad_descriptor;
            if (m_descriptor >= 0)
                m_watched.assign(m_protocol, m_owned.get(), error);
            if (error) {
                asio::post(m_watched.get_executor(),
                    [handler = std::move(handler), error]() mutable { handler(error); });
                return;
            }
            m_owned.release();
        }
        m_watched.async_wait(type, std::move(handler));
    }

    // A pending wait ends with asio::error::operation_aborted. A wait that had already ended may still call
    // back and read or write: that fails as on a closed socket, and never reaches another connection's socket
    // under the same number.
    void close();

private:
    static std::size_t outcome(ssize_t result, std::error_code& error, bool zeroIsEnd);

    int m_descriptor;
    RurireSocketDescriptor m_owned; // until the event loop watches the socket; then m_watched owns it
    asio::ip::tcp::socket m_watched;
    const asio::ip::tcp m_protocol;
};
