// The incremental request parser fed arbitrary bytes in arbitrary pieces must give exactly what one parse of
// the whole buffer gives, and never crash. The input's first bytes choose the pieces, the rest is the
// request.

#include "Networking/HTTPRequestParser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const bool byteByByte = provider.ConsumeBool();
    const std::size_t maxPiece = provider.ConsumeIntegralInRange<std::size_t>(1, 70000);
    const auto seed = provider.ConsumeIntegral<uint32_t>();
    const std::vector<uint8_t> bytes = provider.ConsumeRemainingBytes<uint8_t>();
    const QByteArrayView whole(bytes.data(), qsizetype(bytes.size()));

    const HTTPRequestParseResult expected = HTTPRequestParser::parse(whole);

    HTTPRequestParser parser;
    HTTPRequestParseResult fed = parser.feed({});
    uint32_t state = seed;
    for (qsizetype at = 0; at < whole.size();) {
        state = state * 1664525u + 1013904223u;
        const qsizetype piece = byteByByte ? 1 : qsizetype(1 + (state >> 8) % maxPiece);
        const qsizetype take = std::min(piece, whole.size() - at);
        fed = parser.feed(whole.sliced(at, take));
        at += take;
    }
    if (!(fed == expected))
        std::abort();
    return 0;
}
