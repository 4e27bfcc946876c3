#include "BenchSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace rurire::bench {

namespace {

int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

int statusOf(const char* reply, std::size_t size)
{
    // "HTTP/1.1 200 ..."
    if (size < 12 || std::strncmp(reply, "HTTP/1.1 ", 9) != 0)
        return 0;
    return (reply[9] - '0') * 100 + (reply[10] - '0') * 10 + (reply[11] - '0');
}

// A free loopback port for a server that binds it a moment later.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

Exchange exchangeOnce(quint16 port, const QByteArray& request, bool keepReply)
{
    Exchange exchange;
    const int fd = connectLoopback(port);
    if (fd < 0)
        return exchange;
    if (!sendAll(fd, request.constData(), std::size_t(request.size()))) {
        ::close(fd);
        return exchange;
    }
    exchange.sent = Clock::now();
    char buffer[16384];
    char head[12];
    std::size_t headSize = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const std::size_t take = std::min(sizeof head - headSize, std::size_t(n));
        std::memcpy(head + headSize, buffer, take);
        headSize += take;
        if (keepReply)
            exchange.reply.append(buffer, n);
    }
    exchange.received = Clock::now();
    ::close(fd);
    exchange.status = statusOf(head, headSize);
    return exchange;
}

bool closedWithoutReply(
    quint16 port, const QByteArray& bytes, std::chrono::milliseconds pause, std::chrono::milliseconds limit)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return false;
    const auto deadline = Clock::now() + limit;
    qsizetype next = 0;
    bool replied = false;
    bool closed = false;
    while (!closed && Clock::now() < deadline) {
        if (next < bytes.size()) {
            if (!sendAll(fd, bytes.constData() + next, 1)) {
                closed = true;
                break;
            }
            ++next;
        }
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, int(pause.count())) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                replied = true;
            else
                closed = true;
        }
    }
    ::close(fd);
    return closed && !replied;
}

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
            long long ok = 0;
            long long bad = 0;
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
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return result;
}

void runWhileServing(const std::function<void()>& work)
{
    std::atomic_bool done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    QCoreApplication::processEvents();
}

Percentiles percentiles(std::vector<double> values)
{
    Percentiles result;
    if (values.empty())
        return result;
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, std::size_t(share * values.size()))];
    };
    result.p50 = at(0.50);
    result.p99 = at(0.99);
    result.max = values.back();
    return result;
}

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

void printFigure(const char* name, double value, const char* unit, const char* target, bool met)
{
    std::printf("  %-44s %12.1f %-6s (target %s)  %s\n", name, value, unit, target, met ? "met" : "NOT MET");
    std::fflush(stdout);
}

NginxServer::NginxServer() = default;

NginxServer::~NginxServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(2000);
    }
}

bool NginxServer::start(const QString& path, const QByteArray& body)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"));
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
    file.close();
    m_port = freeLoopbackPort();
    // One worker, no logging of requests, the file served as it is.
    QString config = QStringLiteral(
        "worker_processes 1;\ndaemon off;\nerror_log %1/error.log;\npid %1/nginx.pid;\n%3"
        "events { worker_connections 1024; }\n"
        "http {\n  access_log off;\n  client_body_temp_path %1/body;\n  proxy_temp_path %1/proxy;\n"
        "  fastcgi_temp_path %1/fastcgi;\n  uwsgi_temp_path %1/uwsgi;\n  scgi_temp_path %1/scgi;\n"
        "  server {\n    listen 127.0.0.1:%2;\n    location = %4 { default_type application/json; alias "
        "%1/reply.json; }\n  }\n}\n")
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

} // namespace rurire::bench
