/*
 * Keeps the device list canonical on both sides of its file: load normalizes what it decoded and
 * saves it back if that changed anything, and save normalizes whatever it is given. The token
 * functions touch no file: makeToken draws a new token, hashToken turns it into the text that a
 * PairedDevice holds, and hashesMatch compares two such texts.
 */
#include "Model/PairedDeviceStore.h"

#include "Model/DataFolder.h"
#include "Model/StoreFiles.h"
#include "Model/TextRules.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// Records with equal keys count as one device, whatever their deviceId or tokenHash. Times of 1000
// ms and 1999 ms both give second 1.
QString normalizedKey(const PairedDevice& device)
{
    // Whole seconds since the epoch, truncated toward zero.
    const auto seconds
        = [](const QDateTime& date) { return QString::number(date.toMSecsSinceEpoch() / 1000); };
    return device.deviceName + QLatin1Char('|') + seconds(device.pairedAt) + QLatin1Char('|')
        + seconds(device.lastSeenAt);
}

} // namespace

PairedDeviceStore::PairedDeviceStore()
    : m_file(rurire::defaultDataFile(QLatin1String(fileName)))
{
}

PairedDeviceStore::PairedDeviceStore(const QString& folder, StoreFileFaults faults)
    : m_file(
        folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(fileName), std::move(faults))
{
}

StoreLoad<std::vector<PairedDevice>> PairedDeviceStore::load() const
{
    StoreLoad<std::optional<std::vector<PairedDevice>>> loaded = m_file.loadJson<std::vector<PairedDevice>>();
    // Returning here also keeps the empty list from being saved over a file that could not be
    // used.
    if (!loaded.value)
        return {{}, std::move(loaded.problem), loaded.unread};
    const std::vector<PairedDevice>& decoded = *loaded.value;
    std::vector<PairedDevice> devices = normalized(decoded);
    // This compares order as well as every field, so a list that was merely out of order is
    // written back too.
    if (devices != decoded) {
        try {
            save(devices);
        } catch (const StoreError&) {
            // The list still loads; the next save tries again.
        }
    }
    return {std::move(devices), std::nullopt};
}

void PairedDeviceStore::save(const std::vector<PairedDevice>& devices, rurire::StoreSave kind) const
{
    m_file.saveJson(normalized(devices), kind);
}

std::vector<PairedDevice> PairedDeviceStore::normalized(std::vector<PairedDevice> devices)
{
    // With the latest in front, the loop below keeps the newest of the records that share a key:
    // of two last seen at 1900 ms and 1200 ms, the first stays. Full ties keep their incoming
    // order.
    std::stable_sort(devices.begin(), devices.end(), [](const PairedDevice& a, const PairedDevice& b) {
        if (a.lastSeenAt != b.lastSeenAt)
            return a.lastSeenAt > b.lastSeenAt;
        return a.pairedAt > b.pairedAt;
    });

    std::vector<PairedDevice> kept;
    QSet<QString> seen;
    for (PairedDevice& device : devices) {
        const QString key = normalizedKey(device);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(std::move(device));
    }

    // Names equal but for letter case compare equal here and keep the order above.
    rurire::TitleOrder().sort(kept, [](const PairedDevice& device) { return device.deviceName; });
    return kept;
}

QString PairedDeviceStore::makeToken(RandomSource& random)
{
    std::array<unsigned char, 32> bytes{};
    if (!random.fill(bytes))
        return rurire::uuidText(QUuid::createUuid()) + rurire::uuidText(QUuid::createUuid());
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString PairedDeviceStore::hashToken(const QString& token)
{
    // The algorithm fetched once for the whole run and a context kept per thread: looking the algorithm up,
    // or making and freeing a context, costs more than hashing a token.
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> sha256(
        EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const QByteArray bytes = token.toUtf8();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // The init call starts the reused context afresh, so nothing of an earlier token, or of a call
    // that threw halfway, enters this digest. The null tests must come first.
    if (!sha256 || !context || EVP_DigestInit_ex2(context.get(), sha256.get(), nullptr) != 1
        || EVP_DigestUpdate(context.get(), bytes.constData(), std::size_t(bytes.size())) != 1
        || EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
        throw std::runtime_error("SHA-256 is unavailable");
    // Only the reported length is converted, 32 bytes for SHA-256, not the whole buffer.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), length).toHex());
}

bool PairedDeviceStore::hashesMatch(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    // The sizes must be equal before CRYPTO_memcmp runs, as it reads the same number of bytes from
    // both.
    return left.size() == right.size()
        && CRYPTO_memcmp(left.constData(), right.constData(), left.size()) == 0;
}
