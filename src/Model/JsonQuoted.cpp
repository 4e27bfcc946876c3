/*
 * Encodes UTF-16 text as a quoted JSON string in one pass, straight into the caller's byte array.
 * The array grows once to the worst case, a raw cursor writes the escape or UTF-8 form of each
 * character, and the array is then cut to what was written. Bytes already in it stay in front.
 */
#include "Model/JsonQuoted.h"

namespace rurire::json {

void appendQuoted(QByteArray& out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const qsizetype start = out.size();
    out.resize(start + 6 * text.size() + 2); // the longest form of each UTF-16 unit, and the quotes
    // Taken after the resize, which may move the buffer. The writes below check no bounds, so no
    // branch may exceed six bytes per UTF-16 unit.
    char* cursor = out.data() + start;
    *cursor++ = '"';
    const char16_t* const end = text.utf16() + text.size();
    for (const char16_t* at = text.utf16(); at != end; ++at) {
        const char16_t u = *at;
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
            *cursor++ = char(u);
        } else if (u < 0x80) {
            *cursor++ = '\\';
            switch (u) {
            case '"':
                *cursor++ = '"';
                break;
            case '\\':
                *cursor++ = '\\';
                break;
            case '\b':
                *cursor++ = 'b';
                break;
            case '\f':
                *cursor++ = 'f';
                break;
            case '\n':
                *cursor++ = 'n';
                break;
            case '\r':
                *cursor++ = 'r';
                break;
            case '\t':
                *cursor++ = 't';
                break;
            default:
                // The backslash is already out, so U+001F adds u00, then 1 and f.
                cursor = std::copy_n("u00", 3, cursor);
                *cursor++ = hex[u >> 4];
                *cursor++ = hex[u & 0xf];
            }
        } else if (u < 0x800) {
            *cursor++ = char(0xc0 | (u >> 6));
            *cursor++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *cursor++ = char(0xe0 | (u >> 12));
            *cursor++ = char(0x80 | ((u >> 6) & 0x3f));
            *cursor++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && at + 1 != end && QChar::isLowSurrogate(at[1])) {
            // Stepping onto the low half here lets the loop go on after the pair: D83D DE00 gives
            // U+1F600, bytes F0 9F 98 80.
            const char32_t code = QChar::surrogateToUcs4(u, *++at);
            *cursor++ = char(0xf0 | (code >> 18));
            *cursor++ = char(0x80 | ((code >> 12) & 0x3f));
            *cursor++ = char(0x80 | ((code >> 6) & 0x3f));
            *cursor++ = char(0x80 | (code & 0x3f));
        } else {
            cursor = std::copy_n("\\u", 2, cursor);
            for (int shift = 12; shift >= 0; shift -= 4)
                *cursor++ = hex[(u >> shift) & 0xf];
        }
    }
    *cursor++ = '"';
    // One plain letter reserves 8 bytes and keeps 3.
    out.resize(cursor - out.constData());
}

} // namespace rurire::json
