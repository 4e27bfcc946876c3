/*
 * Builds server callbacks that append requests to one list and listener reports to another. They
 * hold a plain pointer to this recorder, so it must be alive whenever one is called.
 */
#include "support/RecordingRequestHandler.h"

#include "Model/RurireMessages.h"

RurireServerHandlers RecordingRequestHandler::handlers()
{
    RurireServerHandlers handlers;
    handlers.owner = this;
    handlers.request
        = [this](HTTPRequest request, const QString& remoteEndpoint, RurireServerHandlers::Reply reply,
              RurireServerHandlers::MarkHostKnown markHostKnown) {
              // The reply callback is copied into the record, not moved, because it is still
              // called below. With holdReplies set, a test can answer later through the stored
              // copy.
              requests.push_back({std::move(request), remoteEndpoint, reply, markHostKnown});
              if (!holdReplies)
                  reply(answer);
          };
    handlers.ready = [this](quint16 port) { reports << QStringLiteral("ready %1").arg(port); };
    handlers.failed = [this](const QString& message) { reports << QStringLiteral("failed ") + message; };
    handlers.cancelled = [this] { reports << QStringLiteral("cancelled"); };
    handlers.fault = [this](const QString& message) { reports << QStringLiteral("fault ") + message; };
    handlers.refused = [this](int count) { reports << QStringLiteral("refused %1").arg(count); };
    handlers.syncTooLarge
        = [this](qint64 bytes, qint64) { reports << QStringLiteral("sync too large %1").arg(bytes); };
    // The duration is dropped, so the text depends on the two byte counts alone.
    handlers.syncCut = [this](qint64 received, qint64 bytes, std::chrono::milliseconds) {
        reports << QStringLiteral("sync cut %1 of %2").arg(received).arg(bytes);
    };
    return handlers;
}

HTTPResponse RecordingRequestHandler::handled()
{
    RurireCommandResponse body;
    body.message = QStringLiteral("Handled.");
    return HTTPResponse::json(200, body);
}
