#pragma once

#include "Model/PairedDevice.h"
#include "Model/RandomSource.h"
#include "Model/StoreFiles.h"

#include <QString>

#include <vector>

// Keeps the paired phones in "paired-devices.json" and makes and hashes their tokens. The file holds token
// hashes only. No copy of the list is kept: every load reads the file again. Main thread only.
class PairedDeviceStore
{
public:
    static constexpr const char* fileName = "paired-devices.json";

    // The file in the data folder, as for the other stores; creates nothing on disk.
    PairedDeviceStore();
    // The file lives in `folder`; creates nothing on disk. An empty folder (no data location) means nothing
    // loads and every save fails. Copies share what the store has learnt of its file (see StoreFile).
    explicit PairedDeviceStore(const QString& folder, StoreFileFaults faults = {});

    QString filePath() const { return m_file.path(); }

    // The stored devices in canonical order; a list that was not canonical is saved back, ignoring failure.
    // A missing file gives an empty list, and so does one that cannot be read or used, with the problem told
    // (see StoreFile for what becomes of the file).
    StoreLoad<std::vector<PairedDevice>> load() const;
    // Replaces the file with the canonical form of `devices`, durably and atomically, readable by the
    // owner only. Raises StoreError, also when the file is held back (see StoreFile).
    void save(
        const std::vector<PairedDevice>& devices, rurire::StoreSave kind = rurire::StoreSave::update) const;

    // Latest seen first (then latest paired); one device per name, pairing second and last-seen second;
    // then by name, case-insensitive in the current locale, equal names keeping their order. Idempotent.
    static std::vector<PairedDevice> normalized(std::vector<PairedDevice> devices);

    // 32 random bytes in base64url without padding: 43 characters. When the source fails, two upper-case
    // UUID texts joined: 72 characters.
    static QString makeToken(RandomSource& random = RandomSource::system());
    // SHA-256 of the token's UTF-8 bytes as 64 lower-case hex digits. Raises std::runtime_error only when
    // OpenSSL cannot compute SHA-256 at all: no hash is better than one that every token would match.
    static QString hashToken(const QString& token);
    // Whether two token hashes are the same text, compared in time that does not depend on where they differ.
    static bool hashesMatch(const QString& a, const QString& b);

private:
    rurire::StoreFile m_file;
};
