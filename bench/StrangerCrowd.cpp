#include "StrangerCrowd.h"

#include "support/BlockingClient.h"
#include "support/RemoteBridge.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>

using namespace std::chrono_literals;

namespace rurire {

namespace {

// No stranger's socket waits longer than this in a connect, send or receive.
constexpr auto waitLimit = 2s;
// Before connecting again after a refusal or a close, so that a refused crowd does not become a churn.
constexpr auto reconnectPause = 20ms;

bool sendAll(int fd, const QByteArray& bytes)
{
    return rurire::sendAll(fd, bytes.constData(), std::size_t(bytes.size()));
}

// Reads what the server sends until it closes the connection or a wait runs out.
void readToClose(int fd)
{
    char buffer[16384];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) { }
}

} // namespace

StrangerCrowd::StrangerCrowd(int group, int hosts, int perHost, Work work)
    : m_started(std::chrono::steady_clock::now())
{
    for (int host = 1; host <= hosts; ++host) {
        const std::string source = "127.0." + std::to_string(group) + '.' + std::to_string(host);
        for (int i = 0; i < perHost; ++i)
            m_threads.emplace_back([this, work, source] { work(source, m_shared); });
    }
}

StrangerCrowd::~StrangerCrowd()
{
    stop();
}

void StrangerCrowd::stop()
{
    if (m_threads.empty())
        return;
    m_shared.stopping = true;
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    m_stopped = std::chrono::steady_clock::now();
}

namespace {

// Each connection sends `opening` and then one byte more every `pace`, and connects again as soon as the
// server closes it.
std::unique_ptr<StrangerCrowd> holdOpen(quint16 port, int group, int hosts, int perHost,
    const QByteArray& opening, std::chrono::milliseconds pace)
{
    return std::make_unique<StrangerCrowd>(group, hosts, perHost,
        [port, opening, pace](const std::string& source, StrangerCrowd::Shared& shared) {
            while (!shared.stopping) {
                const int fd = connectLoopback(port, source.c_str(), waitLimit);
                if (fd >= 0) {
                    ++shared.connections;
                    bool open = sendAll(fd, opening);
                    auto nextByte = Clock::now() + pace;
                    // Often enough that each byte goes within a quarter of the pace of its time.
                    const int pollMs = int(std::min<long long>(100, pace.count() / 4));
                    while (open && !shared.stopping) {
                        pollfd entry{fd, POLLIN, 0};
                        if (::poll(&entry, 1, pollMs) > 0) {
                            char buffer[4096];
                            open = ::recv(fd, buffer, sizeof buffer, 0) > 0;
                        }
                        if (open && Clock::now() >= nextByte) {
                            open = sendAll(fd, "x");
                            nextByte += pace;
                        }
                    }
                    ::close(fd);
                }
                std::this_thread::sleep_for(reconnectPause);
            }
        });
}

} // namespace

std::unique_ptr<StrangerCrowd> holdSlots(quint16 port, int group, int hosts, int perHost)
{
    return holdOpen(port, group, hosts, perHost, "GET /api/health HTTP/1.1\r\nHost: bridge\r\nX-Held: ", 2s);
}

std::unique_ptr<StrangerCrowd> trickleBodies(
    quint16 port, int group, int hosts, int perHost, std::chrono::milliseconds pace)
{
    return holdOpen(port, group, hosts, perHost,
        "POST /api/song-library-sync HTTP/1.1\r\nHost: bridge\r\nContent-Type: application/json\r\n"
        "Content-Length: 204800\r\n\r\n",
        pace);
}

std::unique_ptr<StrangerCrowd> burst(
    quint16 port, int group, int hosts, int perHost, const QByteArray& request)
{
    auto release = std::make_shared<std::barrier<>>(hosts * perHost);
    return std::make_unique<StrangerCrowd>(group, hosts, perHost,
        [port, request, release](const std::string& source, StrangerCrowd::Shared& shared) {
            while (!shared.stopping) {
                const int fd = connectLoopback(port, source.c_str(), waitLimit);
                release->arrive_and_wait();
                if (fd < 0) {
                    std::this_thread::sleep_for(reconnectPause);
                    continue;
                }
                ++shared.connections;
                if (sendAll(fd, request))
                    readToClose(fd);
                ::close(fd);
            }
            release->arrive_and_drop();
        });
}

std::unique_ptr<StrangerCrowd> churn(quint16 port, int group, int hosts)
{
    return std::make_unique<StrangerCrowd>(
        group, hosts, 1, [port](const std::string& source, StrangerCrowd::Shared& shared) {
            while (!shared.stopping) {
                const int fd = connectLoopback(port, source.c_str(), waitLimit);
                if (fd < 0)
                    continue;
                ++shared.connections;
                ::close(fd);
            }
        });
}

QByteArray headerLinesRequest(int lines, qsizetype bytes)
{
    const QByteArray requestLine = "GET /stranger HTTP/1.1\r\n";
    // "X00001: v\r\n": 10 bytes around a value of at least one; the rest of `bytes` lengthens the values.
    const qsizetype spare = bytes - requestLine.size() - 2 - qsizetype(lines) * 11;
    QByteArray head = requestLine;
    head.reserve(bytes);
    for (int i = 0; i < lines; ++i) {
        const qsizetype value = 1 + spare / lines + (i < spare % lines ? 1 : 0);
        head += 'X' + QByteArray::number(i).rightJustified(5, '0') + ": " + QByteArray(value, 'v') + "\r\n";
    }
    return head + "\r\n";
}

QByteArray pairingBodyRequest(qsizetype bytes)
{
    const QByteArray start
        = R"({"pairingCode":"000000","deviceId":"stranger","deviceName":"Stranger","padding":[)";
    const QByteArray end = "0]}";
    // The head's length, with a Content-Length of as many digits as the body's will have.
    const qsizetype head = phoneRequest("POST", "/api/pair", QByteArray(bytes, ' '), {}).size() - bytes;
    const qsizetype padding = bytes - head - start.size() - end.size();
    // "0," pairs, and one digit more where the padding is odd ("10]}" ends it then).
    QByteArray body = start + QByteArray("0,").repeated(padding / 2);
    if (padding % 2)
        body += '1';
    return phoneRequest("POST", "/api/pair", body + end, {});
}

} // namespace rurire
