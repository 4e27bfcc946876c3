// Pro Tools killed outright and started again: the simulator, a separate process serving the fake
// service, is killed with SIGKILL, so its connections die the way a crashed Pro Tools leaves them.

#include "ScriptingFixture.h"

#include <QProcess>

#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A loopback port that was free a moment ago.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class Simulator
{
public:
    explicit Simulator(int port)
        : m_port(port)
    {
    }
    ~Simulator() { kill(); }

    // Starts it and waits until it listens; what it printed before is forgotten.
    bool start()
    {
        m_output.clear();
        m_process.start(
            QStringLiteral(RURIRE_SIMULATOR), {QStringLiteral("--port"), QString::number(m_port)});
        if (!m_process.waitForStarted(10000))
            return false;
        while (!m_output.contains("memory locations.")) {
            if (!m_process.waitForReadyRead(10000))
                return false;
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }

    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // The commands it answered since it started, as it printed them.
    QStringList answered()
    {
        // It prints every 100 ms; read until it has been quiet for a while.
        while (m_process.waitForReadyRead(500))
            m_output += m_process.readAllStandardOutput();
        m_output += m_process.readAllStandardOutput();
        QStringList commands;
        for (const QByteArray& line : m_output.split('\n')) {
            if (line.startsWith("CId_"))
                commands << QString::fromUtf8(line.left(line.indexOf(' ')));
        }
        return commands;
    }

private:
    int m_port;
    QProcess m_process;
    QByteArray m_output;
};

TEST(ProToolsDeath, TheFirstOperationAfterAKilledProToolsIsBackSucceeds)
{
    const int port = freePort();
    ASSERT_NE(port, 0);
    Simulator simulator(port);
    ASSERT_TRUE(simulator.start());
    CollectedLog log;
    AvidProToolsClient client(testConfiguration(port), log.sink());
    ASSERT_TRUE(client.refreshStatus().ok);

    simulator.kill();
    std::this_thread::sleep_for(3s); // Pro Tools takes seconds to start again
    ASSERT_TRUE(simulator.start());
    std::this_thread::sleep_for(500ms);
    log.clear();

    const ProToolsClientResult cued = client.cue(2);
    EXPECT_TRUE(cued.ok) << cued.message.toStdString();
    EXPECT_EQ(log.lines().at(0), "Creating insecure local gRPC channel.");
    EXPECT_EQ(simulator.answered(),
        (QStringList{"CId_RegisterConnection", "CId_GetSessionName", "CId_GetSessionPath",
            "CId_GetMemoryLocations", "CId_SelectMemoryLocation"}));
}

} // namespace
