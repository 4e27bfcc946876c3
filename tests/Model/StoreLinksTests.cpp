// Symbolic links planted in the data folder: a save replaces the link with its own file and never writes
// where the link points.

#include "Model/StoreFiles.h"

#include "StoreTestFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using namespace storetest;

// lstat looks at the path itself and does not follow it, so a link to a regular file gives false.
// So does a path that is missing.
bool isRegularFile(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

TEST(StoreLinks, ASaveReplacesALinkAndLeavesWhatItPointsToAlone)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString outsideFile = outside + QStringLiteral("/elsewhere.json");
    const QString outsideFolder = outside + QStringLiteral("/elsewhere");
    writeBytes(outsideFile, "theirs");
    // Gives the target mode 0644, which differs from the 0600 of a saved file, so a save that set
    // permissions through the link would be noticed.
    ASSERT_TRUE(QFile::setPermissions(
        outsideFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    writeBytes(outsideFolder + QStringLiteral("/inside.json"), "inside");
    // Read from the disk and not written as a constant, since the mode of a newly made folder
    // depends on the umask of the process.
    const unsigned folderMode = mode(outsideFolder);

    const struct
    {
        const char* name;
        QString target;
    } cases[] = {
        {"a link to a file", outsideFile},
        {"a link to a folder", outsideFolder},
        {"a dangling link", outside + QStringLiteral("/nothing.json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/song-library.json");
        // Clears away the file saved for the row before, because QFile::link fails when the name
        // is taken. In the first row there is nothing to remove.
        QFile::remove(path);
        // Written for the sake of the folder that writeBytes makes on the way; without it the link
        // could not be created.
        writeBytes(folder + QStringLiteral("/placeholder"), "");
        ASSERT_TRUE(QFile::link(c.target, path));

        rurire::StoreFile(path).save("ours", rurire::StoreSave::replace);

        EXPECT_TRUE(isRegularFile(path));
        EXPECT_EQ(readBytes(path), "ours");
        EXPECT_EQ(mode(path), 0600u);
        EXPECT_EQ(readBytes(outsideFile), "theirs");
        EXPECT_EQ(mode(outsideFile), 0644u);
        EXPECT_EQ(mode(outsideFolder), folderMode);
        EXPECT_EQ(folderEntries(outsideFolder), QStringList{QStringLiteral("inside.json")});
        // For the dangling link this is the check that counts: a save that followed it would have
        // created nothing.json here.
        EXPECT_EQ(folderEntries(outside),
            (QStringList{QStringLiteral("elsewhere"), QStringLiteral("elsewhere.json")}));
        EXPECT_EQ(folderEntries(folder),
            (QStringList{QStringLiteral("placeholder"), QStringLiteral("song-library.json")}));
    }
}

} // namespace
