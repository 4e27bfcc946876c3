// Remote triggers as the phone sends them: the real server on loopback and the real coordinator with the
// recording MIDI backend, Pro Tools off. MIDI-note triggers and song triggers alternate, one at a time, each
// on its own connection. Measured: request sent to reply received, and request sent (its last byte written)
// to the note-on reaching the MIDI backend.

#include "BenchSupport.h"
#include "support/RemoteBridge.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

using namespace rurire;

// Each request is matched to its note-on by position: the count of note-ons is read before
// sending, and the entry at that index afterwards belongs to the request. That works only because
// one request is in flight at a time. The exit status is 1 when the bridge does not start or no
// trigger is answered 200. A figure over its limit still ends with 0.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    constexpr int requests = 10000;
    constexpr int warmUp = 200;

    std::printf("remote triggers: %d requests after %d warm-up ones, alternating MIDI note and song\n",
        requests, warmUp);
    CoordinatorHarness harness;
    const std::optional<PairedBridge> bridge = startPairedMidiBridge(harness);
    if (!bridge)
        return 1;
    const quint16 port = bridge->port;
    const QByteArray& token = bridge->token;

    std::mutex stampsMutex;
    std::vector<Clock::time_point> noteOns;
    // Room for one note-on per request and a few extra, so that the vector does not reallocate
    // under the lock in the middle of a measurement.
    noteOns.reserve(requests + warmUp + 16);
    harness.midiBackend->onSend = [&](const MidiMessage& message) {
        // The mask drops the channel, so 0x90 and 0x93 both pass as note-on, while a note-off such
        // as 0x80 is not stamped.
        if ((message[0] & 0xF0) != 0x90)
            return;
        // Stamped before the lock is taken, so that waiting for the request loop to release it
        // does not lengthen the figure.
        const auto now = Clock::now();
        const std::lock_guard lock(stampsMutex);
        noteOns.push_back(now);
    };
    // The backend's callback appends to the same vector, so even reading its size takes the lock.
    const auto noteOnCount = [&] {
        const std::lock_guard lock(stampsMutex);
        return noteOns.size();
    };

    // The index into this array is the kind, which also picks the entry in names, replies, refused
    // and replyStatus; keep them in the same order.
    const QByteArray kinds[] = {
        phoneRequest("POST", "/api/midi-note-trigger",
            R"({"note":60,"channel":1,"velocity":100,"durationMs":100,"label":"Bench"})", token),
        phoneRequest("POST", "/api/song-trigger",
            R"({"songId":"bench-1","songTitle":"Bench Song","midi":{"enabled":true,"note":62,"channel":1,"velocity":100,"durationMs":100}})",
            token),
    };
    const char* names[] = {"MIDI-note trigger", "song trigger"};
    std::vector<double> replies[2];
    std::vector<double> toNoteOn;
    int refused[2] = {0, 0};
    int replyStatus[2] = {0, 0};
    int missingNotes = 0;
    runWhileServing([&] {
        // Even turns send the MIDI note and odd ones the song: of 10200 turns each kind gets 5100,
        // and the first 100 of each are warm-up.
        for (int i = 0; i < requests + warmUp; ++i) {
            const int kind = i % 2;
            const std::size_t before = noteOnCount();
            const Exchange exchange = exchangeOnce(port, kinds[kind]);
            // A refused request leaves no timing in either sample, but it is counted even during
            // warm-up.
            if (exchange.status != 200) {
                ++refused[kind];
                replyStatus[kind] = exchange.status;
                continue;
            }
            Clock::time_point noteOn;
            {
                const std::lock_guard lock(stampsMutex);
                // Exactly one new note-on is accepted. With none, or with a second one from an
                // earlier request, noteOn keeps its default value, which marks it below as missing
                // instead of pairing it with the wrong request.
                if (noteOns.size() == before + 1)
                    noteOn = noteOns[before];
            }
            if (i < warmUp)
                continue;
            replies[kind].push_back(microseconds(exchange.received - exchange.sent));
            if (noteOn == Clock::time_point())
                ++missingNotes;
            else
                toNoteOn.push_back(microseconds(noteOn - exchange.sent));
        }
    });

    // The same road without the token check, whose rewrite of the paired-devices file (flushed to disk on
    // every authorised request) the triggers carry: the server's and the main thread's own share.
    std::vector<double> health;
    const QByteArray healthRequest = phoneRequest("GET", "/api/health", {}, {});
    runWhileServing([&] {
        for (int i = 0; i < 2000 + warmUp; ++i) {
            const Exchange exchange = exchangeOnce(port, healthRequest);
            // Other statuses are left out without a count of their own; they show only as a
            // printed total below 2000.
            if (exchange.status == 200 && i >= warmUp)
                health.push_back(microseconds(exchange.received - exchange.sent));
        }
    });

    for (int kind = 0; kind < 2; ++kind) {
        if (refused[kind] > 0)
            std::printf("  %s: %d requests not answered 200 (last status %d)\n", names[kind], refused[kind],
                replyStatus[kind]);
    }
    // Both kinds are pooled for the reply limits, so a slow kind can hide in the joint median; the
    // separate lines per kind show it.
    std::vector<double> all = replies[0];
    all.insert(all.end(), replies[1].begin(), replies[1].end());
    if (all.empty()) {
        std::printf("  no trigger was answered 200: nothing to measure\n");
        return 1;
    }
    const Percentiles reply = percentiles(all);
    const Percentiles note = percentiles(toNoteOn);
    std::printf("  %zu replies measured, %zu note-ons, %d replies without their note-on\n", all.size(),
        toNoteOn.size(), missingNotes);
    for (int kind = 0; kind < 2; ++kind) {
        const Percentiles one = percentiles(replies[kind]);
        std::printf(
            "  %s reply: p50 %.1f us, p99 %.1f us, max %.1f us\n", names[kind], one.p50, one.p99, one.max);
    }
    const Percentiles healthReply = percentiles(health);
    std::printf(
        "  health reply (no token, no file write), %zu requests: p50 %.1f us, p99 %.1f us, max %.1f us\n",
        health.size(), healthReply.p50, healthReply.p99, healthReply.max);
    printFigure("reply p50 (request sent to reply received)", reply.p50, "us", "<= 300 us", reply.p50 <= 300);
    printFigure("reply p99", reply.p99, "us", "<= 1000 us", reply.p99 <= 1000);
    printFigure("request complete to note-on p50", note.p50, "us", "-", true);
    // With no note-on measured there is nothing to hold against the limit, so an empty sample
    // counts as a miss.
    printFigure(
        "request complete to note-on p99", note.p99, "us", "<= 200 us", note.p99 <= 200 && !toNoteOn.empty());
    return 0;
}
