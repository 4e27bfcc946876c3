/*
 * Reads the bearer token from a request's headers and builds parse results, keeping a result's
 * case and its request in step.
 */
#include "Networking/HTTPRequest.h"

#include "Model/TextRules.h"

std::optional<QString> HTTPRequest::bearerToken() const
{
    static const QString scheme = QStringLiteral("bearer ");
    const auto header = headers.find(QStringLiteral("authorization"));
    if (header == headers.end())
        return std::nullopt;
    const QString& value = header->second;
    // Only the comparison is lower-cased; the token is cut from the value itself, "Bearer aB1"
    // giving "aB1".
    if (value.size() <= scheme.size() || !value.toLower().startsWith(scheme))
        return std::nullopt;
    return rurire::trimmed(value.mid(scheme.size()));
}

HTTPRequestParseResult::HTTPRequestParseResult(Case value)
    : m_case(value)
{
    // A complete result without a request would leave takeRequest an empty optional to
    // dereference.
    Q_ASSERT(value != complete);
}

HTTPRequestParseResult::HTTPRequestParseResult(HTTPRequest request)
    : m_case(complete)
    , m_request(std::move(request))
{
}
