// The number reader against its own rule: a whole number written with a fraction or an exponent reads as
// its plain literal does (the same value, or refused alike, and exactly the value when it fits 64 bits),
// and one with a fraction that is not zero is refused. The input's first byte picks the sign and how far
// the decimal point moves; the rest are the digits.

#include "Model/Json.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<qint64> read(const std::string& number)
{
    const auto decoded
        = rurire::json::decodeBytes<std::vector<qint64>>(QByteArray::fromStdString("[" + number + "]"));
    if (!decoded)
        return std::nullopt;
    if (decoded->size() != 1)
        std::abort();
    return decoded->front();
}

void expectRead(const std::string& number, const std::optional<qint64>& expected)
{
    if (read(number) != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool negative = data[0] & 1;
    const std::size_t shift = (data[0] >> 1) % 40;
    std::string digits;
    for (size_t i = 1; i < size && digits.size() < 60; ++i)
        digits += char('0' + data[i] % 10);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    const std::string sign = negative ? "-" : "";
    const std::string plain = sign + digits;

    qint64 exact = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), exact);
    const std::optional<qint64> expected
        = error == std::errc() && end == plain.data() + plain.size() ? std::optional(exact) : std::nullopt;
    expectRead(plain, expected);

    const std::string zeros(shift, '0');
    expectRead(plain + ".0", expected);
    expectRead(plain + "." + zeros + "0", expected);
    expectRead(plain + "e0", expected);
    expectRead(plain + "E+0", expected);
    if (digits != "0") // JSON writes no zero before another digit
        expectRead(plain + zeros + "e-" + std::to_string(shift), expected);
    if (digits.size() > shift) {
        const std::size_t point = digits.size() - shift;
        expectRead(sign + digits.substr(0, point) + (shift > 0 ? "." + digits.substr(point) : "") + "e"
                + std::to_string(shift),
            expected);
    }
    if (digits.front() != '0' && digits.size() <= shift + 1) {
        // The digits behind "0." and zeros, moved back by the exponent.
        expectRead(sign + "0." + std::string(shift + 1 - digits.size(), '0') + digits + "e"
                + std::to_string(shift + 1),
            expected);
    }
    // Not whole: refused, whatever its size.
    expectRead(plain + ".5", std::nullopt);
    expectRead(plain + "." + zeros + "1", std::nullopt);
    return 0;
}
