#pragma once

// Loopback HTTP clients for the benchmarks and what every benchmark prints with. The clients run on threads
// of their own and never touch Qt, while the bridge's main thread keeps serving.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace rurire::bench {

using Clock = std::chrono::steady_clock;

// One request on a fresh connection to 127.0.0.1, the reply read to the server's close.
struct Exchange
{
    int status = 0; // 0: the connection failed or no status line came back
    QByteArray reply; // only when asked for
    Clock::time_point sent; // the last byte of the request written
    Clock::time_point received; // the server's close seen, after the whole reply
};
Exchange exchangeOnce(quint16 port, const QByteArray& request, bool keepReply = false);

// A connection that sends `bytes` one by one, `pause` apart, or stays silent (empty `bytes`) and then
// waits for the server to close it. Returns whether the server closed it within `limit` and gave no reply.
bool closedWithoutReply(
    quint16 port, const QByteArray& bytes, std::chrono::milliseconds pause, std::chrono::milliseconds limit);

struct Throughput
{
    long long completed = 0; // replies with the expected status
    long long failed = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? double(completed) / seconds : 0; }
};
// `connections` threads, each sending `request` on a fresh connection, one after another, for `duration`.
Throughput runClosedLoop(quint16 port, const QByteArray& request, int expectedStatus, int connections,
    std::chrono::milliseconds duration);

// Runs `work` on a thread of its own while the calling (main) thread turns its Qt event loop.
void runWhileServing(const std::function<void()>& work);

struct Percentiles
{
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};
Percentiles percentiles(std::vector<double> values);

double microseconds(Clock::duration duration);

// One figure and its target on one line: "  reply p50            123.4 us   (target <= 300 us)  met".
void printFigure(const char* name, double value, const char* unit, const char* target, bool met);

// nginx serving one static file from one worker on a free loopback port; stopped when destroyed.
class NginxServer
{
public:
    NginxServer();
    ~NginxServer();
    // Serves `body` as application/json at `path`. False (with the reason printed) when nginx is missing or
    // does not start.
    bool start(const QString& path, const QByteArray& body);
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace rurire::bench
