/*
 * Runs the file layer beneath the JSON stores against real files in temporary folders: where the
 * files live, what a read accepts, what becomes of a file that cannot be used, and when a save is
 * refused. Most tests build a StoreFile over one path, load it, then save through it or a copy and
 * compare the bytes and folder entries left on disk. A failed load comes back as a problem in the
 * result, whereas a refused save throws StoreError. Errors that are hard to provoke are injected
 * through StoreFileFaults. The order of calls matters, since a load decides what later saves may
 * do.
 */
#include "Model/GlobalMidiCommandStore.h"
#include "Model/PairedDeviceStore.h"
#include "Model/SongLibraryCacheStore.h"
#include "Model/StoreFiles.h"

#include "StoreTestFiles.h"
#include "support/DescriptorShortage.h"
#include "support/TemporaryHome.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

using namespace storetest;
using rurire::storeFileExists;

TEST(DataFolder, TheStoresLiveInAPrivateTaviRurireFolder)
{
    // The home has to exist before the stores below are built, because they are given no path and
    // take theirs from the data location. The assertion stops the test unless that location lies
    // inside the temporary home.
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

    // Loading has a side effect that the next lines rely on: afterwards the folder and the command
    // file exist, each open to its owner alone. mode() returns 0 for a path that is missing, so a
    // load that created nothing would fail both checks.
    commands.loadCommands().value;
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(commands.filePath()), 0600u);
}

TEST(StoreFiles, RemovingWhatIsNotThereIsNoFailure)
{
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/dangling");
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/nowhere"), link));

    // A false result means that no failure is reported. A missing path, an empty one and a
    // dangling link all give it.
    EXPECT_FALSE(rurire::removeStoreFile(dir.path() + QStringLiteral("/missing")));
    EXPECT_FALSE(rurire::removeStoreFile(QString()));
    EXPECT_FALSE(rurire::removeStoreFile(link));
    // Asks about the link itself, since an existence check follows links and would say no for a
    // dangling one even if it had been left in place.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(StoreFiles, AFailedSaveLeavesNothingBehind)
{
    QTemporaryDir dir;
    // A folder cannot be replaced by a file.
    const QString occupied = dir.path() + QStringLiteral("/occupied");
    // writeBytes makes the parent folders first, so this turns "occupied" into a folder that is
    // not empty.
    writeBytes(occupied + QStringLiteral("/inside"), "x");

    EXPECT_THROW(rurire::StoreFile(occupied).save("new", rurire::StoreSave::replace), StoreError);
    // A file that the failed save had begun beside the folder would show up as a second entry,
    // hidden or not, because folderEntries lists hidden names too.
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
    // Opening a FIFO for reading normally blocks until a writer comes, and this one has no writer,
    // so a plain blocking open in the read would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = dir.filePath(QStringLiteral("socket"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    // Strictly less, so that at least one zero byte of the zeroed array stays behind the copied
    // name and ends it.
    ASSERT_LT(std::size_t(socketName.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.constData(), std::size_t(socketName.size()));
    // Binding is what creates the socket file. Nothing listens on it, as only the kind of file
    // matters here.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Names the link after its target, so file.json gets file.json.link in the same folder. The
    // check is an EXPECT because the fatal ASSERT macros cannot be used in a function that returns
    // a value.
    const auto linkTo = [&](const QString& target) {
        const QString link = dir.filePath(QFileInfo(target).fileName() + QStringLiteral(".link"));
        EXPECT_TRUE(QFile::link(target, link));
        return link;
    };

    // A row expects one of three outcomes: the bytes, no bytes and an empty failure text for a
    // path that counts as absent, or a failure text for a read that throws. In the last case the
    // bytes are never compared.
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
        {"a socket, which cannot be opened", socketPath, std::nullopt, QStringLiteral("not a regular file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways out are checked. A read that returns although the row names a failure is
        // caught by the second expectation, and an error raised for a row without a failure text
        // is caught by the first one in the handler.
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
    ::close(listener);
}

// Any content serves to show what becomes of a file; these tests read it as a list of commands.
using Commands = std::vector<GlobalMidiCommand>;

// Each callback is given a path and returns an errno value, where 0 lets the real step go ahead. A
// callback that is left out, or passed as {}, stays an empty std::function, so a test can make
// just one of the two steps fail.
StoreFileFaults failing(
    std::function<int(const QString&)> read, std::function<int(const QString&)> keepAside = {})
{
    return {.read = std::move(read), .keepAside = std::move(keepAside)};
}

TEST(StoreFiles, AFileOfNoUseGoesToTheFirstBackupNameThatNothingTakes)
{
    // The names are tried in the order .bak, .bak.1, .bak.2, and the first free one is used. With
    // .bak and .bak.2 taken, the file therefore goes to .bak.1 and not behind the highest number.
    const struct
    {
        const char* name;
        QStringList taken; // backup names in use, each by a file, a folder or a dangling link
        QString kept;
    } cases[] = {
        {"no backup yet", {}, QStringLiteral(".bak")},
        {"an older backup", {QStringLiteral(".bak")}, QStringLiteral(".bak.1")},
        {"two older backups", {QStringLiteral(".bak"), QStringLiteral(".bak.1")}, QStringLiteral(".bak.2")},
        {"a folder in the way", {QStringLiteral(".bak/")}, QStringLiteral(".bak.1")},
        {"a dangling link in the way", {QStringLiteral(".bak@")}, QStringLiteral(".bak.1")},
        {"a gap", {QStringLiteral(".bak"), QStringLiteral(".bak.2")}, QStringLiteral(".bak.1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("paired-devices.json"));
        // The last character picks what takes the name: a slash makes a folder with a file inside,
        // an @ makes a dangling link, and anything else a plain file. The @ is cut off again, so
        // ".bak@" becomes a link called paired-devices.json.bak.
        for (const QString& taken : c.taken) {
            if (taken.endsWith(QLatin1Char('/')))
                writeBytes(path + taken + QStringLiteral("inside"), "older");
            else if (taken.endsWith(QLatin1Char('@')))
                ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), path + taken.chopped(1)));
            else
                writeBytes(path + taken, "older");
        }
        // Listed before the damaged file is written, so that the listing expected after the load
        // is this one plus the backup's name.
        const QStringList before = folderEntries(dir.path());
        writeBytes(path, "not json");

        const StoreLoad<std::optional<Commands>> loaded = rurire::StoreFile(path).loadJson<Commands>();

        EXPECT_FALSE(loaded.value);
        ASSERT_TRUE(loaded.problem);
        // unread is kept for files whose bytes could not be had. Here they were read and only
        // failed to decode.
        EXPECT_FALSE(loaded.unread);
        EXPECT_TRUE(loaded.problem->description().endsWith("; it is kept as " + path + c.kept))
            << loaded.problem->what();
        EXPECT_FALSE(storeFileExists(path));
        EXPECT_EQ(readBytes(path + c.kept), "not json");
        QStringList after = before;
        after.removeOne(QStringLiteral("paired-devices.json"));
        after << QStringLiteral("paired-devices.json") + c.kept;
        // The backup's name was appended at the end, while folderEntries returns its names sorted.
        // In the row with a gap, .bak.1 has to move ahead of .bak.2.
        after.sort();
        EXPECT_EQ(folderEntries(dir.path()), after);
        // Folders and links have no bytes of their own to compare; the listing above already shows
        // that they are still there.
        for (const QString& taken : c.taken) {
            if (!taken.endsWith(QLatin1Char('/')) && !taken.endsWith(QLatin1Char('@'))) {
                EXPECT_EQ(readBytes(path + taken), "older");
            }
        }
    }
}

// Only what is not there, or cannot be used whatever the error, counts as such; every other error that
// opening the file runs into leaves it where it is.
TEST(StoreFiles, EveryErrorButAMissingFileOrALinkLeavesTheFileWhereItIs)
{
    // The two flags give three outcomes. ENOENT loads as a missing file, with no problem at all;
    // ELOOP gives a problem and moves the file to .bak; EIO gives a problem, sets unread and
    // leaves the file in place.
    const struct
    {
        int error;
        bool there; // read as a file that is there
        bool keptAside;
    } cases[] = {
        {ENOENT, false, false},
        {ENOTDIR, false, false},
        {ELOOP, true, true},
        {EMFILE, true, false},
        {ENFILE, true, false},
        {ENOMEM, true, false},
        {EIO, true, false},
        {EINTR, true, false},
        {EAGAIN, true, false},
        {EACCES, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("global-midi-commands.json"));
        writeBytes(path, "[]");
        // The file is really there and readable, and only the injected error says otherwise. That
        // is why the content can still be checked in its place, even in the ENOENT row.
        const rurire::StoreFile file(path, failing([&](const QString&) { return c.error; }));

        const StoreLoad<std::optional<Commands>> loaded = file.loadJson<Commands>();

        EXPECT_FALSE(loaded.value);
        EXPECT_EQ(loaded.problem.has_value(), c.there);
        EXPECT_EQ(loaded.unread, c.there && !c.keptAside);
        EXPECT_EQ(readBytes(path + QStringLiteral(".bak")), c.keptAside ? "[]" : "");
        EXPECT_EQ(readBytes(path), c.keptAside ? "" : "[]");
        if (loaded.unread) {
            EXPECT_EQ(loaded.problem->description(),
                "Could not read " + path + ": " + QString::fromLocal8Bit(std::strerror(c.error))
                    + "; it stays where it is, to be read again");
        }
    }
}

// A file that could not be read may hold what the bridge lacks: a save made from what the bridge holds
// would lose it, one that replaces it whole loses nothing. A file read or written since is the bridge's own.
TEST(StoreFiles, AFileThatCouldNotBeReadHoldsBackSavesThatUpdateItUntilItIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("global-midi-commands.json"));
    writeBytes(path, "[]");
    // The callback looks this up at each read, so assigning to it later changes what the same
    // StoreFile meets on its next load.
    std::atomic<int> readError = EIO;
    const rurire::StoreFile file(path, failing([&](const QString&) { return readError.load(); }));
    ASSERT_TRUE(file.loadJson<Commands>().unread);

    // A copy, as a writer thread holds, knows it too.
    const rurire::StoreFile copy = file;
    try {
        copy.save("[1]", rurire::StoreSave::update);
        ADD_FAILURE() << "saved over a file that could not be read";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.description(),
            "Could not save " + path + ": the file there could not be read (Could not read " + path
                + ": Input/output error), so nothing is saved over it until it has been read");
    }
    EXPECT_EQ(readBytes(path), "[]");

    // One successful read lifts the hold, for the copy as well. The failed read after it sets
    // unread in its result but does not bring the hold back, so the update to "[2]" is written.
    readError = 0;
    EXPECT_EQ(file.loadJson<Commands>().value, Commands{});
    readError = EIO;
    EXPECT_TRUE(file.loadJson<Commands>().unread);
    copy.save("[2]", rurire::StoreSave::update);
    EXPECT_EQ(readBytes(path), "[2]");

    // With a replace the save goes through although no read has succeeded. The update after it is
    // allowed too, since the file now holds what this object wrote, even though its reads would
    // still fail.
    const rurire::StoreFile unread(path, failing([](const QString&) { return EMFILE; }));
    ASSERT_TRUE(unread.loadJson<Commands>().unread);
    unread.save("[3]", rurire::StoreSave::replace);
    EXPECT_EQ(readBytes(path), "[3]");
    unread.save("[4]", rurire::StoreSave::update);
    EXPECT_EQ(readBytes(path), "[4]");

    // The hold protects a file that exists. Once that file has been removed there is nothing to
    // lose, and an update is written without any successful read.
    const rurire::StoreFile gone(path, failing([](const QString&) { return ENOMEM; }));
    ASSERT_TRUE(gone.loadJson<Commands>().unread);
    ASSERT_TRUE(QFile::remove(path));
    gone.save("[5]", rurire::StoreSave::update);
    EXPECT_EQ(readBytes(path), "[5]");
}

// With no backup possible, the damaged file is all there is of it: it stays, and every save of its store
// fails until a backup can be made or the file has gone.
TEST(StoreFiles, AFileOfNoUseThatCannotBeKeptAsideIsNeverSavedOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song-library.json"));
    writeBytes(path, "damaged");
    std::atomic<int> moveError = EPERM;
    const rurire::StoreFile file(path, failing({}, [&](const QString&) { return moveError.load(); }));

    const StoreLoad<std::optional<Commands>> loaded = file.loadJson<Commands>();
    ASSERT_TRUE(loaded.problem);
    EXPECT_FALSE(loaded.unread);
    EXPECT_TRUE(loaded.problem->description().startsWith(path + " does not decode: "))
        << loaded.problem->what();
    EXPECT_TRUE(loaded.problem->description().endsWith("; it could not be kept as " + path
        + ".bak: Operation not permitted, so it stays where it is and nothing is saved over it"))
        << loaded.problem->what();

    const rurire::StoreFile copy = file;
    // Both kinds are refused here, unlike with an unread file, where a replace is let through.
    // Each refusal must leave the damaged bytes as they were and add no other entry to the folder.
    for (const rurire::StoreSave kind : {rurire::StoreSave::update, rurire::StoreSave::replace}) {
        try {
            copy.save("[]", kind);
            ADD_FAILURE() << "saved over a damaged file";
        } catch (const StoreError& error) {
            EXPECT_TRUE(error.description().startsWith(
                "Could not save " + path + ": the file there cannot be used (" + path + " does not decode: "))
                << error.what();
            EXPECT_TRUE(error.description().endsWith(") and could not be kept as " + path
                + ".bak: Operation not permitted, so nothing is saved over it"))
                << error.what();
        }
        EXPECT_EQ(readBytes(path), "damaged");
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("song-library.json")});
    }

    // No load comes between, so it is the save itself that tries the move again. It puts the
    // damaged bytes under .bak before the new ones take their place.
    moveError = 0;
    copy.save("[]", rurire::StoreSave::update);
    EXPECT_EQ(readBytes(path), "[]");
    EXPECT_EQ(readBytes(path + QStringLiteral(".bak")), "damaged");

    // One the user took away is dealt with too.
    writeBytes(path, "damaged again");
    // Keeping aside would still fail for this object, yet the save succeeds, because the renamed
    // file has left nothing at the path that would need a backup.
    const rurire::StoreFile again(path, failing({}, [](const QString&) { return EPERM; }));
    ASSERT_TRUE(again.loadJson<Commands>().problem);
    ASSERT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("elsewhere"))));
    again.save("[1]", rurire::StoreSave::update);
    EXPECT_EQ(readBytes(path), "[1]");
}

// Out of descriptors for real, in a child process since the shortage lasts.
TEST(StoreFiles, RunningOutOfDescriptorsLeavesThePairedDevicesWhereTheyAre)
{
    // In this style gtest starts the test program anew for the child and runs this test there up
    // to the EXPECT_EXIT, so the lines above it are carried out in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    const PairedDeviceStore store(dir.path());
    store.save({pairedDevice(QStringLiteral("Phone"), QDateTime::fromSecsSinceEpoch(1, Qt::UTC),
        QDateTime::fromSecsSinceEpoch(2, Qt::UTC))});
    const QByteArray saved = readBytes(store.filePath());
    // The child can report only through its exit code and its standard error, which the pattern is
    // matched against. An empty list alone would look like no paired devices, so the unread flag
    // is printed beside the count of 0.
    EXPECT_EXIT(
        {
            const DescriptorShortage shortage;
            const StoreLoad<std::vector<PairedDevice>> loaded = PairedDeviceStore(dir.path()).load();
            std::fprintf(stderr, "[%s] [%zu]\n", loaded.unread ? "unread" : "read", loaded.value.size());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "\\[unread\\] \\[0\\]");
    EXPECT_EQ(readBytes(store.filePath()), saved);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("paired-devices.json")});
    EXPECT_EQ(PairedDeviceStore(dir.path()).load().value.size(), 1u);
}

} // namespace
