/*
 * Checks how the bytes of a request become a complete, incomplete, malformed or too large result,
 * and how a request yields its bearer token and its JSON body. One table of inputs is run three
 * ways, as a whole buffer, byte by byte and cut in two at every position, which holds the parser
 * that keeps state between feeds to the result of the one that starts afresh. The bounds on the
 * head have a table of their own, because there the byte at which the refusal comes counts as
 * well. The printer and the codec serve the failure messages and the decoding test.
 */
#include "Networking/HTTPRequest.h"
#include "Networking/HTTPRequestParser.h"
#include "support/Printers.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <ostream>

// gtest finds this overload by argument-dependent lookup and uses it when a comparison of two
// results fails, so it belongs in the namespace of the result type.
void PrintTo(const HTTPRequestParseResult& result, std::ostream* out)
{
    switch (result.value()) {
    case HTTPRequestParseResult::incomplete:
        *out << "incomplete";
        return;
    case HTTPRequestParseResult::malformed:
        *out << "malformed";
        return;
    case HTTPRequestParseResult::tooLarge:
        *out << "too large";
        return;
    case HTTPRequestParseResult::complete:
        break;
    }
    // Reached for a complete result alone, the other values having returned above, which is why
    // the request is dereferenced without a check.
    const HTTPRequest& request = *result.request();
    *out << "complete " << request.method.toStdString() << ' ' << request.path.toStdString() << " {";
    for (const auto& [name, value] : request.headers)
        *out << '"' << name.toStdString() << "\": \"" << value.toStdString() << "\", ";
    *out << "} body ";
    PrintTo(request.body, out);
}

namespace {

// A small record of the kind the routes decode: every field optional, read strictly.
struct ProbeBody
{
    std::optional<QString> name;
    std::optional<qint64> count;
    std::optional<QDateTime> at;

    // EXPECT_EQ on an optional ProbeBody needs this, and comparing all three fields also shows a
    // value that was decoded into the wrong one.
    bool operator==(const ProbeBody&) const = default;
};

} // namespace

// A specialisation has to be declared in a namespace that encloses its template, so the unnamed
// namespace is closed before it and opened again after it. It must also come before the first use
// of decodeJSON<ProbeBody>().
template <> struct rurire::json::Codec<ProbeBody>
{
    static ProbeBody read(const QJsonValue& value)
    {
        const ObjectReader r(value);
        // The braces fill the members by position, so the reads must keep the order in which
        // ProbeBody declares its fields.
        return {r.optional<QString>("name"), r.optional<qint64>("count"), r.optional<QDateTime>("at")};
    }
};

namespace {

using Headers = std::map<QString, QString>;

// Builds an expected result: the HTTPRequest converts to a complete one on return. Headers must be
// given the way the parser stores them, with names in lower case and values trimmed. Method and
// path are decoded as UTF-8, so a row can spell a path in raw bytes.
HTTPRequestParseResult complete(
    const char* method, const char* path, Headers headers = {}, QByteArray body = {})
{
    return HTTPRequest{
        QString::fromUtf8(method), QString::fromUtf8(path), std::move(headers), std::move(body), {}};
}

// One input with the result that must stand once all its bytes have arrived, whether in one piece
// or in several.
struct ParseCase
{
    const char* name;
    QByteArray bytes;
    HTTPRequestParseResult expected;
};

const HTTPRequestParseResult incomplete = HTTPRequestParseResult::incomplete;
const HTTPRequestParseResult malformed = HTTPRequestParseResult::malformed;

// The request line needs three pieces divided by spaces, and the third is not examined: after "GET
// /a" one trailing space leaves two pieces and is malformed, while of two the second serves as the
// third piece. A Content-Length that is no number, such as abc or a lone sign, counts as 0, but a
// negative one or one beyond 64 bits is malformed. The largest 64-bit length must simply wait for
// more bytes, although adding the size of the head to it would overflow.
const std::vector<ParseCase>& parseCases()
{
    // In the row of header lines, X-A has no colon and X-B nothing after it, so both are dropped,
    // while X-C keeps an empty value for its spaces. Leading colons are skipped, which makes "::X:
    // v" the name x, and "a::b" keeps its second colon in the value. Spaces before a name stay
    // part of it, and when a name comes twice, as Dup and dUP do, the later value wins.
    static const std::vector<ParseCase> cases = {
        {.name = "empty", .bytes = "", .expected = incomplete},
        {.name = "no end of head yet", .bytes = "GET /a HTTP/1.1\r\nHost: h\r\n", .expected = incomplete},
        {.name = "lower-case method, query stripped",
            .bytes = "get /api/health?x=1 HTTP/1.1\r\n\r\n",
            .expected = complete("GET", "/api/health")},
        {.name = "post upper-cased",
            .bytes = "pOsT /api/arm HTTP/1.1\r\n\r\n",
            .expected = complete("POST", "/api/arm")},
        {.name = "runs of spaces between the pieces",
            .bytes = "GET   /a   HTTP/1.1\r\n\r\n",
            .expected = complete("GET", "/a")},
        {.name = "leading spaces before the method",
            .bytes = "  GET /a HTTP/1.1\r\n\r\n",
            .expected = complete("GET", "/a")},
        {.name = "version is not checked",
            .bytes = "GET /a nonsense\r\n\r\n",
            .expected = complete("GET", "/a")},
        {.name = "two trailing spaces make a third piece",
            .bytes = "GET /a  \r\n\r\n",
            .expected = complete("GET", "/a")},
        {.name = "two pieces", .bytes = "GET /api/health\r\n\r\n", .expected = malformed},
        {.name = "two pieces and a trailing space", .bytes = "GET /a \r\n\r\n", .expected = malformed},
        {.name = "empty request line", .bytes = "\r\n\r\n", .expected = malformed},
        {.name = "tab is not a separator", .bytes = "GET\t/a\tHTTP/1.1\r\n\r\n", .expected = malformed},
        {.name = "head not UTF-8", .bytes = "GET /a HTTP/1.1\r\nX: \xff\r\n\r\n", .expected = malformed},
        {.name = "UTF-8 in the head",
            .bytes = "GET /caf\xc3\xa9 HTTP/1.1\r\n\r\n",
            .expected = complete("GET", "/caf\xc3\xa9")},
        {.name = "body not UTF-8",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\n\xff\xfe",
            .expected = complete("POST", "/a", {{"content-length", "2"}}, "\xff\xfe")},
        {.name = "body still short",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc",
            .expected = incomplete},
        {.name = "bytes after the body",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcdefg",
            .expected = complete("POST", "/a", {{"content-length", "5"}}, "abcde")},
        {.name = "two requests back to back, only the first framed",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiGET /b HTTP/1.1\r\n\r\n",
            .expected = complete("POST", "/a", {{"content-length", "2"}}, "hi")},
        {.name = "no Content-Length: bytes after the head ignored",
            .bytes = "GET /a HTTP/1.1\r\n\r\nxyz",
            .expected = complete("GET", "/a")},
        {.name = "Content-Length not a number counts as 0",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: abc\r\n\r\nxyz",
            .expected = complete("POST", "/a", {{"content-length", "abc"}})},
        {.name = "Content-Length of a lone sign counts as 0",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: +\r\n\r\n",
            .expected = complete("POST", "/a", {{"content-length", "+"}})},
        {.name = "Content-Length with a plus sign",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: +5\r\n\r\nabcde",
            .expected = complete("POST", "/a", {{"content-length", "+5"}}, "abcde")},
        {.name = "Content-Length trimmed",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length:  2 \t\r\n\r\nhi",
            .expected = complete("POST", "/a", {{"content-length", "2"}}, "hi")},
        {.name = "Content-Length minus zero",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: -0\r\n\r\n",
            .expected = complete("POST", "/a", {{"content-length", "-0"}})},
        {.name = "negative Content-Length",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\nabc",
            .expected = malformed},
        {.name = "20-digit Content-Length",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
            .expected = malformed},
        {.name = "Content-Length one past 64 bits",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: 9223372036854775808\r\n\r\n",
            .expected = malformed},
        {.name = "largest Content-Length waits",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\nab",
            .expected = incomplete},
        {.name = "leading zeros do not overflow",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: 000000000000000000002\r\n\r\nhi",
            .expected = complete("POST", "/a", {{"content-length", "000000000000000000002"}}, "hi")},
        {.name = "space before the colon is part of the name",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length : 5\r\n\r\nabcde",
            .expected = complete("POST", "/a", {{"content-length ", "5"}})},
        {.name = "header lines",
            .bytes
            = "GET /a HTTP/1.1\r\nX-A\r\nX-B:\r\nX-C:   \r\n::X: v\r\na::b\r\n  Host: h\r\nT:\t v \t\r\nDup: "
              "1\r\n"
              "dUP: 2\r\n\r\n",
            .expected = complete("GET", "/a",
                {{"x-c", ""}, {"x", "v"}, {"a", ":b"}, {"  host", "h"}, {"t", "v"}, {"dup", "2"}})},
        {.name = "query after several question marks",
            .bytes = "GET /a?b?c HTTP/1.1\r\n\r\n",
            .expected = complete("GET", "/a")},
        {.name = "leading question marks skipped",
            .bytes = "GET ?\?/a?b HTTP/1.1\r\n\r\n",
            .expected = complete("GET", "/a")},
        {.name = "only question marks",
            .bytes = "GET ??? HTTP/1.1\r\n\r\n",
            .expected = complete("GET", "???")},
        {.name = "empty query", .bytes = "GET /a? HTTP/1.1\r\n\r\n", .expected = complete("GET", "/a")},
        {.name = "lone CR in the head stays in the line",
            .bytes = "GET /a HTTP/1.1\r\nX: a\rb\r\n\r\n",
            .expected = complete("GET", "/a", {{"x", "a\rb"}})},
        {.name = "non-ASCII letters of a name lower-cased, of a value kept",
            .bytes = "GET /a HTTP/1.1\r\nX-\xc3\x89: \xc3\x89\r\n\r\n",
            .expected = complete("GET", "/a", {{"x-\xc3\xa9", "\xc3\x89"}})},
        {.name = "value trimmed of non-ASCII white space",
            .bytes = "GET /a HTTP/1.1\r\nX: \xc2\xa0v\xe3\x80\x80\r\n\r\n",
            .expected = complete("GET", "/a", {{"x", "v"}})},
        // The head is read as one text, which drops a byte-order mark at its very start only.
        {.name = "byte-order mark before the request line",
            .bytes = "\xef\xbb\xbf GET /a HTTP/1.1\r\n\r\n",
            .expected = complete("GET", "/a")},
        {.name = "byte-order mark starting a header name",
            .bytes = "GET /a HTTP/1.1\r\n\xef\xbb\xbfX: v\r\n\r\n",
            .expected = complete("GET", "/a", {{QChar(0xfeff) + QStringLiteral("x"), "v"}})},
    };
    return cases;
}

TEST(HTTPRequestParse, WholeBuffer)
{
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTTPRequestParser::parse(c.bytes), c.expected);
    }
}

// The server feeds bytes as they arrive; after every byte the result must be the whole-buffer one.
TEST(HTTPRequestParse, FedOneByteAtATimeMatchesTheWholeBufferAtEveryStep)
{
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.name);
        HTTPRequestParser parser;
        // Feeding nothing must already give a valid answer, the same as parsing an empty buffer.
        HTTPRequestParseResult result = parser.feed({});
        EXPECT_EQ(result, HTTPRequestParser::parse(QByteArray()));
        for (qsizetype i = 0; i < c.bytes.size(); ++i) {
            result = parser.feed(QByteArrayView(c.bytes).sliced(i, 1));
            // Each prefix is parsed afresh and compared with the parser that has kept its state,
            // so a mistake in that state, say at a line break cut between two feeds, shows at the
            // byte where it arises. The test stops there, since every later result builds on the
            // same state.
            ASSERT_EQ(result, HTTPRequestParser::parse(c.bytes.first(i + 1))) << "after byte " << i;
        }
        EXPECT_EQ(result, c.expected);
    }
}

TEST(HTTPRequestParse, SplitIntoTwoReadsAnywhere)
{
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.name);
        // Both ends are included, so one of the two feeds may be empty. Where the first part
        // already completes the request, as in rows with bytes after the body, the second feed
        // must return the result already reached.
        for (qsizetype split = 0; split <= c.bytes.size(); ++split) {
            HTTPRequestParser parser;
            parser.feed(c.bytes.first(split));
            ASSERT_EQ(parser.feed(c.bytes.sliced(split)), c.expected) << "split at " << split;
        }
    }
}

TEST(HTTPRequestParse, FinalResultIgnoresLaterBytes)
{
    HTTPRequestParser parser;
    const QByteArray request = "GET /a HTTP/1.1\r\n\r\n";
    EXPECT_EQ(parser.feed(request), complete("GET", "/a"));
    EXPECT_EQ(parser.feed("garbage \xff\r\n\r\n"), complete("GET", "/a"));
    // The size is still that of the request alone: bytes fed after the final result are not kept,
    // so a sender that goes on cannot make the buffer grow.
    EXPECT_EQ(parser.bufferedSize(), request.size());

    // A malformed result is just as final, and a well-formed request fed afterwards does not
    // revive the parser.
    HTTPRequestParser broken;
    EXPECT_EQ(broken.feed("GET /a\r\n\r\n"), malformed);
    EXPECT_EQ(broken.feed("GET /a HTTP/1.1\r\n\r\n"), malformed);
}

// The headers expected from headOfLines with the same count: x-1 up to x-n, each with the value v,
// and an empty map for 0.
Headers headerLinesOf(int headerLines)
{
    Headers headers;
    for (int n = 1; n <= headerLines; ++n)
        headers[QStringLiteral("x-%1").arg(n)] = QStringLiteral("v");
    return headers;
}

// The head is bounded apart from the body: beyond 16,384 bytes before its end, or beyond 100 header lines, it
// is too large, and that is known at the first byte that shows it, however the bytes arrive.
TEST(HTTPRequestParse, TheHeadIsBoundedAndRefusedAtTheByteThatPassesTheBound)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        HTTPRequestParseResult expected;
        qsizetype tooLargeFrom = 0; // the fewest bytes that are too large; 0: none
    };
    const QByteArray end = "\r\n\r\n";
    // The 15 bytes taken off are the rest of the line: "GET " is 4, "/a" is 2 and " HTTP/1.1" is
    // 9. With 16,369 more letters the head comes to exactly 16,384 bytes.
    const QByteArray longPath = "/a" + QByteArray(16384 - 15, 'a');
    // For 101 header lines the refusal comes 3 bytes past the head of 100 lines: two for the line
    // break and one that starts the next line. The lone CR row is refused at 16,384 + 4 = 16,388,
    // where X appears in place of the last byte of the end. Size goes before form: 3 + 16,382 =
    // 16,385 bytes without a single space are too large, not malformed.
    const Case cases[] = {
        {.name = "100 header lines",
            .bytes = headOfLines(100) + end,
            .expected = complete("GET", "/a", headerLinesOf(100))},
        {.name = "100 header lines and 16,384 bytes",
            .bytes = headOfLines(100, 16384) + end,
            .expected = complete("GET", ("/a" + QByteArray(16384 - headOfLines(100).size(), 'a')).constData(),
                headerLinesOf(100))},
        {.name = "16,384 bytes",
            .bytes = headOfLines(0, 16384) + end,
            .expected = complete("GET", longPath.constData())},
        // Known once the byte after the 101st line break shows that the head goes on.
        {.name = "101 header lines",
            .bytes = headOfLines(101) + end,
            .expected = HTTPRequestParseResult::tooLarge,
            .tooLargeFrom = headOfLines(100).size() + 3},
        {.name = "101 header lines, the end of the head not sent",
            .bytes = headOfLines(101),
            .expected = HTTPRequestParseResult::tooLarge,
            .tooLargeFrom = headOfLines(100).size() + 3},
        {.name = "16,385 bytes",
            .bytes = headOfLines(0, 16385) + end,
            .expected = HTTPRequestParseResult::tooLarge,
            .tooLargeFrom = 16385},
        {.name = "16,385 bytes, a malformed request line",
            .bytes = "GET" + QByteArray(16382, 'a') + end,
            .expected = HTTPRequestParseResult::tooLarge,
            .tooLargeFrom = 16385},
        // Up to the end's last byte a head of 16,384 bytes may still end right there.
        {.name = "16,384 bytes and the end but its last byte",
            .bytes = headOfLines(0, 16384) + end.first(3),
            .expected = HTTPRequestParseResult::incomplete},
        {.name = "a lone CR after 16,384 bytes",
            .bytes = headOfLines(0, 16384) + "\r\n\rX",
            .expected = HTTPRequestParseResult::tooLarge,
            .tooLargeFrom = 16388},
        {.name = "a body far larger than the head's bound",
            .bytes = "POST /a HTTP/1.1\r\nContent-Length: 40000\r\n\r\n" + QByteArray(40000, 'b'),
            .expected = complete("POST", "/a", {{"content-length", "40000"}}, QByteArray(40000, 'b'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTTPRequestParser::parse(c.bytes), c.expected);
        HTTPRequestParser parser;
        qsizetype tooLargeFrom = 0;
        // Stops at the first feed that says too large and notes how many bytes had been fed by
        // then. The count stays 0 when that never happens, which is what rows within the bounds
        // expect, so a refusal that comes too early fails just like one that comes late.
        for (qsizetype i = 0; i < c.bytes.size() && tooLargeFrom == 0; ++i) {
            if (parser.feed(QByteArrayView(c.bytes).sliced(i, 1)).value() == HTTPRequestParseResult::tooLarge)
                tooLargeFrom = i + 1;
        }
        EXPECT_EQ(tooLargeFrom, c.tooLargeFrom);
    }
}

TEST(HTTPRequestBearerToken, FromTheAuthorizationHeader)
{
    struct Case
    {
        std::optional<QString> authorization;
        std::optional<QString> token;
    };
    // The scheme is matched in any case but must be a whole word, so Bearerx gives no token.
    // Something must follow the first space, even if it is only more spaces: with one space there
    // is no token, with four there is one that is empty after trimming. Callers therefore have to
    // tell an empty token from none.
    const Case cases[] = {
        {"Bearer AbC-_9", "AbC-_9"},
        {"BEARER  tok ", "tok"},
        {"bearer x", "x"},
        {"Bearer    ", ""},
        {"Bearer", std::nullopt},
        {"Bearer ", std::nullopt},
        {"Basic abc", std::nullopt},
        {"Bearerx abc", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorization.value_or("(no header)").toStdString());
        HTTPRequest request{"GET", "/", {}, {}, {}};
        // A row without a value leaves the header out altogether, which differs from the row with
        // an empty value. The key is in lower case because that is how the parser stores names.
        if (c.authorization)
            request.headers["authorization"] = *c.authorization;
        EXPECT_EQ(request.bearerToken(), c.token);
    }
}

TEST(HTTPRequestBearerToken, ThroughTheParser)
{
    // The request is dereferenced unchecked, so each text passed in has to be a complete request,
    // with the empty line that ends its head.
    const auto tokenOf
        = [](const char* bytes) { return HTTPRequestParser::parse(bytes).request()->bearerToken(); };
    EXPECT_EQ(tokenOf("GET / HTTP/1.1\r\nAUTHORIZATION: Bearer  tOk \r\n\r\n"), "tOk");
    // The parser trims the value, so the scheme word with only spaces after it gives no token.
    EXPECT_EQ(tokenOf("GET / HTTP/1.1\r\nAuthorization: Bearer   \r\n\r\n"), std::nullopt);
}

TEST(HTTPRequestDecodeJSON, StrictAndAllOrNothing)
{
    struct Case
    {
        const char* body;
        std::optional<ProbeBody> decoded;
    };
    // One bad field spoils the whole body: a count given as text or as 2.5, or a time with
    // fractions of a second, gives no value at all. Null counts as absent, and unknown keys such
    // as "other" are ignored. In the last row 09:08:09 at +02:00 is 07:08:09 in UTC, and the two
    // compare equal because QDateTime compares moments.
    const Case cases[] = {
        {"", std::nullopt},
        {"[]", std::nullopt},
        {"not json", std::nullopt},
        {"{\"name\":\"x\"} trailing", std::nullopt},
        {"{\"count\":\"2\"}", std::nullopt},
        {"{\"count\":2.5}", std::nullopt},
        {"{\"at\":\"2024-05-06T07:08:09.5Z\"}", std::nullopt},
        {"{}", ProbeBody{}},
        {"{\"name\":null,\"count\":null,\"other\":[1]}", ProbeBody{}},
        {"{\"name\":\"x\",\"count\":2,\"at\":\"2024-05-06T09:08:09+02:00\"}",
            ProbeBody{"x", 2, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const HTTPRequest request{"POST", "/", {}, c.body, {}};
        EXPECT_EQ(request.decodeJSON<ProbeBody>(), c.decoded);
    }
}

} // namespace
