// The built program from process start to its first accepted connection on the remote-control port, and
// its resident memory idle with its window, after a paired phone's 2,000-song library sync, and after 50,000
// log lines on top. Runs the program on Qt's offscreen platform with temporary folders and the stub Pro
// Tools client.

#include "support/LoopbackPorts.h"
#include "support/SocketClient.h"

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

bool health(quint16 port)
{
    static const QByteArray request = requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health"));
    return exchange(port, request).status == 200;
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
        : m_port(quint16(freeLoopbackPort()))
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
    const int synced = exchange(bridge.port(),
        requestBytes(QStringLiteral("POST"), QStringLiteral("/api/song-library-sync"), library,
            {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}}))
                           .status;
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
