#include "Model/StoreFiles.h"

#include "Model/DataFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StoreError::StoreError(const QString& description)
    : std::runtime_error(description.toStdString())
{
}

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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

struct FileRead
{
    enum class Outcome {
        read,
        missing,
        unusable, // a symbolic link or something else that is not a regular file
        failed, // an error that may pass: the file may read another time
    };
    Outcome outcome;
    QByteArray bytes; // when read
    QString description; // when unusable or failed: "Could not read <path>: <why>"
};

const QString linkReason = QStringLiteral("it is a symbolic link, which the bridge does not follow");
const QString notRegularReason = QStringLiteral("it is not a regular file");

FileRead readFile(const QString& path, const std::function<int(const QString&)>& fault)
{
    if (path.isEmpty())
        return {FileRead::Outcome::missing, {}, {}};
    const auto failure = [&](FileRead::Outcome outcome, const QString& why) {
        return FileRead{outcome, {}, QStringLiteral("Could not read ") + path + QStringLiteral(": ") + why};
    };
    const QByteArray name = QFile::encodeName(path);
    int openError = fault ? fault(path) : 0;
    // O_NONBLOCK keeps a FIFO put in the file's place from holding up the open; a regular file ignores it.
    const Descriptor file{
        openError != 0 ? -1 : ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        if (openError == 0)
            openError = errno;
        if (openError == ENOENT || openError == ENOTDIR)
            return {FileRead::Outcome::missing, {}, {}};
        if (openError == ELOOP)
            return failure(FileRead::Outcome::unusable, linkReason);
        // What stands there decides whether the file is of any use, whatever the open ran into (a socket,
        // for one, cannot be opened at all).
        struct stat info
        {
        };
        if (::lstat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return failure(
                FileRead::Outcome::unusable, S_ISLNK(info.st_mode) ? linkReason : notRegularReason);
        return failure(FileRead::Outcome::failed, errorText(openError));
    }
    struct stat info
    {
    };
    if (::fstat(file.fd, &info) != 0)
        return failure(FileRead::Outcome::failed, errorText(errno));
    if (!S_ISREG(info.st_mode))
        return failure(FileRead::Outcome::unusable, notRegularReason);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return failure(FileRead::Outcome::failed, errorText(errno));
        if (count == 0)
            return {FileRead::Outcome::read, std::move(bytes), {}};
        bytes.append(buffer, count);
    }
}

// Renames without replacing anything at `to`; false, with errno set, when it could not.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
#if defined(__APPLE__)
    return ::renamex_np(from.constData(), to.constData(), RENAME_EXCL) == 0;
#else
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
#endif
}

struct Aside
{
    enum class Outcome { kept, gone, failed };
    Outcome outcome;
    QString backup; // where it went, or the name it could not take
    QString why; // when it failed
};

// Moves the file to the first backup name that nothing takes. The name itself is moved: a link stays a
// link, and an older backup, or whatever else stands at a name, is never replaced.
Aside moveAside(const QString& path, const std::function<int(const QString&)>& fault)
{
    const QString first = path + QStringLiteral(".bak");
    if (!rurire::storeFileExists(path))
        return {Aside::Outcome::gone, {}, {}};
    if (const int injected = fault ? fault(path) : 0)
        return {Aside::Outcome::failed, first, errorText(injected)};
    const QByteArray from = QFile::encodeName(path);
    for (qint64 number = 0;; ++number) {
        const QString backup = number == 0 ? first : first + QLatin1Char('.') + QString::number(number);
        if (renameWithoutReplacing(from, QFile::encodeName(backup)))
            return {Aside::Outcome::kept, backup, {}};
        const int error = errno;
        if (error == EEXIST)
            continue;
        if (error == ENOENT && !rurire::storeFileExists(path))
            return {Aside::Outcome::gone, {}, {}};
        return {Aside::Outcome::failed, backup, errorText(error)};
    }
}

} // namespace

namespace rurire {

struct StoreFile::Knowledge
{
    enum class Standing {
        unknown, // not yet looked at in this run
        taken, // read or written in this run, or found missing: the bridge holds all that it held
        unread, // there, and could not be read: saves that update would lose what it holds
        damaged, // there, of no use, and not kept as a backup: no save may replace it
    };
    std::mutex mutex;
    Standing standing = Standing::unknown; // under mutex
    QString why; // why an unread or damaged file stays, for the refusals; under mutex
};

StoreFile::StoreFile(QString path, StoreFileFaults faults)
    : m_path(std::move(path))
    , m_faults(std::move(faults))
    , m_knowledge(std::make_shared<Knowledge>())
{
}

StoreFile::Taken StoreFile::take(const Decode& decode) const
{
    using Standing = Knowledge::Standing;
    const FileRead read = readFile(m_path, m_faults.read);
    QString reason = read.description;
    if (read.outcome == FileRead::Outcome::read) {
        if (decode(read.bytes, &reason)) {
            const std::lock_guard lock(m_knowledge->mutex);
            m_knowledge->standing = Standing::taken;
            return {};
        }
        reason = m_path + QStringLiteral(" does not decode: ") + reason;
    }

    const std::lock_guard lock(m_knowledge->mutex);
    Standing& standing = m_knowledge->standing;
    switch (read.outcome) {
    case FileRead::Outcome::missing:
        standing = Standing::taken;
        return {};
    case FileRead::Outcome::failed:
        // A file read or written in this run holds nothing the bridge lacks.
        if (standing == Standing::unknown || standing == Standing::unread) {
            standing = Standing::unread;
            m_knowledge->why = reason;
        }
        return {StoreError(reason + QStringLiteral("; it stays where it is, to be read again")), true};
    case FileRead::Outcome::read:
    case FileRead::Outcome::unusable:
        break;
    }
    const Aside aside = moveAside(m_path, m_faults.keepAside);
    switch (aside.outcome) {
    case Aside::Outcome::kept:
        standing = Standing::taken;
        return {StoreError(reason + QStringLiteral("; it is kept as ") + aside.backup), false};
    case Aside::Outcome::gone:
        standing = Standing::taken;
        return {StoreError(reason + QStringLiteral("; it has gone since")), false};
    case Aside::Outcome::failed:
        break;
    }
    standing = Standing::damaged;
    m_knowledge->why = reason;
    return {
        StoreError(reason + QStringLiteral("; it could not be kept as ") + aside.backup + QStringLiteral(": ")
            + aside.why + QStringLiteral(", so it stays where it is and nothing is saved over it")),
        false};
}

void StoreFile::save(const QByteArray& bytes, StoreSave kind) const
{
    using Standing = Knowledge::Standing;
    if (m_path.isEmpty())
        throw StoreError(
            QStringLiteral("There is no data folder to save in: the user's data location is unknown."));
    const QString refused = QStringLiteral("Could not save ") + m_path + QStringLiteral(": ");
    {
        const std::lock_guard lock(m_knowledge->mutex);
        if (m_knowledge->standing == Standing::damaged) {
            // The user may have dealt with it, or made room for its backup, since.
            const Aside aside = moveAside(m_path, m_faults.keepAside);
            if (aside.outcome == Aside::Outcome::failed)
                throw StoreError(refused + QStringLiteral("the file there cannot be used (")
                    + m_knowledge->why + QStringLiteral(") and could not be kept as ") + aside.backup
                    + QStringLiteral(": ") + aside.why + QStringLiteral(", so nothing is saved over it"));
            m_knowledge->standing = Standing::taken;
        } else if (m_knowledge->standing == Standing::unread && kind == StoreSave::update
            && storeFileExists(m_path)) {
            throw StoreError(refused + QStringLiteral("the file there could not be read (") + m_knowledge->why
                + QStringLiteral("), so nothing is saved over it until it has been read"));
        }
    }
    try {
        writeFileAtomically(m_path, bytes);
    } catch (const FileWriteError& error) {
        throw StoreError(QString::fromUtf8(error.what()));
    }
    const std::lock_guard lock(m_knowledge->mutex);
    m_knowledge->standing = Standing::taken;
}

std::optional<QByteArray> readStoreFile(const QString& path)
{
    FileRead read = readFile(path, {});
    switch (read.outcome) {
    case FileRead::Outcome::read:
        return std::move(read.bytes);
    case FileRead::Outcome::missing:
        return std::nullopt;
    case FileRead::Outcome::unusable:
    case FileRead::Outcome::failed:
        break;
    }
    throw StoreError(read.description);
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
