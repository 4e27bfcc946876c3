#pragma once

#include <span>

// A source of secure random bytes. The bridge uses the system's; tests inject fixed bytes or a failure.
class RandomSource
{
public:
    virtual ~RandomSource() = default;

    // Fills `bytes`; false when the source reports failure, and the bytes must then not be used.
    virtual bool fill(std::span<unsigned char> bytes) = 0;

    // OpenSSL's cryptographically secure generator, shared and safe to use from any thread.
    static RandomSource& system();
};
