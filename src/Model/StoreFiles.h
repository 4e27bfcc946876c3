#pragma once

// The file operations that the bridge's stores share, and the error they raise. A store's file is loaded on
// the main thread and may be saved from a writer's thread as well (see StoreFile).

#include "Model/Json.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// A store could not read, save or remove one of its files; what() names the file and the reason.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString& description);
    QString description() const { return QString::fromUtf8(what()); }
};

// What a load gives: the content, and, when a file was there that could not be used, why.
template <typename T> struct StoreLoad
{
    T value;
    std::optional<StoreError> problem;
    // The file is there but could not be read this time: it stays where it is, `value` holds nothing of it,
    // and a later load may read it.
    bool unread = false;
};

// Failures a test puts into a store's use of its file; both empty in the program. Each is asked, with the
// file's path, before the step it names and gives the error number that step then fails with, or 0.
struct StoreFileFaults
{
    std::function<int(const QString& path)> read; // opening the file to read it
    std::function<int(const QString& path)> keepAside; // moving it to a backup
};

namespace rurire {

// What a save puts in the place of a file that the bridge could not read: something made from what the
// bridge holds, which lacks what that file holds, or something that replaces the file's content whole.
enum class StoreSave { update, replace };

// One store's file, and what the bridge has learnt of it in this run. A file that cannot be used (it does
// not decode, is not a regular file, or is a symbolic link, which is never followed) is moved to a backup
// beside it that no other takes: "<name>.bak", else "<name>.bak.1", "<name>.bak.2" and so on. Nothing is
// saved over a file that the bridge has not taken in: while a file that could not be used stays because no
// backup could be made, every save tries the backup again and fails until it is made or the file has gone;
// while a file that could not be read stays, saves that update fail until a load has read it or it has
// gone. Copies share what they have learnt, and may load and save on different threads.
class StoreFile
{
public:
    // An empty path means that the user has no data folder: nothing loads and every save raises.
    explicit StoreFile(QString path, StoreFileFaults faults = {});

    const QString& path() const { return m_path; }

    // The decoded file, or no value when nothing is there or it could not be used or read.
    template <typename T> StoreLoad<std::optional<T>> loadJson() const
    {
        std::optional<T> decoded;
        Taken taken = take([&decoded](const QByteArray& bytes, QString* reason) {
            decoded = json::decodeBytes<T>(bytes, reason);
            return decoded.has_value();
        });
        return {std::move(decoded), std::move(taken.problem), taken.unread};
    }

    // Encodes the value pretty-printed and saves it as `save` does; a value without a JSON form raises
    // StoreError as well, before anything is written.
    template <typename T> void saveJson(const T& value, StoreSave kind = StoreSave::update) const
    {
        QByteArray bytes;
        try {
            bytes = json::pretty(json::encode(value));
        } catch (const json::EncodeError& error) {
            throw StoreError(QStringLiteral("Could not encode ") + m_path + QStringLiteral(": ")
                + QString::fromUtf8(error.what()));
        }
        save(bytes, kind);
    }

    // Replaces the file durably and atomically (see writeFileAtomically), unless it is held back (above).
    // Raises StoreError.
    void save(const QByteArray& bytes, StoreSave kind) const;

private:
    struct Taken
    {
        std::optional<StoreError> problem;
        bool unread = false;
    };
    using Decode = std::function<bool(const QByteArray& bytes, QString* reason)>;
    Taken take(const Decode& decode) const;

    struct Knowledge;
    QString m_path;
    StoreFileFaults m_faults;
    std::shared_ptr<Knowledge> m_knowledge;
};

// The whole file, or no value when nothing is there (or the path is empty). Raises StoreError when it
// cannot be read, a symbolic link (never followed) and anything else that is not a regular file included.
// For a file that no store writes.
std::optional<QByteArray> readStoreFile(const QString& path);

// Removes the file; a file that is not there is no failure.
std::optional<StoreError> removeStoreFile(const QString& path);

// Something is at `path`, a dangling symbolic link included.
bool storeFileExists(const QString& path);

} // namespace rurire
