#pragma once

#include "Model/Json.h"

#include <QByteArray>

#include <exception>

// The complete bytes of one reply, head and body.
struct HTTPResponse
{
    QByteArray data;
    int statusCode = 0;

    // A reply with `body` as compact JSON. When the body cannot be encoded (its writer raises), the reply
    // carries the fixed "ENCODING_FAILED" body instead, with the status asked for.
    template <typename T> static HTTPResponse json(int statusCode, const T& body)
    {
        QByteArray encoded;
        try {
            encoded = rurire::json::compact(rurire::json::encode(body));
        } catch (const std::exception&) {
            encoded = encodingFailedBody();
        }
        return withJSONBody(statusCode, encoded);
    }

    bool operator==(const HTTPResponse&) const = default;

private:
    static QByteArray encodingFailedBody();
    static HTTPResponse withJSONBody(int statusCode, const QByteArray& body);
};
