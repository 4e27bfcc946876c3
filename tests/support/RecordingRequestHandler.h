#pragma once

// The server's main-thread side as a recorder: every request with its reply callback and every listener
// report, in arrival order. It answers each request at once with `answer`, unless told to hold the replies.

#include "Networking/RurireServer.h"

#include <QObject>
#include <QStringList>

#include <vector>

class RecordingRequestHandler : public QObject
{
public:
    struct Received
    {
        HTTPRequest request;
        QString remoteEndpoint;
        RurireServerHandlers::Reply reply;
        RurireServerHandlers::MarkHostKnown markHostKnown;
    };

    // Handlers owned by this object.
    RurireServerHandlers handlers();
    // A 200 reply with {"ok":true,"message":"Handled."}.
    static HTTPResponse handled();

    std::vector<Received> requests;
    // "ready <port>", "failed <message>", "cancelled", "fault <message>", "refused <count>",
    // "sync too large <bytes>", "sync cut <received> of <bytes>"
    QStringList reports;
    bool holdReplies = false;
    HTTPResponse answer = handled();
};
