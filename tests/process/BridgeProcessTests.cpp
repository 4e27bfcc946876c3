// The built program as a person runs it: under a real X server (Xvfb), with its data, settings and runtime
// folders in temporary directories, MIDI on the test JACK server and Pro Tools through the scripting
// simulator. Needs the JACK server that scripts/test starts; skipped without it or without Xvfb and xdotool.

#include "support/FakeScriptingServer.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Runs a tool to its end (or kills it after `timeoutMs`) and returns what it printed.
QString output(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    int timeoutMs = 5000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

// A free loopback port at the time of asking.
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

// Whether a new listener could take the port (as a server does, past connections in TIME_WAIT).
bool canListen(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound
        = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return bound;
}

// A private X server on a display it picks itself (it prints the number on standard output).
class XServer
{
public:
    bool start()
    {
        m_process.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
        if (!m_process.waitForStarted(5000))
            return false;
        QByteArray line;
        QDeadlineTimer deadline(10000);
        while (!line.contains('\n') && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            line += m_process.readAllStandardOutput();
        }
        bool ok = false;
        const int display = line.trimmed().toInt(&ok);
        if (!ok)
            return false;
        m_display = QStringLiteral(":%1").arg(display);
        return true;
    }
    ~XServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Terminated, not killed, so it removes its socket and lock file.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    const QString& display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace

TEST(BridgeProcessTest, StartsWithItsWindowServesAndStopsCleanlyWhenTheWindowCloses)
{
    for (const char* tool : {"Xvfb", "xdotool", "jack_lsp"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    if (!qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER"))
        GTEST_SKIP() << "no test JACK server (scripts/test starts one)";
    const QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    if (output(QStringLiteral("jack_lsp"), {}, base).isEmpty())
        GTEST_SKIP() << "the JACK server does not answer";

    XServer x;
    ASSERT_TRUE(x.start());

    // Pro Tools through the simulator on its fixed port; when another program holds that port, the stub.
    FakeScriptingServer simulator;
    const bool haveSimulator = simulator.start(31416);

    QTemporaryDir data, config, runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const quint16 port = freePort();
    QProcessEnvironment environment = base;
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), x.display());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("TAVI_RURIRE_MIDI_API"), QStringLiteral("jack"));
    environment.insert(QStringLiteral("TAVI_RURIRE_HTTP_PORT"), QString::number(port));
    if (!haveSimulator)
        environment.insert(QStringLiteral("TAVI_RURIRE_PROTOOLS_CLIENT"), QStringLiteral("stub"));

    QProcess bridge;
    bridge.setProcessEnvironment(environment);
    bridge.setProcessChannelMode(QProcess::MergedChannels);
    bridge.start(QStringLiteral(RURIRE_APP_PATH));
    ASSERT_TRUE(bridge.waitForStarted(5000));
    const auto stopBridge = qScopeGuard([&] {
        if (bridge.state() != QProcess::NotRunning) {
            bridge.kill();
            bridge.waitForFinished();
        }
    });

    // The window maps.
    QString window;
    ASSERT_TRUE(waitFor(
        [&] {
            window = output(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Tavi Rera Doruri$")},
                environment, 2000)
                         .section(QLatin1Char('\n'), 0, 0)
                         .trimmed();
            return !window.isEmpty();
        },
        15000))
        << bridge.readAll().constData();

    // The server answers on its port.
    HTTPReply health;
    ASSERT_TRUE(waitFor(
        [&] {
            try {
                health = exchange(port, requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health")));
            } catch (const std::exception&) {
                return false;
            }
            return health.status != 0;
        },
        5000));
    EXPECT_EQ(health.status, 200) << health.head.constData();

    // The MIDI source is among JACK's ports.
    EXPECT_TRUE(waitFor(
        [&] {
            return output(QStringLiteral("jack_lsp"), {}, base).contains(QStringLiteral("Tavi Doruri MIDI"));
        },
        5000));

    // Closed through the window system: focus the window and press the quit shortcut.
    output(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window},
        environment);
    output(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")}, environment);
    ASSERT_TRUE(bridge.waitForFinished(8000)) << "the bridge did not end after its window closed";
    EXPECT_EQ(bridge.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge.exitCode(), 0) << bridge.readAll().constData();
    EXPECT_TRUE(canListen(port));
    EXPECT_FALSE(output(QStringLiteral("jack_lsp"), {}, base).contains(QStringLiteral("Tavi Doruri MIDI")));
}
