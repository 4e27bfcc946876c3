#pragma once

#include "Model/Json.h"
#include "Model/RurireRequestWatch.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <utility>

// One request as the phone sent it.
struct HTTPRequest
{
    // Upper-cased.
    QString method;
    // The target without its query.
    QString path;
    // Names lower-cased, values trimmed; a later line replaces an earlier one of the same name.
    std::map<QString, QString> headers;
    // Exactly Content-Length bytes.
    QByteArray body;
    // Not sent by the phone: the server sets it when the request is whole and marks the peer's close on it.
    RurireRequestWatch watch;

    // The body decoded strictly as T; no value for an empty body or any decoding error.
    template <typename T> std::optional<T> decodeJSON() const
    {
        if (body.isEmpty())
            return std::nullopt;
        return rurire::json::decodeBytes<T>(body);
    }

    // The token of an "authorization: Bearer <token>" header, trimmed, letter case kept.
    std::optional<QString> bearerToken() const;

    // The same request as sent, whenever it arrived.
    bool operator==(const HTTPRequest& other) const
    {
        return method == other.method && path == other.path && headers == other.headers && body == other.body;
    }
};

class HTTPRequestParseResult
{
public:
    // tooLarge: the head (request line and header lines) has passed its bounds, so the request is refused
    // before the rest of it arrives.
    enum Case { complete, incomplete, malformed, tooLarge };

    // Any case but complete; a complete result is made from its request.
    HTTPRequestParseResult(Case value);
    HTTPRequestParseResult(HTTPRequest request);

    Case value() const { return m_case; }
    // Present exactly when the result is complete.
    const std::optional<HTTPRequest>& request() const& { return m_request; }
    std::optional<HTTPRequest> request() && { return std::move(m_request); }

    bool operator==(const HTTPRequestParseResult&) const = default;

private:
    Case m_case;
    std::optional<HTTPRequest> m_request;
};
