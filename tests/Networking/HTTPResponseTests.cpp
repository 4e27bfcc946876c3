/*
 * Pins the replies HTTPResponse::json builds down to the last byte: status line, headers, blank
 * line and JSON body. One body type has a codec that writes an object and the other a codec that
 * throws, so the normal path and the encoding failure are both covered.
 */
#include "Networking/HTTPResponse.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct OkBody
{
    bool ok = true;
};

// A body whose writer cannot represent it.
struct UnencodableBody
{
};

} // namespace

// The unnamed namespace is closed here because a template must be specialised in a namespace that
// encloses it. The specialisations must also precede the json() calls that instantiate them.
template <> struct rurire::json::Codec<OkBody>
{
    static QJsonValue write(const OkBody& value) { return ObjectWriter().set("ok", value.ok); }
};

template <> struct rurire::json::Codec<UnencodableBody>
{
    static QJsonValue write(const UnencodableBody&) { throw std::runtime_error("cannot encode"); }
};

namespace {

TEST(HTTPResponseJSON, ExactBytesForEveryReason)
{
    // 201 and 418 have no reason text of their own here: both are expected to fall back to OK.
    const struct
    {
        int status;
        const char* statusLine;
    } cases[] = {
        {200, "HTTP/1.1 200 OK"},
        {400, "HTTP/1.1 400 Bad Request"},
        {401, "HTTP/1.1 401 Unauthorized"},
        {404, "HTTP/1.1 404 Not Found"},
        {409, "HTTP/1.1 409 Conflict"},
        {500, "HTTP/1.1 500 Internal Server Error"},
        {201, "HTTP/1.1 201 OK"},
        {418, "HTTP/1.1 418 OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(HTTPResponse::json(c.status, OkBody{}).data,
            QByteArray(c.statusLine)
                + "\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                  "Connection: close\r\n\r\n{\"ok\":true}");
    }
}

TEST(HTTPResponseJSON, ContentLengthCountsBytesNotCharacters)
{
    // Two brackets, two quotes, three ASCII letters and two bytes for the accented one make 9;
    // counting characters would give 8.
    const QByteArray reply = HTTPResponse::json(200, std::vector<QString>{QStringLiteral("caf\u00e9")}).data;
    EXPECT_TRUE(reply.contains("Content-Length: 9\r\n")) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith("\r\n\r\n[\"caf\xc3\xa9\"]"));
}

TEST(HTTPResponseJSON, BodyThatCannotBeEncodedKeepsTheStatus)
{
    EXPECT_EQ(HTTPResponse::json(409, UnencodableBody{}).data,
        QByteArray(
            "HTTP/1.1 409 Conflict\r\nContent-Type: application/json\r\nContent-Length: 82\r\n"
            "Connection: close\r\n\r\n"
            "{\"ok\":false,\"error\":\"ENCODING_FAILED\",\"message\":\"Failed to encode JSON response.\"}"));
}

} // namespace
