// Which files and folders a durable write syncs, watched by standing in for the C library's fsync in this
// test program.

#include "Model/DataFolder.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace {

std::mutex syncedMutex;
std::vector<QString> syncedPaths;

// macOS tells a descriptor's path through fcntl; Linux shows it as the target of the descriptor's link in
// /proc.
QString pathOf(int fd)
{
    char target[PATH_MAX];
#ifdef F_GETPATH
    return ::fcntl(fd, F_GETPATH, target) == 0 ? QFile::decodeName(target) : QString();
#else
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString();
#endif
}

std::vector<QString> takeSyncedPaths()
{
    std::lock_guard lock(syncedMutex);
    return std::exchange(syncedPaths, {});
}

} // namespace

extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    static const Sync realSync = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    {
        std::lock_guard lock(syncedMutex);
        syncedPaths.push_back(pathOf(fd));
    }
    return realSync(fd);
}

namespace {

TEST(DurableWrite, SyncsTheFolderAfterTheRenameSoThatTheNewNameSurvivesAPowerLoss)
{
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/data");
    const QString path = folder + QStringLiteral("/song-library.json");
    takeSyncedPaths();

    rurire::writeFileAtomically(path, "first");
    rurire::writeFileAtomically(path, "second");

    const std::vector<QString> synced = takeSyncedPaths();
    ASSERT_FALSE(synced.empty());
    EXPECT_EQ(synced.back(), folder);
    // Once for each write, and each time after the file itself.
    EXPECT_EQ(std::count(synced.begin(), synced.end(), folder), 2);
    EXPECT_NE(std::find(synced.begin(), synced.end(), folder), synced.begin());
}

} // namespace
