#include "Model/GlobalMidiCommandStore.h"
#include "Model/SongLibraryCacheStore.h"
#include "Model/StoreFiles.h"

#include "StoreTestFiles.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using namespace storetest;

TEST(DataFolder, TheStoresLiveInAPrivateTaviRurireFolder)
{
    const TemporaryHome home;
    ASSERT_TRUE(home.dataLocation().startsWith(home.path() + QLatin1Char('/')))
        << home.dataLocation().toStdString();
    const QString folder = home.dataLocation() + QStringLiteral("/TaviRurire");
    const GlobalMidiCommandStore commands;
    const SongLibraryCacheStore library;

    EXPECT_EQ(commands.filePath(), folder + QStringLiteral("/global-midi-commands.json"));
    EXPECT_EQ(library.filePath(), folder + QStringLiteral("/song-library.json"));
    EXPECT_EQ(library.legacySetlistPath(), folder + QStringLiteral("/latest-setlist.json"));
    EXPECT_FALSE(QFileInfo::exists(folder)); // nothing is made before the first save

    commands.loadCommands().value;
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(commands.filePath()), 0600u);
}

TEST(StoreFiles, RemovingWhatIsNotThereIsNoFailure)
{
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/dangling");
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/nowhere"), link));

    EXPECT_FALSE(rurire::removeStoreFile(dir.path() + QStringLiteral("/missing")));
    EXPECT_FALSE(rurire::removeStoreFile(QString()));
    EXPECT_FALSE(rurire::removeStoreFile(link));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(StoreFiles, AFailedSaveLeavesNothingBehind)
{
    QTemporaryDir dir;
    // A folder cannot be replaced by a file.
    const QString occupied = dir.path() + QStringLiteral("/occupied");
    writeBytes(occupied + QStringLiteral("/inside"), "x");

    EXPECT_THROW(rurire::saveStoreFile(occupied, "new"), StoreError);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("occupied")});
    EXPECT_EQ(readBytes(occupied + QStringLiteral("/inside")), "x");
}

TEST(StoreFiles, ReadingFollowsNoLinkAndTakesOnlyARegularFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file.json"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    writeBytes(file, "bytes");
    writeBytes(folder + QStringLiteral("/inside"), "x");
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto linkTo = [&](const QString& target) {
        const QString link = dir.filePath(QFileInfo(target).fileName() + QStringLiteral(".link"));
        EXPECT_TRUE(QFile::link(target, link));
        return link;
    };

    const struct
    {
        const char* name;
        QString path;
        std::optional<QByteArray> bytes;
        QString failure; // what the error says, when reading fails
    } cases[] = {
        {"a regular file", file, QByteArray("bytes"), {}},
        {"nothing there", dir.filePath(QStringLiteral("missing")), std::nullopt, {}},
        {"below a file", file + QStringLiteral("/below"), std::nullopt, {}},
        {"no path", QString(), std::nullopt, {}},
        {"a link to a file", linkTo(file), std::nullopt, QStringLiteral("symbolic link")},
        {"a link to a folder", linkTo(folder), std::nullopt, QStringLiteral("symbolic link")},
        {"a dangling link", linkTo(dir.filePath(QStringLiteral("gone"))), std::nullopt,
            QStringLiteral("symbolic link")},
        {"a folder", folder, std::nullopt, QStringLiteral("not a regular file")},
        {"a FIFO, which must not hold up the read", fifo, std::nullopt, QStringLiteral("not a regular file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(rurire::readStoreFile(c.path), c.bytes);
            EXPECT_TRUE(c.failure.isEmpty()) << "no error raised";
        } catch (const StoreError& error) {
            EXPECT_FALSE(c.failure.isEmpty()) << error.what();
            EXPECT_TRUE(error.description().startsWith(QStringLiteral("Could not read ") + c.path + ": "))
                << error.what();
            EXPECT_TRUE(error.description().contains(c.failure)) << error.what();
        }
    }
}

TEST(StoreFiles, AnUnusableFileIsMovedToItsBackupUnlessSomethingIsInTheWay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paired-devices.json"));
    const QString backup = path + QStringLiteral(".bak");
    writeBytes(backup, "an older backup");
    writeBytes(path, "not json");

    EXPECT_EQ(rurire::keepAsBackup(path, QStringLiteral("It is broken")).description(),
        QStringLiteral("It is broken; it is kept as ") + backup);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readBytes(backup), "not json");

    QFile::remove(backup);
    writeBytes(backup + QStringLiteral("/inside"), "in the way");
    writeBytes(path, "not json");
    const QString kept = rurire::keepAsBackup(path, QStringLiteral("It is broken")).description();
    EXPECT_TRUE(kept.startsWith(QStringLiteral("It is broken; it could not be kept as ") + backup + ": "))
        << kept.toStdString();
    EXPECT_TRUE(kept.endsWith(QStringLiteral(", so it stays where it is"))) << kept.toStdString();
    EXPECT_EQ(readBytes(path), "not json");
}

} // namespace
