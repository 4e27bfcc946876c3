#pragma once

// What the remote-control server asks of a request once its head is whole, before its body is read and before
// any route runs. The owner of the routes builds it on the main thread; the server thread alone asks it.

#include "Networking/HTTPRequest.h"
#include "Networking/HTTPRequestParser.h"

#include <functional>

// What a whole head earns its request.
struct RurireHeadStanding
{
    // It carries a paired device's token: its address is known from now on, so that none of its connections
    // gives way to a stranger's.
    bool pairedDevice = false;
    // It is a paired device's library or set-list sync, which may be large and slow: read on past the request
    // limit while it keeps arriving, and reported when it is refused as too large or cut by a time limit.
    bool pairedSync = false;
    // The most the request may hold, head and body, while incomplete; beyond it the request is refused with
    // 400 "HTTP request is too large.".
    qsizetype bufferLimit = HTTPRequestParser::bufferLimit;
};

// Asked once per request, as soon as its head is whole, with its method, path and headers (its body has not
// come yet, or came with the head), on the server thread, which serves every other connection meanwhile: it
// never blocks. Without one, every head earns the standing above.
using RurireHeadPolicy = std::function<RurireHeadStanding(const HTTPRequest& head)>;
