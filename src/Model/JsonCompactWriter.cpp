/*
 * Builds the object's text in one buffer and keeps its members sorted as they arrive. For each
 * one, member opens it, the caller appends the value, and place moves it if its key is out of
 * order. Converting to CompactJson moves the buffer out, so it comes last.
 */
#include "Model/Json.h"
#include "Model/JsonQuoted.h"

#include <algorithm>
#include <cstring>

namespace rurire::json {

CompactObjectWriter::CompactObjectWriter()
{
    m_out.reserve(512);
    m_out.append('{');
}

CompactObjectWriter::operator CompactJson()
{
    m_out.append('}');
    return {std::move(m_out)};
}

qsizetype CompactObjectWriter::member(const char* key)
{
    const qsizetype start = m_out.size();
    if (!m_members.empty())
        m_out.append(',');
    m_out.append('"').append(key).append("\":");
    return start;
}

void CompactObjectWriter::place(const char* key, qsizetype start)
{
    auto byKey = [](const Member& member, const char* key) { return std::strcmp(member.key, key) < 0; };
    if (m_members.empty() || byKey(m_members.back(), key)) {
        m_members.push_back({key, m_members.empty() ? start : start + 1});
        return;
    }
    // Set after a greater key: the member, without its separator, moves in before the first greater one.
    const auto next = std::lower_bound(m_members.begin(), m_members.end(), key, byKey);
    // With {"b":1,"a":2 the new text "a":2 is cut off, gains a comma and goes in at 1, giving
    // {"a":2,"b":1; the start of b shifts from 1 to 7.
    const qsizetype at = next->start;
    QByteArray text = m_out.sliced(start + 1);
    m_out.truncate(start);
    text.append(',');
    m_out.insert(at, text);
    for (auto later = next; later != m_members.end(); ++later)
        later->start += text.size();
    m_members.insert(next, {key, at});
}

void CompactObjectWriter::appendString(QStringView text)
{
    appendQuoted(m_out, text);
}

} // namespace rurire::json
