#pragma once

// A JACK server with the dummy driver that one test starts under a name of its own, so that it can kill,
// stop and start it again without touching the server the other JACK tests share. Used on the test's main
// thread; the test points JACK_DEFAULT_SERVER at name() for its clients.
//
// The server and its tools are started with a plain fork: the thread sanitizer follows one, while the
// vfork-style start that QProcess makes leaves its record of the test's other threads unreliable.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <fcntl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

class PrivateJackServer
{
public:
    explicit PrivateJackServer(const std::string& purpose)
        : m_name("tavi-test-" + purpose + "-" + std::to_string(::getpid()))
    {
        m_log.open();
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    }
    // A killed server leaves its entry in JACK's table of servers, which has room for eight, and only a
    // server of the same name takes a dead one's entry back: so one is started and stopped cleanly under the
    // name, and test runs never fill the table.
    ~PrivateJackServer()
    {
        end();
        if (m_killed && start())
            end();
    }

    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    const std::string& name() const { return m_name; }
    QByteArray nameBytes() const { return QByteArray::fromStdString(m_name); }
    // Where JACK's clients look for this server.
    std::string socketPath() const
    {
        return "/dev/shm/jack_" + m_name + "_" + std::to_string(::geteuid()) + "_0";
    }

    // Starts it and waits until it takes clients.
    bool start()
    {
        m_pid = spawn(
            {"jackd", "--no-realtime", "--sync", "-n", m_name, "-d", "dummy", "-r", "48000", "-p", "128"},
            m_log.fileName().toStdString());
        if (m_pid <= 0)
            return false;
        QDeadlineTimer deadline(10'000);
        while (!deadline.hasExpired() && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            const pid_t lister = spawn({"jack_lsp", "--server", m_name}, "/dev/null");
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

    // Runs `arguments` (the program found on PATH) with its output going to `outputPath`.
    static pid_t spawn(const std::vector<std::string>& arguments, const std::string& outputPath)
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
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
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    std::string m_name;
    QTemporaryFile m_log;
    pid_t m_pid = 0;
    bool m_killed = false; // the last server ended without cleaning up after itself
};
