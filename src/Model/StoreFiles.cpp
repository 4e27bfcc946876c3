#include "Model/StoreFiles.h"

#include "Model/DataFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StoreError::StoreError(const QString& description)
    : std::runtime_error(description.toStdString())
{
}

namespace {

struct Descriptor
{
    explicit Descriptor(int descriptor)
        : fd(descriptor)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    const int fd;
};

} // namespace

namespace rurire {

std::optional<QByteArray> readStoreFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    const auto unreadable = [&](const QString& reason) {
        return StoreError(QStringLiteral("Could not read ") + path + QStringLiteral(": ") + reason);
    };
    // O_NONBLOCK keeps a FIFO put in the file's place from holding up the open; a regular file ignores it.
    const Descriptor file{::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    const int fd = file.fd;
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        if (errno == ELOOP)
            throw unreadable(QStringLiteral("it is a symbolic link, which the bridge does not follow"));
        throw unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        throw unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        throw unreadable(QStringLiteral("it is not a regular file"));
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw unreadable(QString::fromLocal8Bit(std::strerror(errno)));
        if (count == 0)
            return bytes;
        bytes.append(buffer, count);
    }
}

StoreError keepAsBackup(const QString& path, const QString& reason)
{
    const QString backup = path + QStringLiteral(".bak");
    // rename() moves the name itself (a link stays a link) and replaces an older backup in one step.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) != 0)
        return StoreError(reason + QStringLiteral("; it could not be kept as ") + backup
            + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))
            + QStringLiteral(", so it stays where it is"));
    return StoreError(reason + QStringLiteral("; it is kept as ") + backup);
}

void saveStoreFile(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        throw StoreError(
            QStringLiteral("There is no data folder to save in: the user's data location is unknown."));
    try {
        writeFileAtomically(path, bytes);
    } catch (const FileWriteError& error) {
        throw StoreError(QString::fromUtf8(error.what()));
    }
}

std::optional<StoreError> removeStoreFile(const QString& path)
{
    if (path.isEmpty() || !storeFileExists(path))
        return std::nullopt;
    QFile file(path);
    if (file.remove() || !storeFileExists(path))
        return std::nullopt;
    return StoreError(QStringLiteral("Could not remove %1: %2").arg(path, file.errorString()));
}

bool storeFileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace rurire
