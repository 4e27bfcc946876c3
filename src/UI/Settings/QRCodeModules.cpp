/*
 * Puts two encoder libraries behind one function, with RURIRE_QR_QRENCODE deciding at build time
 * which one is compiled in. Either branch fills the same row-by-row square, so a caller reads
 * module (x, y) at dark[y * size + x] with both. Failures are evened out too: a null pointer from
 * one library and an exception from the other both become nullopt.
 */
#include "UI/Settings/QRCodeModules.h"

#if defined(RURIRE_QR_QRENCODE)
#include <qrencode.h>

#include <memory>
#else
#include <qrcodegen.hpp>

#include <cstdint>

#include <stdexcept>
#endif

namespace rurire {

std::optional<QRCodeModules> encodeQRCodeModules(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QRCodeModules modules;
#if defined(RURIRE_QR_QRENCODE)
    // Version 0 lets the library take the smallest version that holds the data.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    modules.size = code->width;
    modules.dark.resize(std::size_t(modules.size) * std::size_t(modules.size));
    // Only the lowest bit of a libqrencode byte is the module's colour; the higher bits describe
    // its role in the symbol and must be masked off.
    for (std::size_t i = 0; i < modules.dark.size(); ++i)
        modules.dark[i] = (code->data[i] & 1) != 0;
#else
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    try {
        // The -1 leaves the choice of mask to the library, and false keeps it from raising the
        // error correction level when there is room.
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeSegments(
            {qrcodegen::QrSegment::makeBytes(data)}, qrcodegen::QrCode::Ecc::MEDIUM,
            qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION, -1, false);
        modules.size = code.getSize();
        modules.dark.reserve(std::size_t(modules.size) * std::size_t(modules.size));
        for (int y = 0; y < modules.size; ++y)
            for (int x = 0; x < modules.size; ++x)
                modules.dark.push_back(code.getModule(x, y));
    } catch (const std::exception&) {
        return std::nullopt;
    }
#endif
    return modules;
}

} // namespace rurire
