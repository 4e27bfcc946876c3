#include "Model/JsonExactNumbers.h"

#include <optional>
#include <string>
#include <string_view>

namespace rurire::json {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool inNumber(char c)
{
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether the digits (no sign, no leading zeros) name a magnitude beyond the 64-bit range of that sign.
bool beyondRange(std::string_view digits, bool negative)
{
    static constexpr std::string_view largest = "9223372036854775807";
    static constexpr std::string_view smallestMagnitude = "9223372036854775808";
    const std::string_view limit = negative ? smallestMagnitude : largest;
    return digits.size() != limit.size() ? digits.size() > limit.size() : digits > limit;
}

// What stands in for a number that is refused where Qt could round it to a whole number in range: one Qt
// holds as a double out of range, which the reader refuses as it refuses a plain literal out of range.
QByteArray refused(bool negative)
{
    return negative ? QByteArrayLiteral("-1e19") : QByteArrayLiteral("1e19");
}

// A JSON number's text, exactly. Qt reads every number written with a fraction or an exponent through a
// double, which rounds 9007199254740993.0 to ...992 and -9223372036854775809.0 into range, and rounds a
// plain literal just below the range (-9223372036854775809) to the smallest 64-bit integer. So a number
// whose whole value lies within the signed 64-bit range is given to Qt as a plain literal, one with a
// fraction or out of range as a value Qt cannot take for a whole number; any other text is left as it is.
// No value, when the text stays.
std::optional<QByteArray> exactForm(std::string_view token)
{
    const bool negative = token.front() == '-';
    std::size_t at = negative ? 1 : 0;
    const auto digitsFrom = [&token](std::size_t from) {
        std::size_t to = from;
        while (to < token.size() && isDigit(token[to]))
            ++to;
        return token.substr(from, to - from);
    };
    const std::string_view whole = digitsFrom(at);
    if (whole.empty() || (whole.size() > 1 && whole.front() == '0'))
        return std::nullopt;
    at += whole.size();
    std::string_view fraction;
    if (at < token.size() && token[at] == '.') {
        fraction = digitsFrom(at + 1);
        if (fraction.empty())
            return std::nullopt;
        at += 1 + fraction.size();
    }
    bool hasExponent = false;
    qint64 exponent = 0;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        hasExponent = true;
        ++at;
        const bool negativeExponent = at < token.size() && token[at] == '-';
        if (at < token.size() && (token[at] == '-' || token[at] == '+'))
            ++at;
        const std::string_view digits = digitsFrom(at);
        if (digits.empty())
            return std::nullopt;
        at += digits.size();
        // Past a million the value is out of range or zero whatever the digits; the sum cannot overflow.
        for (const char digit : digits)
            exponent = std::min<qint64>(exponent * 10 + (digit - '0'), 1'000'000);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (at != token.size())
        return std::nullopt;
    if (fraction.empty() && !hasExponent) {
        if (negative && beyondRange(whole, true))
            return refused(true);
        return std::nullopt;
    }

    std::string significand = std::string(whole) + std::string(fraction);
    exponent -= qint64(fraction.size());
    const std::size_t first = significand.find_first_not_of('0');
    if (first == std::string::npos)
        return QByteArrayLiteral("0");
    significand.erase(0, first);
    while (significand.back() == '0') {
        significand.pop_back();
        ++exponent;
    }
    // With at most 15 significant digits, and far from a double's smallest and largest, the double Qt
    // makes of a value that is not whole is not whole either, and one of a value out of range is out of
    // range; so the text stays, and the reader's reason names it.
    const auto refuse = [&]() -> std::optional<QByteArray> {
        const qint64 order = qint64(significand.size()) + exponent;
        if (significand.size() <= 15 && order > -300 && order < 300)
            return std::nullopt;
        return refused(negative);
    };
    if (exponent < 0 || qint64(significand.size()) + exponent > 19)
        return refuse();
    const std::size_t digits = significand.size();
    significand.append(std::size_t(exponent), '0');
    if (beyondRange(significand, negative)) {
        significand.resize(digits);
        return refuse();
    }
    return QByteArray(negative ? "-" : "") + QByteArray::fromStdString(significand);
}

} // namespace

QByteArray withExactNumbers(const QByteArray& bytes)
{
    QByteArray result;
    qsizetype copied = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && !isDigit(c))
            continue;
        qsizetype end = i + 1;
        while (end < bytes.size() && inNumber(bytes.at(end)))
            ++end;
        const std::optional<QByteArray> exact
            = exactForm(std::string_view(bytes.constData() + i, std::size_t(end - i)));
        if (exact) {
            result.append(bytes.constData() + copied, i - copied);
            result.append(*exact);
            copied = end;
        }
        i = end - 1;
    }
    if (copied == 0)
        return bytes;
    result.append(bytes.constData() + copied, bytes.size() - copied);
    return result;
}

} // namespace rurire::json
