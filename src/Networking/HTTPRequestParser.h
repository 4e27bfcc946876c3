#pragma once

#include "Networking/HTTPRequest.h"

#include <QByteArray>
#include <QByteArrayView>

// Frames one request out of a connection's bytes as they arrive. After every feed the result is the one
// parse gives for all the bytes fed so far, but the work stays linear in the bytes: the search for the end
// of the head resumes where it stopped, and once the head is parsed only body bytes are counted. The head is
// bounded apart from the body (16,384 bytes before CR LF CR LF, 100 header lines); the result is tooLarge as
// soon as the bytes show that it passes either bound, and nothing beyond the bound is looked at.
// A result other than incomplete is final: later bytes are neither kept nor looked at.
class HTTPRequestParser
{
public:
    // Frames a request out of the bytes received so far, in one go.
    static HTTPRequestParseResult parse(QByteArrayView bytes);

    // The result for every byte fed so far; the reference holds until the next call.
    const HTTPRequestParseResult& feed(QByteArrayView bytes);
    // Once the result is complete: its request, moved out; the parser has nothing more to give after it.
    HTTPRequest takeRequest() { return *std::move(m_result).request(); }

    // The most bytes an incomplete request may hold and still wait for more; the server refuses one that
    // holds more.
    static constexpr qsizetype bufferLimit = 262144;
    // The bytes held so far, for the server's size limit.
    qsizetype bufferedSize() const { return m_buffered; }
    // Whether the head has been read whole, so that only body bytes are still to come.
    bool hasHead() const { return m_bodyStart >= 0; }
    // Once the head is whole: its method, path and headers (no body yet), and the length it gives the body.
    const HTTPRequest& head() const { return m_request; }
    qint64 contentLength() const { return m_contentLength; }
    // Once the head is whole and while the request is incomplete: the bytes of its body held so far.
    qsizetype bodyBytesHeld() const { return hasHead() ? m_buffered - m_bodyStart : 0; }
    // Once the head is whole: makes room at once for a body of up to `limit` bytes, when the server lets this
    // request hold more than bufferLimit.
    void reserveBody(qsizetype limit);

private:
    // Looks through the bytes not yet looked at for the end of the head, counting the line breaks before
    // it; its position, or -1 while it has not come.
    qsizetype findEndOfHead();
    // Whether the head can no longer fit its bounds, given the end of the head found or -1.
    bool headTooLarge(qsizetype headEnd) const;
    // Reads the head that ends at `headEnd`; false when it is malformed.
    bool parseHead(qsizetype headEnd);

    QByteArray m_buffer; // until the request is complete: then its body holds the bytes
    qsizetype m_buffered = 0; // every byte kept, whether still in the buffer or in the body
    qsizetype m_scanFrom = 0; // where the search for the end of the head resumes
    qsizetype m_lineBreaks = 0; // CR LF pairs found so far, the first of an end of head included
    // Where the last of them starts; while there is none, far enough before the buffer that no line break
    // two bytes after it can be taken for the second half of an end of head.
    qsizetype m_lastLineBreak = -3;
    qsizetype m_bodyStart = -1; // set once the head is parsed
    qint64 m_contentLength = 0;
    HTTPRequest m_request; // method, path and headers once the head is parsed
    HTTPRequestParseResult m_result = HTTPRequestParseResult::incomplete;
};
