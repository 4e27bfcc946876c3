#include "Model/GlobalMidiCommandStore.h"
#include "Model/SongLibraryCacheStore.h"
#include "Model/StoreFiles.h"

#include "StoreTestFiles.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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

    commands.loadCommands();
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

} // namespace
