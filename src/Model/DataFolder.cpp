#include "Model/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace rurire {

namespace {

constexpr QFileDevice::Permissions ownerOnlyFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason)
{
    throw FileWriteError(QStringLiteral("%1 %2: %3").arg(what, path, reason).toStdString());
}

void ensureFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    if (info.exists())
        fail(QStringLiteral("Could not create the folder"), folder, QStringLiteral("a file is in the way"));
    // The parents get the usual mode; the last folder is made owner-only from the start.
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent) || (!QDir().mkdir(folder, ownerOnlyFolder) && !QFileInfo(folder).isDir()))
        fail(QStringLiteral("Could not create the folder"), folder,
            QStringLiteral("it or one of the folders above it cannot be created"));
}

// The rename lives in the folder's own entries: until they reach the disk, a power loss can bring back the
// old file or none.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("Could not open the folder"), folder,
            QString::fromLocal8Bit(std::strerror(errno)));
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (!synced)
        fail(QStringLiteral("Could not sync the folder"), folder,
            QString::fromLocal8Bit(std::strerror(syncError)));
}

} // namespace

QString defaultDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/TaviRurire");
}

QString defaultDataFile(const QString& fileName)
{
    const QString folder = defaultDataFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + fileName;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    ensureFolder(QFileInfo(path).absolutePath());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Could not open"), path, file.errorString());
    if (!file.setPermissions(ownerOnlyFile))
        fail(QStringLiteral("Could not restrict the permissions of"), path, file.errorString());
    if (file.write(bytes) != bytes.size())
        fail(QStringLiteral("Could not write"), path, file.errorString());
    if (!file.flush())
        fail(QStringLiteral("Could not flush"), path, file.errorString());
    // commit() syncs too, but ignores the result; a failed sync must not replace the old file.
    if (::fsync(file.handle()) != 0)
        fail(QStringLiteral("Could not sync"), path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit())
        fail(QStringLiteral("Could not save"), path, file.errorString());
    syncFolder(QFileInfo(path).absolutePath());
}

} // namespace rurire
