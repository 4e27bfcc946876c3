#pragma once

// The remote-control server's time limits and connection caps, given when it is built on the main thread and
// read on the server thread.

#include <chrono>

// Limits that keep slow or greedy peers from holding the server; tests pass short ones.
struct RurireServerLimits
{
    std::chrono::milliseconds idle{10000}; // between two reads of an incomplete request
    std::chrono::milliseconds request{30000}; // from accepting a connection to its complete request
    std::chrono::milliseconds write{10000}; // to write the reply
    std::chrono::milliseconds drain{1000}; // reading what the peer still sends after the reply
    // How often the limits above are checked: each may pass this much late.
    std::chrono::milliseconds sweep{250};
    int maxConnections = 64; // being served; beyond: new connections wait in the listen backlog
    // Beyond either, a new connection is closed at once, unanswered. Both count only connections still being
    // read: one whose request is whole waits for its answer and holds only one of the slots above.
    int maxConnectionsPerHost = 16;
    // Of every address that has not shown a paired device's token, together; when they are full, a stranger's
    // connection that has not yet sent a whole request gives way to a new one.
    int maxStrangerConnections = 48;
    // A paired device's sync (as the head policy says), whose library can take a slow Wi-Fi longer than the
    // request limit, is read on past that limit while it keeps arriving: as long as its last byte came within
    // this long.
    std::chrono::milliseconds pairedSyncArriving{5000};
    // A stranger's body silent for this long gives way before one still arriving.
    std::chrono::milliseconds bodyArriving{500};
};
