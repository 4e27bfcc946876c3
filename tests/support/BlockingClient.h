#pragma once

// Blocking HTTP clients on 127.0.0.1 for load runs and benchmarks. They run on threads of their own and never
// touch Qt, while the bridge's main thread keeps serving (runWhileServing).

#include <QByteArray>

#include <chrono>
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
// `source`: any 127.x.y.z address, to act as another peer.
Exchange exchangeOnce(
    quint16 port, const QByteArray& request, bool keepReply = false, const char* source = "127.0.0.1");

// A connection that sends `bytes` one by one, `pause` apart, or stays silent (empty `bytes`) and then
// waits for the server to close it. Returns whether the server closed it within `limit` and gave no reply.
bool closedWithoutReply(quint16 port, const QByteArray& bytes, std::chrono::milliseconds pause,
    std::chrono::milliseconds limit, const char* source = "127.0.0.1");

// Runs `work` on a thread of its own while the calling (main) thread turns its Qt event loop.
void runWhileServing(const std::function<void()>& work);

double microseconds(Clock::duration duration);

// A connected TCP socket to 127.0.0.1:`port`, or -1.
int connectLoopback(quint16 port);

} // namespace rurire
