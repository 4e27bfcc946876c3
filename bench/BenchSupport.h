#pragma once

// What every remote-control benchmark measures and prints with, nginx as the reference server, the built
// program as a process and a JACK server of its own. Main thread.

#include "support/BlockingClient.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace rurire {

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

struct Percentiles
{
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};
Percentiles percentiles(std::vector<double> values);

// The processor time thread `name` (as the system names it) of process `pid` has used so far, to the
// nanosecond the scheduler counts; negative when there is no such thread.
double threadCpuSeconds(qint64 pid, const QByteArray& name);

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
    // A POST to `path` gets the same file, so that nginx can stand in for a trigger route too.
    bool start(const QString& path, const QByteArray& body);
    quint16 port() const { return m_port; }
    // The processor time its one worker has used so far, in seconds; negative when it cannot be read.
    double workerCpuSeconds() const;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

// Stores a phone paired with `token` under the data home `dataHome` the way the bridge stores one: only the
// token's SHA-256 in hex.
bool plantPairedDevice(const QString& dataHome, const QByteArray& token);

// The built program as a process on Qt's offscreen platform, with temporary data, settings and runtime
// folders, a free port and the stub Pro Tools client; `environment` adds to what it inherits. Stopped when
// destroyed.
class BridgeProcess
{
public:
    explicit BridgeProcess(const QString& program, const QList<QPair<QString, QString>>& environment = {});
    ~BridgeProcess();

    // Before the start: the program may hold at most `count` file descriptors, as under `ulimit -n`.
    void limitDescriptors(int count);
    // Milliseconds from the start to the first accepted connection; negative when it never listened.
    double startAndWaitUntilListening();
    // Stores a phone paired with `token` (see plantPairedDevice below).
    bool plantPairedDevice(const QByteArray& token);
    quint16 port() const { return m_port; }
    qint64 pid() const;
    // The processor time the process has used so far, user and system, in seconds.
    double cpuSeconds() const;
    // The same for the main thread (the Qt event loop) alone, to the nanosecond the scheduler counts.
    double mainThreadCpuSeconds() const;
    // The same for the remote-control server's thread.
    double serverThreadCpuSeconds() const;
    double residentMegabytes() const;
    int openDescriptors() const;
    // Closes the program as SIGTERM does, waits for it to end and returns what it wrote to standard error.
    QByteArray stop();

private:
    std::unique_ptr<QTemporaryDir> m_data, m_config, m_runtime;
    quint16 m_port;
    QString m_program;
    std::unique_ptr<QProcess> m_process;
};

// A JACK server of its own with the dummy driver, named after this process; stopped when destroyed. It runs
// synchronously, waiting for its clients each cycle: without realtime scheduling a client sometimes misses
// its cycle, and the default asynchronous mode would then drop the MIDI it carried.
class JackServer
{
public:
    JackServer();
    ~JackServer();
    bool start();
    const QString& name() const { return m_name; }

private:
    QString m_name;
    QProcess m_process;
};

} // namespace rurire
