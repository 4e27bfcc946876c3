#pragma once

// Strangers on the venue's network attacking the bridge's server with nothing but plain sockets, each
// connection from an address of its own group on 127.0.<group>.<host>. A crowd's threads run from its
// construction until it is destroyed; the main thread makes and destroys it.

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rurire {

class StrangerCrowd
{
public:
    // What one connection's thread does until `stopping`, from `source`; it counts each connection it opens.
    struct Shared
    {
        std::atomic_bool stopping{false};
        std::atomic<long long> connections{0};
    };
    using Work = std::function<void(const std::string& source, Shared& shared)>;

    // `perHost` threads for each of `hosts` hosts, 127.0.`group`.1 and up.
    StrangerCrowd(int group, int hosts, int perHost, Work work);
    ~StrangerCrowd();
    StrangerCrowd(const StrangerCrowd&) = delete;
    StrangerCrowd& operator=(const StrangerCrowd&) = delete;

    // Stops every thread and waits for them; what the crowd did stays readable.
    void stop();
    long long connections() const { return m_shared.connections; }
    double seconds() const { return std::chrono::duration<double>(m_stopped - m_started).count(); }

private:
    Shared m_shared;
    std::vector<std::thread> m_threads;
    std::chrono::steady_clock::time_point m_started, m_stopped;
};

// Each connection sends the start of a head and then one more byte of a header line every 2 s, never the
// end, and connects again as soon as the server closes it.
std::unique_ptr<StrangerCrowd> holdSlots(quint16 port, int group, int hosts, int perHost);

// Each connection sends a head that announces a 200 KB body, then one byte of the body every `pace`, and
// connects again as soon as the server closes it.
std::unique_ptr<StrangerCrowd> trickleBodies(
    quint16 port, int group, int hosts, int perHost, std::chrono::milliseconds pace);

// Every connection opens, then all send `request` at the same moment and read the reply to the server's
// close; and again, until stopped.
std::unique_ptr<StrangerCrowd> burst(
    quint16 port, int group, int hosts, int perHost, const QByteArray& request);

// One connection per host that connects and closes again as fast as it can.
std::unique_ptr<StrangerCrowd> churn(quint16 port, int group, int hosts);

// A GET of an unknown route whose head holds `lines` header lines, `bytes` in all.
QByteArray headerLinesRequest(int lines, qsizetype bytes);

// A pairing request, `bytes` in all, whose valid JSON body is padded out with a long array of numbers.
QByteArray pairingBodyRequest(qsizetype bytes);

} // namespace rurire
