#pragma once

// A load run with faults mixed in, against one bridge: valid requests (triggers, syncs, health), malformed
// ones (broken heads, bad Content-Length, bad JSON, wrong types, bad tokens) and slow connections that
// trickle bytes or stall. Run from the main thread, which keeps serving while the clients work.

#include "support/CoordinatorFixture.h"

#include <QByteArray>
#include <QStringList>

namespace rurire {

struct LoadFaultPlan
{
    int valid = 10000;
    int malformed = 1000;
    int slow = 64;
    int slowAtOnce = 16; // slow connections open together, each from a peer of its own
    int clientThreads = 8;
    RurireServerLimits limits; // the bridge's, to know when a slow connection must have been closed
};

struct LoadFaultCounts
{
    int validSent = 0;
    int validRight = 0; // answered with their expected status and body
    int malformedSent = 0;
    int malformedRefused = 0; // answered with their expected refusal
    int slowSent = 0;
    int slowClosed = 0; // closed by the server within their limit, without a reply
    int triggersAccepted = 0; // trigger requests answered 200
    int noteOns = 0; // note-ons that reached the MIDI backend during the run
    int requestLogLines = 0; // "API ..." lines of the run: one per request that reached the routes
    int routedRequests = 0; // requests that should have reached the routes
    double slowestReplyMs = 0;
    QStringList mismatches; // the first few requests that got something else, for the report

    bool allRight() const
    {
        return validRight == validSent && malformedRefused == malformedSent && slowClosed == slowSent
            && noteOns == triggersAccepted && requestLogLines == routedRequests;
    }
};

// The address slow connection `index` of a run comes from: each from a peer of its own, 127.0.2.1 and up.
QByteArray slowPeerAddress(int index);

// `harness` serves on `port` (startBridge) with the MIDI output on and Pro Tools off; `token` is a paired
// phone's.
LoadFaultCounts runLoadFault(
    CoordinatorHarness& harness, quint16 port, const QByteArray& token, const LoadFaultPlan& plan);

// A stranger trying to fill the log: unauthenticated GETs of an unknown route, each head as long as the
// server reads, so each asks the log to hold a path of a quarter of a megabyte.
struct HostileLogPlan
{
    int requests = 50000;
    int connectionsAtOnce = 4; // from 127.0.0.1, well within one host's share of the server
};

struct HostileLogCounts
{
    int sent = 0;
    int answered = 0; // answered 404, as an unknown route is
    double seconds = 0;
};

// The server reads a head of at most 16,384 bytes before the CR LF CR LF that ends it; one byte more is
// refused as too large. The longest request of a head alone, its end included:
constexpr qsizetype longestAcceptedHead = 16384 + 4;

// Sends the plan's requests to `port` while the calling thread keeps its event loop turning, so the bridge
// may run in this process or in another.
HostileLogCounts runHostileLog(quint16 port, const HostileLogPlan& plan);

} // namespace rurire
