#include "Model/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rurire {

namespace {

constexpr QFileDevice::Permissions ownerOnlyFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr mode_t ownerOnlyFile = S_IRUSR | S_IWUSR;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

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
        fail(QStringLiteral("Could not open the folder"), folder, systemError());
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
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    ensureFolder(folder);
    // The rename below would replace a file that the user made read-only; it keeps its content instead.
    const QByteArray name = QFile::encodeName(path);
    struct stat existing
    {
    };
    if (::lstat(name.constData(), &existing) == 0 && S_ISREG(existing.st_mode)
        && ((existing.st_mode & S_IWUSR) == 0
            || ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0))
        fail(QStringLiteral("Could not save"), path, QStringLiteral("it is read-only"));

    // The temporary file is made in the folder itself (so the rename stays on one file system) under a new
    // name, created exclusively: nothing planted at that name is followed.
    QByteArray temporary
        = QFile::encodeName(folder + QStringLiteral("/.") + target.fileName()) + QByteArrayLiteral(".XXXXXX");
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("Could not create a temporary file for"), path, systemError());
    const auto abandon = [&](const QString& what, const QString& reason) {
        ::close(fd);
        ::unlink(temporary.constData());
        fail(what, path, reason);
    };
    if (::fchmod(fd, ownerOnlyFile) != 0)
        abandon(QStringLiteral("Could not restrict the permissions of"), systemError());
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            abandon(QStringLiteral("Could not write"), systemError());
        written += count;
    }
    if (::fsync(fd) != 0)
        abandon(QStringLiteral("Could not sync"), systemError());
    if (::close(fd) != 0) {
        const QString reason = systemError();
        ::unlink(temporary.constData());
        fail(QStringLiteral("Could not write"), path, reason);
    }
    // rename() replaces the name itself: a symbolic link there is replaced, never the file it points to.
    if (::rename(temporary.constData(), name.constData()) != 0) {
        const QString reason = systemError();
        ::unlink(temporary.constData());
        fail(QStringLiteral("Could not save"), path, reason);
    }
    syncFolder(folder);
}

} // namespace rurire
