#pragma once

#include "Networking/HTTPRequest.h"

#include <QByteArray>
#include <QByteArrayView>

// Frames one request out of a connection's bytes as they arrive. After every feed the result is the one
// parse gives for all the bytes fed so far, but the work stays linear in the bytes: the search
// for the end of the head resumes where it stopped, and once the head is parsed only body bytes are counted.
// A complete or malformed result is final: later bytes are neither kept nor looked at.
class HTTPRequestParser
{
public:
    // Frames a request out of the bytes received so far, in one go.
    static HTTPRequestParseResult parse(QByteArrayView bytes) { return HTTPRequestParser().feed(bytes); }

    HTTPRequestParseResult feed(QByteArrayView bytes);

    // The bytes held so far, for the server's size limit.
    qsizetype bufferedSize() const { return m_buffer.size(); }

private:
    // Reads the head that ends at `headEnd`; false when it is malformed.
    bool parseHead(qsizetype headEnd);

    QByteArray m_buffer;
    qsizetype m_searchFrom = 0; // where the search for CR LF CR LF resumes
    qsizetype m_bodyStart = -1; // set once the head is parsed
    qint64 m_contentLength = 0;
    HTTPRequest m_request; // method, path and headers once the head is parsed
    HTTPRequestParseResult m_result = HTTPRequestParseResult::incomplete;
};
