#pragma once

// A JACK server with the dummy driver that one test starts under a name of its own, so that it can kill,
// stop and start it again without touching the server the other JACK tests share. Used on the test's main
// thread; the test points JACK_DEFAULT_SERVER at name() for its clients.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <string>
#include <unistd.h>

class PrivateJackServer
{
public:
    explicit PrivateJackServer(const std::string& purpose)
        : m_name("tavi-test-" + purpose + "-" + std::to_string(::getpid()))
    {
    }
    ~PrivateJackServer() { end(); }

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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("jackd"),
            {QStringLiteral("--no-realtime"), QStringLiteral("--sync"), QStringLiteral("-n"),
                QString::fromStdString(m_name), QStringLiteral("-d"), QStringLiteral("dummy"),
                QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("128")});
        if (!m_process.waitForStarted(5000))
            return false;
        environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"), QString::fromStdString(m_name));
        QDeadlineTimer deadline(10'000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QProcess lister;
            lister.setProcessEnvironment(environment);
            lister.start(QStringLiteral("jack_lsp"), {});
            if (lister.waitForFinished(3000) && lister.exitCode() == 0)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    void signal(int number) const
    {
        if (m_process.state() == QProcess::Running)
            ::kill(pid_t(m_process.processId()), number);
    }

    // Waits until a stop signal has taken effect: the system delivers it a moment after kill() returns.
    bool waitUntilStopped() const
    {
        const QString statPath = QStringLiteral("/proc/%1/stat").arg(m_process.processId());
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
    void waitForEnd() { m_process.waitForFinished(10'000); }

    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        signal(SIGCONT);
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QByteArray output() { return m_process.readAll(); }

private:
    std::string m_name;
    QProcess m_process;
};
