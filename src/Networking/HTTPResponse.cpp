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
    default:
        return "OK";
    }
}

} // namespace

QByteArray HTTPResponse::encodingFailedBody()
{
    return QByteArrayLiteral(
        R"({"ok":false,"error":"ENCODING_FAILED","message":"Failed to encode JSON response."})");
}

HTTPResponse HTTPResponse::withJSONBody(int statusCode, const QByteArray& body)
{
    QByteArray data = "HTTP/1.1 " + QByteArray::number(statusCode) + ' ' + reasonPhrase(statusCode) + "\r\n";
    data += "Content-Type: application/json\r\n";
    data += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    data += "Connection: close\r\n\r\n";
    data += body;
    return {data};
}
