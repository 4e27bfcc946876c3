#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace rurire {

namespace {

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

void printFigure(const char* name, double value, const char* unit, const char* target, bool met)
{
    std::printf("  %-44s %12.2f %-6s (target %s)  %s\n", name, value, unit, target, met ? "met" : "NOT MET");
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

} // namespace rurire
