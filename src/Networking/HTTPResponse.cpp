/*
 * Puts the status line and headers in front of a JSON body to make the full bytes of a reply. The
 * json template encodes the value, or takes the fixed failure body when encoding raises, and both
 * ways end in withJSONBody.
 */
#include "Networking/HTTPResponse.h"

namespace {

const char* reasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    // Any status without a case above goes out as "OK", so a new error status needs its own case.
    default:
        return "OK";
    }
}

} // namespace

QByteArray HTTPResponse::encodingFailedBody()
{
    // Written out as bytes, so the fallback needs no encoder that could fail in turn.
    return QByteArrayLiteral(
        R"({"ok":false,"error":"ENCODING_FAILED","message":"Failed to encode JSON response."})");
}

HTTPResponse HTTPResponse::withJSONBody(int statusCode, const QByteArray& body)
{
    const char* reason = reasonPhrase(statusCode);
    const QByteArray length = QByteArray::number(body.size());
    // One buffer of the whole reply's size: every reply is built on the main thread while the phone waits.
    QByteArray data;
    // The fixed text and a three-digit status take 86 bytes, so 96 covers them without a second
    // allocation.
    data.reserve(96 + qsizetype(qstrlen(reason)) + length.size() + body.size());
    data.append("HTTP/1.1 ").append(QByteArray::number(statusCode)).append(' ').append(reason);
    data.append("\r\nContent-Type: application/json\r\nContent-Length: ").append(length);
    data.append("\r\nConnection: close\r\n\r\n").append(body);
    return {data, statusCode};
}
