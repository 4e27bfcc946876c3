#pragma once

// A JACK server that one test starts under a name (or in a folder) of its own, so that it can kill, stop and
// start it again without touching the server the other JACK tests share: jackd with the dummy driver, or,
// where this process's libjack is PipeWire's, a PipeWire daemon without a session manager. Used on the test's
// main thread; the test points its JACK clients at the server with ScopedJackClients, a process of its own
// with clientEnvironment().
//
// The server and its tools are started with a plain fork: the thread sanitizer follows one, while the
// vfork-style start that QProcess makes leaves its record of the test's other threads unreliable.

#include "MIDI/JackServerWatch.h"
#include "support/ScopedEnvironment.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <fcntl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

class PrivateJackServer
{
public:
    enum class Kind { jackd, pipeWire };
    // The server that this process's libjack reaches.
    static Kind servedKind() { return rurire::jackIsPipeWire() ? Kind::pipeWire : Kind::jackd; }

    // `purpose` goes into the name; a backslash in it gives a name that JACK writes differently in its
    // socket's name.
    explicit PrivateJackServer(const std::string& purpose, Kind kind = servedKind())
        : m_kind(kind)
        , m_name("tavi-test-" + purpose + "-" + std::to_string(::getpid()))
    {
        m_log.open();
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    }
    // A killed jackd leaves its entry in JACK's table of servers, which has room for eight, and only a
    // server of the same name takes a dead one's entry back: so one is started and stopped cleanly under the
    // name, and test runs never fill the table.
    ~PrivateJackServer()
    {
        end();
        if (m_killed && m_kind == Kind::jackd && start())
            end();
    }

    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    Kind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }
    // Whether this process's JACK clients can reach a server of this kind.
    bool reachable() const { return m_kind == servedKind(); }

    // What points a JACK client at this server: the server's name for jackd, the daemon's folder for
    // PipeWire.
    std::vector<std::pair<const char*, QByteArray>> clientEnvironment() const
    {
        if (m_kind == Kind::pipeWire)
            return {{"PIPEWIRE_RUNTIME_DIR", m_folder.path().toUtf8()}, {"PIPEWIRE_REMOTE", "pipewire-0"}};
        return {{"JACK_DEFAULT_SERVER", QByteArray::fromStdString(m_name)}};
    }
    // Where a client's library connects to reach it.
    std::string socketPath() const
    {
        if (m_kind == Kind::pipeWire)
            return m_folder.path().toStdString() + "/pipewire-0";
        std::string name = m_name;
        std::replace(name.begin(), name.end(), '\\', '_');
        return "/dev/shm/jack_" + name + "_" + std::to_string(::geteuid()) + "_0";
    }

    // Starts it and waits until it takes clients.
    bool start()
    {
        if (m_kind == Kind::pipeWire) {
            const QByteArray folder = m_folder.path().toUtf8();
            // No session bus: the daemon would otherwise start one of its own where a display is set.
            m_pid = spawn({"pipewire"}, m_log.fileName().toStdString(),
                {{"XDG_RUNTIME_DIR", folder}, {"PIPEWIRE_RUNTIME_DIR", folder},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
        } else {
            m_pid = spawn(
                {"jackd", "--no-realtime", "--sync", "-n", m_name, "-d", "dummy", "-r", "48000", "-p", "128"},
                m_log.fileName().toStdString());
        }
        if (m_pid <= 0)
            return false;
        QDeadlineTimer deadline(10'000);
        while (!deadline.hasExpired() && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            const pid_t lister = m_kind == Kind::pipeWire
                ? spawn({"jack_lsp"}, "/dev/null", clientEnvironment())
                : spawn({"jack_lsp", "--server", m_name}, "/dev/null");
            int status = 0;
            if (lister > 0 && ::waitpid(lister, &status, 0) == lister && WIFEXITED(status)
                && WEXITSTATUS(status) == 0)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    void signal(int number) const
    {
        if (m_pid > 0)
            ::kill(m_pid, number);
    }

    // Waits until a stop signal has taken effect: the system delivers it a moment after kill() returns.
    bool waitUntilStopped() const
    {
        const QString statPath = QStringLiteral("/proc/%1/stat").arg(m_pid);
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QFile stat(statPath);
            if (stat.open(QIODevice::ReadOnly)) {
                const QByteArray text = stat.readAll();
                const qsizetype after = text.lastIndexOf(')');
                if (after >= 0 && text.mid(after + 2, 1) == "T")
                    return true;
            }
            QThread::msleep(10);
        }
        return false;
    }

    // Waits for the end of a server that was killed or told to quit (a killed one leaves its socket).
    void waitForEnd()
    {
        QDeadlineTimer deadline(10'000);
        while (m_pid > 0 && !deadline.hasExpired()) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                ended(status);
            else
                QThread::msleep(10);
        }
    }

    void end()
    {
        if (m_pid <= 0)
            return;
        signal(SIGCONT);
        signal(SIGTERM);
        waitForEnd();
        if (m_pid > 0) {
            signal(SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            ended(status);
        }
    }

    // What the server has written so far.
    QByteArray output()
    {
        QFile log(m_log.fileName());
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

private:
    // Only a server that ends cleanly takes its entry out of JACK's table.
    void ended(int status)
    {
        m_pid = 0;
        m_killed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }

    // Runs `arguments` (the program found on PATH) with its output going to `outputPath` and `environment`
    // added to this process's.
    static pid_t spawn(const std::vector<std::string>& arguments, const std::string& outputPath,
        const std::vector<std::pair<const char*, QByteArray>>& environment = {})
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Made before the fork: the child of a threaded process may only exec.
        std::vector<std::string> variables;
        for (const auto& [name, value] : environment)
            variables.push_back(std::string(name) + '=' + value.toStdString());
        for (char** variable = environ; *variable; ++variable) {
            const std::string entry = *variable;
            const bool replaced = std::any_of(environment.begin(), environment.end(),
                [&](const auto& set) { return entry.rfind(std::string(set.first) + '=', 0) == 0; });
            if (!replaced)
                variables.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
#ifdef __linux__
            // A test that dies takes its server with it, cleanly.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
            const int output = ::open(outputPath.c_str(), O_WRONLY | O_APPEND);
            const int input = ::open("/dev/null", O_RDONLY);
            ::dup2(input, STDIN_FILENO);
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
            environ = envp.data();
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    Kind m_kind;
    std::string m_name;
    QTemporaryDir m_folder; // the PipeWire daemon's runtime folder
    QTemporaryFile m_log;
    pid_t m_pid = 0;
    bool m_killed = false; // the last server ended without cleaning up after itself
};

// Points this process's JACK clients at a server for one scope.
class ScopedJackClients
{
public:
    explicit ScopedJackClients(const PrivateJackServer& server)
    {
        for (const auto& [name, value] : server.clientEnvironment())
            m_settings.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }

private:
    std::vector<std::unique_ptr<ScopedEnvironment>> m_settings;
};
