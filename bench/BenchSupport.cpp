/*
 * Puts load on HTTP servers on the loopback address and reads what they cost from the Linux /proc
 * files. The servers that run as child processes get a port and temporary folders first, then
 * their configuration or environment, and are polled with plain connections until one is accepted.
 * Readings of processor time and memory look a process up by its id, so they need one that is
 * still running, and they return -1 when they fail. Destructors ask a child to end, wait, and kill
 * it only if it stays.
 */
#include "BenchSupport.h"

#include "support/LoopbackPorts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace rurire {

// Each thread sends its next request only after the last exchange has ended, so at most
// `connections` requests are open at once and a slower server is simply asked less often. The call
// blocks until every thread is done; a server that needs this thread's event loop must be served
// from elsewhere meanwhile.
Throughput runClosedLoop(quint16 port, const QByteArray& request, int expectedStatus, int connections,
    std::chrono::milliseconds duration)
{
    std::atomic<long long> completed{0};
    std::atomic<long long> failed{0};
    const auto started = Clock::now();
    const auto deadline = started + duration;
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
        threads.emplace_back([&] {
            // Counted per thread and added up once at the end, so that the threads don't contend
            // for the shared counters while they are being timed.
            long long ok = 0;
            long long bad = 0;
            // The deadline is checked only between exchanges, so one begun just before it still
            // runs to its end and is counted.
            while (Clock::now() < deadline) {
                if (exchangeOnce(port, request).status == expectedStatus)
                    ++ok;
                else
                    ++bad;
            }
            completed += ok;
            failed += bad;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    Throughput result;
    result.completed = completed;
    result.failed = failed;
    // The real time, taken after the joins, since it covers those last exchanges too. Dividing by
    // the nominal duration would make the rate too high.
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return result;
}

// Takes its own copy because it sorts. An empty list gives zeros, as values.back() must not be
// reached then.
Percentiles percentiles(std::vector<double> values)
{
    Percentiles result;
    if (values.empty())
        return result;
    std::sort(values.begin(), values.end());
    // The index is the share of the count, rounded down: of 5 values p50 is index 2 (2.5) and p99
    // index 4 (4.95). The clamp keeps a share of 1 inside the list.
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, std::size_t(share * values.size()))];
    };
    result.p50 = at(0.50);
    result.p99 = at(0.99);
    result.max = values.back();
    return result;
}

void printFigure(const char* name, double value, const char* unit, const char* target, bool met)
{
    std::printf("  %-44s %12.2f %-6s (target %s)  %s\n", name, value, unit, target, met ? "met" : "NOT MET");
    // Standard output is buffered in blocks when it goes to a pipe or file; flushing shows each
    // figure as soon as it is known.
    std::fflush(stdout);
}

// Defined here and not in the header, where QTemporaryDir is only declared: the unique_ptr member
// needs the full type to delete it.
NginxServer::NginxServer() = default;

// nginx has to be gone before its folder is. The members help with that: m_process is declared
// after m_folder and so is destroyed first.
NginxServer::~NginxServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(2000);
    }
}

double NginxServer::workerCpuSeconds() const
{
    if (!m_process)
        return -1;
    const qint64 master = m_process->processId();
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(master));
    if (!children.open(QIODevice::ReadOnly))
        return -1;
    // The file lists the master's children separated by spaces, and with one worker the first is
    // the one wanted. An empty list converts to 0, which the next line turns into -1.
    const qint64 worker = children.readAll().trimmed().split(' ').value(0).toLongLong();
    return worker > 0 ? threadCpuSeconds(worker, "nginx") : -1;
}

// With "daemon off" the started process stays the master, whose id workerCpuSeconds needs. As
// root, "user root" keeps the worker from switching to an account that can't enter the temporary
// folder, which only its owner may open. nginx answers a POST to a static file with 405; the
// error_page rule redirects that internally to the same path and sends the file with status 200.
bool NginxServer::start(const QString& path, const QByteArray& body)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    // /usr/sbin is often not in an ordinary user's PATH, though Debian installs nginx there.
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    if (program.isEmpty()) {
        std::printf("  nginx is not installed (scripts/bench installs Debian's nginx-light)\n");
        return false;
    }
    m_folder = std::make_unique<QTemporaryDir>();
    const QString prefix = m_folder->path();
    QFile file(prefix + QStringLiteral("/reply.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        return false;
    // Closing writes out what QFile still buffers, so that nginx finds the whole body.
    file.close();
    m_port = quint16(::freeLoopbackPort());
    // One worker, no logging of requests, the file served as it is.
    QString config = QStringLiteral(
        "worker_processes 1;\ndaemon off;\nerror_log %1/error.log;\npid %1/nginx.pid;\n%3"
        "events { worker_connections 1024; }\n"
        "http {\n  access_log off;\n  client_body_temp_path %1/body;\n  proxy_temp_path %1/proxy;\n"
        "  fastcgi_temp_path %1/fastcgi;\n  uwsgi_temp_path %1/uwsgi;\n  scgi_temp_path %1/scgi;\n"
        "  server {\n    listen 127.0.0.1:%2;\n    location = %4 { default_type application/json; alias "
        "%1/reply.json; error_page 405 =200 $uri; }\n  }\n}\n")
                         .arg(prefix, QString::number(m_port),
                             ::geteuid() == 0 ? QStringLiteral("user root;\n") : QString(), path);
    QFile configFile(prefix + QStringLiteral("/nginx.conf"));
    if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config.toUtf8()) < 0)
        return false;
    configFile.close();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->start(program, {QStringLiteral("-p"), prefix, QStringLiteral("-c"), configFile.fileName()});
    if (!m_process->waitForStarted(5000)) {
        std::printf("  nginx did not start\n");
        return false;
    }
    // A started process isn't yet a listening one; only an accepted connection proves that. 500
    // tries with 10 ms between them allow about five seconds.
    for (int i = 0; i < 500; ++i) {
        const int fd = connectLoopback(m_port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
        QThread::msleep(10);
    }
    std::printf("  nginx is not answering on port %u\n", unsigned(m_port));
    return false;
}

BridgeProcess::BridgeProcess(const QString& program, const QList<QPair<QString, QString>>& environment)
    : m_data(std::make_unique<QTemporaryDir>())
    , m_config(std::make_unique<QTemporaryDir>())
    , m_runtime(std::make_unique<QTemporaryDir>())
    , m_port(quint16(::freeLoopbackPort()))
    , m_program(program)
    , m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    variables.insert(QStringLiteral("XDG_DATA_HOME"), m_data->path());
    variables.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->path());
    variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    variables.insert(QStringLiteral("TAVI_RURIRE_PROTOOLS_CLIENT"), QStringLiteral("stub"));
    variables.insert(QStringLiteral("TAVI_RURIRE_HTTP_PORT"), QString::number(m_port));
    // Inserted last, so the caller's entries replace the inherited ones and the defaults above.
    for (const auto& [name, value] : environment)
        variables.insert(name, value);
    // The runtime folder must be open to its owner alone (mode 0700), as Qt and others expect of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_process->setProcessEnvironment(variables);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // A file rather than a pipe: nobody reads while the program runs, and stop() reads it
    // afterwards.
    m_process->setStandardErrorFile(m_runtime->filePath(QStringLiteral("stderr.txt")));
}

BridgeProcess::~BridgeProcess()
{
    m_process->terminate();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

void BridgeProcess::limitDescriptors(int count)
{
    // The modifier runs in the child between fork and exec, so the limit binds the program and not
    // the benchmark. It must be set before the start. Setting the hard limit too keeps an
    // unprivileged program from raising it again.
    m_process->setChildProcessModifier([count] {
        const rlimit limit{rlim_t(count), rlim_t(count)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
}

// The clock starts before the process does, so loading the program counts. Polling every 200
// microseconds keeps the error small beside a start of many milliseconds. Gives up after ten
// seconds.
double BridgeProcess::startAndWaitUntilListening()
{
    QElapsedTimer clock;
    clock.start();
    m_process->start(m_program, {});
    while (clock.elapsed() < 10000) {
        const int fd = connectLoopback(m_port);
        if (fd >= 0) {
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            ::close(fd);
            return ms;
        }
        QThread::usleep(200);
    }
    return -1;
}

// Opening for writing empties the file, so this device replaces any list already there. Any step
// that fails gives false.
bool plantPairedDevice(const QString& dataHome, const QByteArray& token)
{
    const QString folder = dataHome + QStringLiteral("/TaviRurire");
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QStringLiteral("/paired-devices.json"));
    const QByteArray hash = QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
    const QByteArray devices
        = "[{\"deviceId\":\"bench-phone\",\"deviceName\":\"Bench Phone\",\"tokenHash\":\"" + hash
        + "\",\"pairedAt\":\"2026-01-01T00:00:00Z\",\"lastSeenAt\":\"2026-01-01T00:00:00Z\"}]";
    return file.open(QIODevice::WriteOnly) && file.write(devices) == devices.size()
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

bool BridgeProcess::plantPairedDevice(const QByteArray& token)
{
    // The prefix is needed: the member of the same name hides the free function with two
    // parameters.
    return rurire::plantPairedDevice(m_data->path(), token);
}

qint64 BridgeProcess::pid() const
{
    return m_process->processId();
}

double BridgeProcess::cpuSeconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command, which is in parentheses and may hold spaces: utime and stime are the
    // 12th and 13th.
    const QByteArray line = stat.readAll();
    // Searching for the last ')' copes with a command that holds one itself. From "1234 (a b) S 1
    // ..." the list starts at "S", so utime and stime are at indexes 11 and 12. With 100 ticks a
    // second, 250 and 50 ticks make 3.0 seconds.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// Takes the first thread whose name matches exactly. Linux keeps only 15 characters of a thread's
// name, so a longer `name` never matches. A thread that ends during the search is passed over.
double threadCpuSeconds(qint64 pid, const QByteArray& name)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        // The first field is the time spent running, in nanoseconds.
        QFile schedstat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            return schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return -1;
}

double BridgeProcess::serverThreadCpuSeconds() const
{
    // Has to equal the name the program gives its server thread; otherwise the result is -1.
    return threadCpuSeconds(pid(), "rurire-http");
}

double BridgeProcess::mainThreadCpuSeconds() const
{
    // The first field is the time spent running, in nanoseconds; the main thread's id is the process's.
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid()));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    return schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
}

// Reads the file only after the program has ended, so that its last lines are in it. If it doesn't
// end within ten seconds the result is empty, the same as for a program that wrote nothing, and
// the destructor kills it.
QByteArray BridgeProcess::stop()
{
    m_process->terminate();
    if (!m_process->waitForFinished(10000))
        return {};
    QFile errors(m_runtime->filePath(QStringLiteral("stderr.txt")));
    return errors.open(QIODevice::ReadOnly) ? errors.readAll() : QByteArray();
}

double BridgeProcess::residentMegabytes() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line looks like "VmRSS:   51200 kB"; the number over 1024 gives 50.0 MB.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

int BridgeProcess::openDescriptors() const
{
    // The entries are links. Those of sockets and pipes lead to no real path, and QDir lists such
    // links only with the System filter.
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid())).entryList(QDir::Files | QDir::System).size());
}

// The process id in the name lets two benchmarks run side by side, each with its own server.
JackServer::JackServer()
    : m_name(QStringLiteral("tavi-bench-%1").arg(QCoreApplication::applicationPid()))
{
}

JackServer::~JackServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

bool JackServer::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("jackd"),
        {QStringLiteral("--no-realtime"), QStringLiteral("--sync"), QStringLiteral("-n"), m_name,
            QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("48000"),
            QStringLiteral("-p"), QStringLiteral("128")});
    if (!m_process.waitForStarted(5000))
        return false;
    return QProcess::execute(QStringLiteral("jack_wait"),
               {QStringLiteral("-s"), m_name, QStringLiteral("-w"), QStringLiteral("-t"),
                   QStringLiteral("10")})
        == 0;
}

} // namespace rurire
