#pragma once

// The file operations that the bridge's stores share, and the error they raise.

#include "Model/Json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

// A store could not read, save or remove one of its files; what() names the file and the reason.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString& description);
    QString description() const { return QString::fromUtf8(what()); }
};

// What a load gives: the content, and, when a file was there that could not be used, why. Such a file has
// been moved to the ".bak" beside it, so that no later save replaces it.
template <typename T> struct StoreLoad
{
    T value;
    std::optional<StoreError> problem;
};

namespace rurire {

// The whole file, or no value when nothing is there (or the path is empty). A symbolic link is never
// followed: it raises StoreError, as does anything else that is not a readable regular file.
std::optional<QByteArray> readStoreFile(const QString& path);

// Moves the file that could not be used to the ".bak" beside it, replacing an older backup, and gives the
// problem: `reason`, then where the file went or why it had to stay.
StoreError keepAsBackup(const QString& path, const QString& reason);

// The decoded file, or no value when nothing is there. A file that cannot be read or decoded gives no value
// either, and is kept as its backup (see keepAsBackup).
template <typename T> StoreLoad<std::optional<T>> loadStoreJson(const QString& path)
{
    QString reason;
    try {
        const std::optional<QByteArray> bytes = readStoreFile(path);
        if (!bytes)
            return {};
        if (std::optional<T> decoded = json::decodeBytes<T>(*bytes, &reason))
            return {std::move(decoded), std::nullopt};
        reason = path + QStringLiteral(" does not decode: ") + reason;
    } catch (const StoreError& error) {
        reason = error.description();
    }
    return {std::nullopt, keepAsBackup(path, reason)};
}

// Replaces the file durably and atomically (see writeFileAtomically). An empty path means that the user has
// no data folder, and raises like every other failure.
void saveStoreFile(const QString& path, const QByteArray& bytes);

// Encodes the value pretty-printed and saves it as saveStoreFile does; a value without a JSON form raises
// StoreError as well, before anything is written.
template <typename T> void saveStoreJson(const QString& path, const T& value)
{
    QByteArray bytes;
    try {
        bytes = json::pretty(json::encode(value));
    } catch (const json::EncodeError& error) {
        throw StoreError(QStringLiteral("Could not encode ") + path + QStringLiteral(": ")
            + QString::fromUtf8(error.what()));
    }
    saveStoreFile(path, bytes);
}

// Removes the file; a file that is not there is no failure.
std::optional<StoreError> removeStoreFile(const QString& path);

// Something is at `path`, a dangling symbolic link included.
bool storeFileExists(const QString& path);

} // namespace rurire
