#pragma once

// The file operations that the bridge's stores share, and the error they raise.

#include "Model/Json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

// A store could not save or remove one of its files; what() names the file and the reason.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString& description);
    QString description() const { return QString::fromUtf8(what()); }
};

namespace rurire {

// The whole file, or no value when it is missing or cannot be read. An empty path reads nothing.
std::optional<QByteArray> readStoreFile(const QString& path);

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
