#pragma once

// The modules of a QR code for some bytes, from whichever encoder library the build chose (qrcodegen or
// libqrencode). Any thread; no state.

#include <QByteArray>

#include <optional>
#include <vector>

namespace rurire {

struct QRCodeModules
{
    int size = 0; // modules per side, without the quiet zone
    std::vector<bool> dark; // row by row, size × size
};

// The bytes in byte mode at level M (never boosted), the smallest version that holds them; nothing
// when they are empty or too long for any version.
std::optional<QRCodeModules> encodeQRCodeModules(const QByteArray& bytes);

} // namespace rurire
