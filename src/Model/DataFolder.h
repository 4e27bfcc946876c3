#pragma once

// The bridge's data folder, and the durable, atomic write that every save of a store goes through. Any
// thread.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace rurire {

// The folder that holds the bridge's files: "TaviRurire" under the user's data location. There is no
// fallback: without a data location the stores cannot save.
QString defaultDataFolder();
// A file of that folder; empty when there is no data folder.
QString defaultDataFile(const QString& fileName);

class FileWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file at `path` with `bytes` durably and atomically: the folder is created (mode 0700) when
// missing, the bytes go to a new temporary file (mode 0600) in that folder that is synced and renamed over
// `path`, and then the folder is synced so that the rename itself is on disk. A symbolic link at `path` is
// replaced by the file; what it pointed to is left alone. A file at `path` that is read-only (its owner may
// not write it, or this process may not) is not replaced.
// Raises FileWriteError, with a text that names the failed step, when any step fails.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace rurire
