/*
 * Fires a shuffled mix of good and broken HTTP requests at a bridge from several client threads,
 * while slow connections hang on beside them, and tallies how each was answered. Every request
 * carries its expected reply, so one check serves them all. The client threads draw work through
 * an atomic index and are joined inside runWhileServing; what they share is atomic or behind a
 * mutex, and is copied into the returned counts afterwards. A second, simpler run repeats one
 * request with the longest accepted head and counts the 404 replies.
 */
#include "support/LoadFaultRun.h"

#include "support/BlockingClient.h"
#include "support/RemoteBridge.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

namespace rurire {

namespace {

struct LoadCase
{
    const char* name;
    QByteArray bytes;
    int status;
    const char* error; // the reply's "error", or none for a success
    bool routed; // reaches the routes, so it is logged
    bool trigger; // a success sends one note-on
};

// Two of the five cases are triggers, so 10,000 valid requests mean 2,000 of each case and 4,000
// expected note-ons.
std::vector<LoadCase> validCases(const QByteArray& token)
{
    return {
        {"MIDI-note trigger",
            phoneRequest("POST", "/api/midi-note-trigger",
                R"({"note":64,"channel":1,"velocity":100,"durationMs":50,"label":"Load"})", token),
            200, nullptr, true, true},
        {"song trigger",
            phoneRequest("POST", "/api/song-trigger",
                R"({"songId":"s1","songTitle":"Load Song","midi":{"enabled":true,"note":62,"channel":2,"velocity":90,"durationMs":50}})",
                token),
            200, nullptr, true, true},
        {"health", phoneRequest("GET", "/api/health", {}, {}), 200, nullptr, true, false},
        {"set-list sync",
            phoneRequest("POST", "/api/setlist-sync",
                R"({"setlistId":"load","setlistName":"Load","songs":[{"songId":"s1","title":"Load Song","position":1,"memoryLocation":1,"midi":{"enabled":true,"note":62,"channel":2,"velocity":90}}]})",
                token),
            200, nullptr, true, false},
        {"song-library sync",
            phoneRequest("POST", "/api/song-library-sync",
                R"({"libraryId":"load","songs":[{"songId":"s1","title":"Load Song","memoryLocation":1,"midi":{"enabled":true,"note":62,"channel":2,"velocity":90}}]})",
                token),
            200, nullptr, true, false},
    };
}

std::vector<LoadCase> malformedCases(const QByteArray& token)
{
    // Left without its closing empty line, so that each case can add its own Content-Length. The
    // real token leaves the length as the only thing wrong, so the refusal is a 400 and not a 401.
    const QByteArray noteHead
        = "POST /api/midi-note-trigger HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n";
    // The first four cases fail in the head and must leave no request line in the log. The other
    // five have a sound head, reach the routes and are logged although they are refused.
    return {
        {"two-piece request line", "GET /api/health\r\n\r\n", 400, "BAD_REQUEST", false, false},
        {"head not UTF-8", "GET /api/he\xffl HTTP/1.1\r\n\r\n", 400, "BAD_REQUEST", false, false},
        {"negative Content-Length", noteHead + "Content-Length: -3\r\n\r\n{}", 400, "BAD_REQUEST", false,
            false},
        {"overflowing Content-Length", noteHead + "Content-Length: 99999999999999999999\r\n\r\n{}", 400,
            "BAD_REQUEST", false, false},
        {"bad JSON", phoneRequest("POST", "/api/midi-note-trigger", R"({"note":)", token), 400, "BAD_REQUEST",
            true, false},
        {"wrong type", phoneRequest("POST", "/api/midi-note-trigger", R"({"note":"sixty"})", token), 400,
            "BAD_REQUEST", true, false},
        {"wrong nested type",
            phoneRequest("POST", "/api/song-trigger",
                R"({"songId":"s1","songTitle":"Load Song","midi":{"note":[1]}})", token),
            400, "BAD_REQUEST", true, false},
        {"unknown token",
            phoneRequest("POST", "/api/midi-note-trigger", R"({"note":60})", "not-a-paired-token"), 401,
            "UNAUTHORIZED", true, false},
        {"no token", phoneRequest("POST", "/api/song-trigger", R"({"songTitle":"Load Song"})", {}), 401,
            "UNAUTHORIZED", true, false},
    };
}

bool answeredAsExpected(const Exchange& exchange, const LoadCase& expected)
{
    if (exchange.status != expected.status)
        return false;
    // Without an empty line in the reply indexOf gives -1, the parse starts at byte 3 and yields
    // an empty object, which matches neither a success nor a refusal.
    const QJsonObject body
        = QJsonDocument::fromJson(exchange.reply.mid(exchange.reply.indexOf("\r\n\r\n") + 4)).object();
    if (!expected.error)
        return body.value(QLatin1String("ok")).toBool();
    // Compared with false instead of negated: a body with no "ok" at all must not pass for a
    // refusal.
    return body.value(QLatin1String("ok")) == false
        && body.value(QLatin1String("error")).toString() == QLatin1String(expected.error);
}

// Counts the whole log as it stands, so a run's own lines are the difference between two calls.
int requestLogLines(CoordinatorHarness& harness)
{
    const QStringList lines = harness.logLines();
    return int(std::count_if(lines.begin(), lines.end(),
        [](const QString& line) { return line.startsWith(QLatin1String("INFO API ")); }));
}

// Slow connections in waves of `plan.slowAtOnce`, each from a peer of its own: half trickle a request a byte
// at a time under the idle limit until the whole-request limit closes them, half stall after part of a head.
void runSlowConnections(quint16 port, const LoadFaultPlan& plan, std::atomic<int>& closed)
{
    // 255 bytes in all. At half the idle limit for each byte, sending them takes over 127 idle
    // limits, so a shorter whole-request limit strikes before the request is complete.
    const QByteArray trickled
        = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + QByteArray(200, 'x') + "\r\n\r\n";
    const QByteArray stalled = "POST /api/midi-note-trigger HTTP/1.1\r\n";
    const auto trickleLimit = plan.limits.request + std::chrono::seconds(5);
    const auto stallLimit = plan.limits.idle + std::chrono::seconds(5);
    // A wave starts only after the one before is joined, which keeps at most slowAtOnce
    // connections open. With 20 connections and 16 at once the waves are 16 and 4. slowAtOnce must
    // be above zero or the loop never advances.
    for (int first = 0; first < plan.slow; first += plan.slowAtOnce) {
        std::vector<std::thread> wave;
        for (int i = first; i < std::min(plan.slow, first + plan.slowAtOnce); ++i) {
            // The index is captured by value because the loop changes it while the threads run.
            wave.emplace_back([&, i] {
                const QByteArray source = slowPeerAddress(i);
                const bool ok = i % 2 == 0 ? closedWithoutReply(
                                    port, trickled, plan.limits.idle / 2, trickleLimit, source.constData())
                                           : closedWithoutReply(port, stalled, std::chrono::milliseconds(1),
                                               stallLimit, source.constData());
                if (ok)
                    ++closed;
            });
        }
        for (std::thread& thread : wave)
            thread.join();
    }
}

// "GET /xxx… HTTP/1.1" and the empty line, `longestAcceptedHead` bytes in all.
QByteArray longestHeadRequest()
{
    // 5 bytes before and 13 after leave 16,370 of the 16,388 for the path's filler.
    const QByteArray start = "GET /";
    const QByteArray end = " HTTP/1.1\r\n\r\n";
    return start + QByteArray(longestAcceptedHead - start.size() - end.size(), 'x') + end;
}

} // namespace

QByteArray slowPeerAddress(int index)
{
    return "127.0." + QByteArray::number(2 + index / 200) + '.' + QByteArray::number(1 + index % 200);
}

LoadFaultCounts runLoadFault(
    CoordinatorHarness& harness, quint16 port, const QByteArray& token, const LoadFaultPlan& plan)
{
    const std::vector<LoadCase> valid = validCases(token);
    const std::vector<LoadCase> malformed = malformedCases(token);
    // Points into the two tables above, which must therefore stay unchanged and alive until the
    // clients are joined.
    std::vector<const LoadCase*> run;
    for (int i = 0; i < plan.valid; ++i)
        run.push_back(&valid[std::size_t(i) % valid.size()]);
    for (int i = 0; i < plan.malformed; ++i)
        run.push_back(&malformed[std::size_t(i) % malformed.size()]);
    // The fixed seed gives the same order again for the same plan, so a failing mix can be
    // repeated.
    std::shuffle(run.begin(), run.end(), std::mt19937(20261216));

    LoadFaultCounts counts;
    counts.validSent = plan.valid;
    counts.malformedSent = plan.malformed;
    counts.slowSent = plan.slow;
    // With the default plan this comes to 10,555: all 10,000 valid requests, and five in each of
    // the 111 full rounds of the nine malformed cases. The one left over is a broken head.
    for (const LoadCase* c : run) {
        counts.routedRequests += c->routed;
    }
    int noteOns = 0;
    // The mask drops the channel, so 0x90 (channel 1) and 0x91 (channel 2) both count as note-ons.
    harness.midiBackend->onSend = [&](const MidiMessage& message) { noteOns += (message[0] & 0xF0) == 0x90; };
    const int logLinesBefore = requestLogLines(harness);

    std::atomic<std::size_t> next{0};
    std::atomic<int> validRight{0};
    std::atomic<int> malformedRefused{0};
    std::atomic<int> triggersAccepted{0};
    std::atomic<int> slowClosed{0};
    std::mutex reportMutex;
    runWhileServing([&] {
        std::thread slow([&] { runSlowConnections(port, plan, slowClosed); });
        std::vector<std::thread> clients;
        for (int t = 0; t < plan.clientThreads; ++t) {
            clients.emplace_back([&] {
                // Each index is handed out once, whichever thread asks; a thread stops at its
                // first index past the end.
                for (std::size_t i = next++; i < run.size(); i = next++) {
                    const LoadCase& c = *run[i];
                    const Exchange exchange = exchangeOnce(port, c.bytes, true);
                    const bool right = answeredAsExpected(exchange, c);
                    if (right && c.trigger)
                        ++triggersAccepted;
                    if (right)
                        ++(c.error ? malformedRefused : validRight);
                    // Taken only after the exchange, so threads never wait for one another's
                    // replies. It guards the slowest time and the mismatch list, which are not
                    // atomic.
                    const std::lock_guard lock(reportMutex);
                    counts.slowestReplyMs = std::max(counts.slowestReplyMs,
                        std::chrono::duration<double, std::milli>(exchange.received - exchange.sent).count());
                    // Five entries of at most 300 reply bytes keep the report readable when
                    // everything fails.
                    if (!right && counts.mismatches.size() < 5)
                        counts.mismatches << QStringLiteral("%1: %2").arg(
                            QLatin1String(c.name), QString::fromUtf8(exchange.reply.left(300)));
                }
            });
        }
        for (std::thread& client : clients)
            client.join();
        // The slow waves can outlast the clients, and their threads use this function's variables,
        // so the run ends only when both are done.
        slow.join();
    });
    // The hook refers to the local noteOns; left in place, a later message would write to a
    // variable that no longer exists.
    harness.midiBackend->onSend = nullptr;

    counts.validRight = validRight;
    counts.malformedRefused = malformedRefused;
    counts.triggersAccepted = triggersAccepted;
    counts.slowClosed = slowClosed;
    counts.noteOns = noteOns;
    counts.requestLogLines = requestLogLines(harness) - logLinesBefore;
    return counts;
}

HostileLogCounts runHostileLog(quint16 port, const HostileLogPlan& plan)
{
    const QByteArray request = longestHeadRequest();
    std::atomic<int> next{0};
    std::atomic<int> answered{0};
    const auto started = Clock::now();
    runWhileServing([&] {
        std::vector<std::thread> clients;
        for (int c = 0; c < plan.connectionsAtOnce; ++c) {
            clients.emplace_back([&] {
                // The shared counter makes the threads send exactly plan.requests together,
                // however unevenly they progress.
                while (next++ < plan.requests) {
                    if (exchangeOnce(port, request).status == 404)
                        ++answered;
                }
            });
        }
        for (std::thread& client : clients)
            client.join();
    });
    HostileLogCounts counts;
    counts.sent = plan.requests;
    counts.answered = answered;
    counts.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return counts;
}

} // namespace rurire
