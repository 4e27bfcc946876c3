#pragma once

// Blocking HTTP clients on 127.0.0.1 for load runs and benchmarks. They run on threads of their own and never
// touch Qt, while the bridge's main thread keeps serving (runWhileServing).

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <functional>

namespace rurire {

using Clock = std::chrono::steady_clock;

// One request on a fresh connection to 127.0.0.1, the reply read to the server's close.
struct Exchange
{
    int status = 0; // 0: the connection failed or no status line came back
    QByteArray reply; // only when asked for
    Clock::time_point sent; // the last byte of the request written
    Clock::time_point received; // the server's close seen, after the whole reply
};
// `source`: any 127.x.y.z address, to act as another peer. A `limit` bounds the connect and each wait for
// the reply's next bytes; past it the exchange has failed.
Exchange exchangeOnce(quint16 port, const QByteArray& request, bool keepReply = false,
    const char* source = "127.0.0.1", std::chrono::milliseconds limit = {});

// A connection that sends `bytes` one by one, `pause` apart, or stays silent (empty `bytes`) and then
// waits for the server to close it. Returns whether the server closed it within `limit` and gave no reply.
bool closedWithoutReply(quint16 port, const QByteArray& bytes, std::chrono::milliseconds pause,
    std::chrono::milliseconds limit, const char* source = "127.0.0.1");

// Writes every byte of `data` to the socket `fd`; false when the peer no longer takes them.
bool sendAll(int fd, const char* data, std::size_t size);

// Runs `work` on a thread of its own while the calling (main) thread turns its Qt event loop.
void runWhileServing(const std::function<void()>& work);

double microseconds(Clock::duration duration);

// A connected TCP socket to 127.0.0.1:`port` from `source` (any 127.x.y.z address), or -1. A `limit` bounds
// the connect and each later blocking send and receive on the socket; past it the call fails.
int connectLoopback(quint16 port, const char* source = "127.0.0.1", std::chrono::milliseconds limit = {});

} // namespace rurire
