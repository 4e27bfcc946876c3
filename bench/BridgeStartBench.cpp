// The built program from process start to its first accepted connection on the remote-control port, and
// its resident memory idle with its window, after a paired phone's 2,000-song library sync, and after 50,000
// log lines on top. Runs the program on Qt's offscreen platform with temporary folders and the stub Pro
// Tools client.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Sends `request` on a fresh connection and reads the reply to the server's close; the reply's status code,
// or 0 when none came back.
int exchange(quint16 port, const QByteArray& request)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return 0;
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QByteArray reply;
    char buffer[4096];
    for (ssize_t n; sent == request.size() && (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;)
        reply.append(buffer, n);
    ::close(fd);
    // "HTTP/1.1 200 OK"
    return reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0;
}

bool health(quint16 port)
{
    static const QByteArray request = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    return exchange(port, request) == 200;
}

// A phone's library of `count` songs, most with a MIDI trigger and every fifth with a segue, kept compact so
// that it fits the server's request size limit as a phone's would.
QByteArray libraryBody(int count)
{
    QByteArray songs;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            songs += ',';
        songs += "{\"songId\":\"s" + QByteArray::number(i) + "\",\"title\":\"Song " + QByteArray::number(i)
            + "\",\"memoryLocation\":" + QByteArray::number(i + 1);
        if (i % 10 != 0)
            songs
                += ",\"midi\":{\"enabled\":true,\"note\":" + QByteArray::number(i % 128) + ",\"channel\":1}";
        if (i % 5 == 0)
            songs += ",\"segue\":{\"enabled\":true,\"midi\":{\"note\":64,\"channel\":2}}";
        songs += '}';
    }
    return "{\"libraryId\":\"bench\",\"bandName\":\"The Bench Band\",\"songs\":[" + songs + "]}";
}

QByteArray postWithToken(const QByteArray& path, const QByteArray& token, const QByteArray& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

class Bridge
{
public:
    Bridge()
        : m_port(freePort())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("TAVI_RURIRE_PROTOOLS_CLIENT"), QStringLiteral("stub"));
        environment.insert(QStringLiteral("TAVI_RURIRE_HTTP_PORT"), QString::number(m_port));
        if (environment.contains(QStringLiteral("JACK_DEFAULT_SERVER")))
            environment.insert(QStringLiteral("TAVI_RURIRE_MIDI_API"), QStringLiteral("jack"));
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
    }
    ~Bridge()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Milliseconds from the start to the first accepted connection; negative when it never listened.
    double startAndWaitUntilListening()
    {
        QElapsedTimer clock;
        clock.start();
        m_process.start(QStringLiteral(RURIRE_APP_PATH), {});
        while (clock.elapsed() < 10000) {
            const int fd = connectTo(m_port);
            if (fd >= 0) {
                const double ms = double(clock.nsecsElapsed()) / 1e6;
                ::close(fd);
                return ms;
            }
            QThread::usleep(200);
        }
        return -1;
    }
    // Stores a phone paired with `token` the way the bridge stores one: only the token's SHA-256 in hex.
    bool plantPairedDevice(const QByteArray& token)
    {
        const QString folder = m_data.path() + QStringLiteral("/TaviRurire");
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
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_data, m_config, m_runtime;
    quint16 m_port;
    QProcess m_process;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);

    std::vector<double> starts;
    for (int run = 0; run < 10; ++run) {
        Bridge bridge;
        const double ms = bridge.startAndWaitUntilListening();
        if (ms < 0) {
            std::fprintf(stderr, "The bridge never listened.\n");
            return 1;
        }
        starts.push_back(ms);
    }
    std::sort(starts.begin(), starts.end());
    std::printf("%-28s median %.1f ms, worst %.1f ms over %zu starts (target at most 300 ms)\n",
        "start to listening", starts[starts.size() / 2], starts.back(), starts.size());

    const QByteArray token = "bench-token-0123456789abcdefghijklmnopqrstuv";
    Bridge bridge;
    if (!bridge.plantPairedDevice(token) || bridge.startAndWaitUntilListening() < 0)
        return 1;
    QThread::sleep(2);
    std::printf(
        "%-28s %.1f MB (target at most 60 MB)\n", "resident memory, idle", residentMegabytes(bridge.pid()));

    const QByteArray library = libraryBody(2000);
    const int synced = exchange(bridge.port(), postWithToken("/api/song-library-sync", token, library));
    if (synced != 200) {
        std::fprintf(stderr, "The library sync was answered %d.\n", synced);
        return 1;
    }
    QThread::sleep(1);
    std::printf("%-28s %.1f MB after a %.0f KB request\n", "resident memory, 2,000 songs",
        residentMegabytes(bridge.pid()), library.size() / 1024.0);

    // Every request adds a log line; 50,000 of them fill the log to its cap.
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    for (int i = 0; i < 50000; ++i)
        answered += health(bridge.port()) ? 1 : 0;
    QThread::sleep(1);
    std::printf("%-28s %.1f MB after the sync and %d requests in %.1f s (target at most 150 MB)\n",
        "resident memory, + 50,000 log", residentMegabytes(bridge.pid()), answered, clock.elapsed() / 1000.0);
    return answered == 50000 ? 0 : 1;
}
