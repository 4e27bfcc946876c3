/*
 * Provides the one shared random source, which fills buffers through OpenSSL's RAND_bytes.
 */
#include "Model/RandomSource.h"

#include <openssl/rand.h>

#include <limits>

namespace {

class SystemRandomSource : public RandomSource
{
public:
    bool fill(std::span<unsigned char> bytes) override
    {
        // RAND_bytes takes an int length, so a longer span is refused before the cast could change
        // its size.
        if (bytes.size() > std::size_t(std::numeric_limits<int>::max()))
            return false;
        return RAND_bytes(bytes.data(), int(bytes.size())) == 1;
    }
};

} // namespace

RandomSource& RandomSource::system()
{
    static SystemRandomSource source;
    return source;
}
