// The data folder damaged between runs and while the bridge runs: what each store loads, what it keeps
// beside its file, what the log and lastError say, and that nothing outside the folder changes.

#include "support/CoordinatorFixture.h"
#include "support/Printers.h"
#include "support/TestModels.h"

#include "Model/GlobalMidiCommandStore.h"
#include "Model/PairedDeviceStore.h"
#include "Model/SongLibraryCacheStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// Noon in UTC gives the same instant in whatever time zone the tests run, so dates written to a
// file compare equal when read back.
QDateTime utc(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC);
}

// Gives an empty array for a file that is missing or cannot be opened, as well as for an empty
// one. Where the difference matters, the tests also check existence or type.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the content of the file in place. A fatal assertion leaves only this helper; the
// calling test is marked as failed but goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The permission bits of the entry itself, a link not followed.
unsigned modeOf(const QString& path)
{
    struct stat info
    {
    };
    // The mask drops the file type and keeps the permission and special bits. An entry that cannot
    // be examined gives 0, which matches none of the modes the tests expect.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

// Tells whether an entry is still the same file: one that was replaced by a new file can have
// equal bytes but not the same inode. The result is 0 when there is no entry.
ino_t inodeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A symbolic link to a regular file does not count, since lstat looks at the link itself. This is
// how the tests tell that a save replaced a planted link by a real file.
bool isRegularFile(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// A body that cannot be decoded turns into an empty request, with no failure here.
RurireSetlistSyncRequest setlistRequest(const QByteArray& body)
{
    return rurire::json::decodeBytes<RurireSetlistSyncRequest>(body).value_or(RurireSetlistSyncRequest{});
}

// A set list is merged into the library that is held, so this song is added behind the others. The
// library body below replaces the whole library instead.
const QByteArray oneSongSetlist = R"({"songs":[{"songId":"n","title":"New"}]})";
const QByteArray oneSongLibrary = R"({"songs":[{"songId":"w","title":"Whole"}]})";

// A folder outside the data folder that a planted link points into: one file and one folder with a file,
// with modes of their own. Whatever the bridge does, they must stay as they are.
class OutsideFolder
{
public:
    explicit OutsideFolder(const QByteArray& fileBytes)
    {
        writeBytes(file(), fileBytes);
        // Mode 0644 differs from the 0600 that the stores give their own files, so a change of
        // permissions made through a link would show up in the snapshot.
        QFile::setPermissions(
            file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QDir().mkpath(folder());
        writeBytes(folder() + QStringLiteral("/inside.json"), "inside");
        // Taken last, once the content and modes are final; entries created after this point would
        // count as a change.
        m_before = snapshot();
    }
    QString file() const { return m_dir.filePath(QStringLiteral("elsewhere.json")); }
    QString folder() const { return m_dir.filePath(QStringLiteral("elsewhere")); }
    bool unchanged() const { return snapshot() == m_before; }
    // Records the mode and bytes of each known path, then the names in both folders. The names
    // catch a file that was added, such as a backup or temporary file written through a link; for
    // a folder the bytes are empty and its mode is what counts.
    QStringList snapshot() const
    {
        QStringList entries;
        for (const QString& path :
            {file(), folder(), folder() + QStringLiteral("/inside.json"), m_dir.path()}) {
            entries << path + QLatin1Char(' ') + QString::number(modeOf(path), 8) + QLatin1Char(' ')
                    + QString::fromUtf8(readBytes(path).toHex());
        }
        entries << QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        entries << QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return entries;
    }

private:
    QTemporaryDir m_dir;
    QStringList m_before;
};

// An operation of the user's or the phone's that saves a store, and what lastError says when the save is
// refused.
struct StoreWrite
{
    // Works on the running coordinator through its ordinary operations, so the test covers the
    // path from the operation down to the file.
    std::function<void(RurireState&)> run;
    QString refused;
};

// Runs the write from a clear lastError; whether it went through, else what lastError then says.
bool wentThrough(RurireState& state, const StoreWrite& write)
{
    state.setLastError(std::nullopt);
    write.run(state);
    // When lastError is unset, value_or supplies the expected text and the check passes. It fails
    // only for an error with other words, so a refusal for an unrelated reason is not mistaken for
    // the expected one.
    EXPECT_EQ(state.lastError().value_or(write.refused), write.refused);
    return !state.lastError().has_value();
}

// One store as the coordinator uses it.
struct StoreUse
{
    const char* name;
    // The name within the data folder; the tests add .bak and .bak.1 to it to find the backups.
    QString fileName;
    // The start of its error line and lastError, when its file cannot be used.
    QString unreadable;
    // Writes a good file, with content that differs from what loads without one.
    std::function<void(CoordinatorHarness&)> writeGoodFile;
    // Whether the coordinator holds what the good file holds (beside what it saved since), or what it holds
    // without a file.
    std::function<bool(RurireState&)> holdsGoodContent;
    // For devices this means an empty list and for the library no value at all, but for the MIDI
    // commands it means the eight defaults.
    std::function<bool(RurireState&)> holdsNothing;
    // A save built on what the coordinator holds, and whether the file then holds what the coordinator
    // holds.
    StoreWrite save;
    // Decodes the file and compares it with the state, so differences in JSON formatting do not
    // matter.
    std::function<bool(CoordinatorHarness&)> fileMatchesMemory;
    // A save of what the operation brings, whatever the coordinator held.
    StoreWrite writeWhole;
};

const PairedDevice phone = pairedDevice(QStringLiteral("Phone"), utc(2026, 3, 1), utc(2026, 3, 2));

// Changes play from the default note 120 to 60. The name is changed along with it because commands
// are compared as a whole, and 60 is C3.
std::vector<GlobalMidiCommand> editedCommands()
{
    std::vector<GlobalMidiCommand> commands = GlobalMidiCommandStore::defaultCommands();
    commands[0].note = 60;
    commands[0].noteName = QStringLiteral("C3");
    return commands;
}

// The ids are the titles in lower case. The three titles in this order are what holdsGoodContent
// looks for in the song library.
CachedSongLibrary threeSongs()
{
    return {QStringLiteral("lib-1"), std::nullopt, QStringLiteral("Band"), std::vector<CachedLibraryCue>{},
        {cachedSong(QStringLiteral("a"), QStringLiteral("A")),
            cachedSong(QStringLiteral("b"), QStringLiteral("B")),
            cachedSong(QStringLiteral("c"), QStringLiteral("C"))},
        utc(2026, 3, 1)};
}

// Describes the three stores in the same terms, so each test below can run its steps over all of
// them. The entries follow the field order of StoreUse; a new field needs a value in each entry.
std::vector<StoreUse> storeUses()
{
    return {
        {"paired devices", QStringLiteral("paired-devices.json"),
            QStringLiteral("Could not read paired devices"),
            [](CoordinatorHarness& h) { PairedDeviceStore(h.dataPath({})).save({phone}); },
            [](RurireState& s) {
                // Looks for the phone among the devices instead of comparing the list, because the
                // save operation pairs a tablet beside it.
                const std::vector<PairedDevice>& devices = s.pairedDevices();
                return std::find(devices.begin(), devices.end(), phone) != devices.end();
            },
            [](RurireState& s) { return s.pairedDevices().empty(); },
            {[](RurireState& s) {
                 // Pairing has to be enabled first, since the code and the device id passed on
                 // come from the session that this opens.
                 s.pairing().enablePairing();
                 EXPECT_TRUE(s.pairing().pairDevice(QStringLiteral("10.0.0.9"), s.pairing().pairingCode(),
                     s.pairingSession()->pairingDeviceId, QStringLiteral("T"), std::nullopt,
                     QStringLiteral("Tablet")));
             },
                QStringLiteral("Could not save paired devices.")},
            [](CoordinatorHarness& h) {
                return rurire::json::decodeBytes<std::vector<PairedDevice>>(
                           readBytes(h.dataPath("paired-devices.json")))
                    == h.state().pairedDevices();
            },
            {[](RurireState& s) { s.pairing().revokeAllDevices(); },
                QStringLiteral("Could not save paired devices.")}},
        {"song library", QStringLiteral("song-library.json"),
            QStringLiteral("Could not read the song library"),
            [](CoordinatorHarness& h) {
                SongLibraryCacheStore(h.dataPath("song-library.json"), QString()).saveLibrary(threeSongs());
            },
            [](RurireState& s) {
                // Only the first three titles are compared: the save operation appends New, which
                // must not count as a loss. The size is checked first so that the range of three
                // stays within the list.
                const std::vector<QString> held = titles(s.cachedSongLibrary());
                return held.size() >= 3
                    && std::vector<QString>(held.begin(), held.begin() + 3)
                    == std::vector<QString>{"A", "B", "C"};
            },
            [](RurireState& s) { return !s.cachedSongLibrary().has_value(); },
            {[](RurireState& s) { rurire::syncSetlistAndWait(s, setlistRequest(oneSongSetlist)); },
                QStringLiteral("Could not sync setlist from Tavi.")},
            [](CoordinatorHarness& h) {
                return rurire::json::decodeBytes<CachedSongLibrary>(
                           readBytes(h.dataPath("song-library.json")))
                    == h.state().cachedSongLibrary();
            },
            {[](RurireState& s) {
                 // value() throws if the body does not decode, so a mistake in the test data
                 // cannot pass as an empty sync.
                 rurire::syncLibraryAndWait(
                     s, rurire::json::decodeBytes<RurireSongLibrarySyncRequest>(oneSongLibrary).value());
             },
                QStringLiteral("Could not sync songs from Tavi.")}},
        {"global MIDI commands", QStringLiteral("global-midi-commands.json"),
            QStringLiteral("Could not read global MIDI command settings"),
            [](CoordinatorHarness& h) {
                GlobalMidiCommandStore(h.dataPath("global-midi-commands.json"))
                    .saveCommands(editedCommands());
            },
            [](RurireState& s) {
                // Only play is looked at, because the save operation changes stop.
                return s.globalCommands().globalMidiCommand(GlobalCommandAction::play) == editedCommands()[0];
            },
            [](RurireState& s) {
                return s.globalMidiCommands() == GlobalMidiCommandStore::defaultCommands();
            },
            {[](RurireState& s) {
                 // Starts from the command held now and changes the note alone, to 61, so the save
                 // shows that play survives an edit of another command.
                 GlobalMidiCommand stop = s.globalCommands().globalMidiCommand(GlobalCommandAction::stop);
                 stop.note = 61;
                 s.globalCommands().updateGlobalMidiCommand(stop);
             },
                QStringLiteral("Could not save global MIDI command settings.")},
            [](CoordinatorHarness& h) {
                return rurire::json::decodeBytes<std::vector<GlobalMidiCommand>>(
                           readBytes(h.dataPath("global-midi-commands.json")))
                    == h.state().globalMidiCommands();
            },
            {[](RurireState& s) { s.globalCommands().resetGlobalMidiCommands(); },
                QStringLiteral("Could not reset global MIDI commands.")}},
    };
}

// The first two put bad bytes in the file itself, the other two put a symbolic link in its place.
// The checks on the backup differ between these pairs.
enum class Damage { truncated, notJSON, linkToAFileOutside, linkToAFolderOutside };

struct DamageCase
{
    const char* name;
    Damage damage;
};

class RurireStateDataFolder : public testing::Test
{
protected:
    // The default locale is global to the process, so it is set for each test and put back
    // afterwards.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(m_previousLocale); }

private:
    // A default-constructed QLocale takes the default in force at that moment. The fixture is
    // constructed before SetUp runs, so this holds the locale that TearDown has to restore.
    QLocale m_previousLocale;
};

TEST_F(RurireStateDataFolder, AFileThatCannotBeUsedIsKeptToldAndNeverWrittenThrough)
{
    const DamageCase damages[] = {
        {"truncated", Damage::truncated},
        {"not JSON", Damage::notJSON},
        {"a link to a file outside", Damage::linkToAFileOutside},
        {"a link to a folder outside", Damage::linkToAFolderOutside},
    };
    // Three stores with four kinds of damage give twelve runs, each with its own data folder and
    // its own outside folder.
    for (const StoreUse& store : storeUses()) {
        for (const DamageCase& d : damages) {
            SCOPED_TRACE(std::string(store.name) + ", " + d.name);
            CoordinatorHarness h;
            store.writeGoodFile(h);
            const QString path = h.dataPath(store.fileName);
            const QString backup = path + QStringLiteral(".bak");
            const QByteArray good = readBytes(path);
            ASSERT_FALSE(good.isEmpty());
            // The outside file holds the same good bytes as the store's file did. If the link were
            // followed, the content would load and the check that the coordinator holds nothing
            // would fail.
            const OutsideFolder outside(good);
            QByteArray damaged;
            switch (d.damage) {
            case Damage::truncated:
                // Half of a JSON document leaves its outer bracket open, so the file starts out
                // plausibly but cannot be decoded.
                damaged = good.left(good.size() / 2);
                writeBytes(path, damaged);
                break;
            case Damage::notJSON:
                damaged = "not json";
                writeBytes(path, damaged);
                break;
            case Damage::linkToAFileOutside:
                // A link cannot be created where an entry already stands, so the good file has to
                // go first.
                ASSERT_TRUE(QFile::remove(path));
                ASSERT_TRUE(QFile::link(outside.file(), path));
                break;
            case Damage::linkToAFolderOutside:
                ASSERT_TRUE(QFile::remove(path));
                ASSERT_TRUE(QFile::link(outside.folder(), path));
                break;
            }
            const bool isLink
                = d.damage == Damage::linkToAFileOutside || d.damage == Damage::linkToAFolderOutside;

            h.build();

            // Nothing of the file is trusted, a link's target included.
            EXPECT_TRUE(store.holdsNothing(h.state()));
            // lastError is the short sentence for the user. The log line starts the same way but
            // goes on with the path, the cause and the place of the backup.
            EXPECT_EQ(h.state().lastError(), store.unreadable + QLatin1Char('.'));
            const QStringList errors = h.logLines().filter(QRegularExpression(QStringLiteral("^ERROR ")));
            ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(
                errors[0].startsWith(QStringLiteral("ERROR ") + store.unreadable + QStringLiteral(": ")))
                << errors[0].toStdString();
            EXPECT_TRUE(errors[0].contains(path)) << errors[0].toStdString();
            EXPECT_TRUE(errors[0].endsWith(QStringLiteral("; it is kept as ") + backup))
                << errors[0].toStdString();
            if (isLink) {
                EXPECT_TRUE(errors[0].contains(QStringLiteral("symbolic link"))) << errors[0].toStdString();
                // The link itself was moved aside, so the backup still points to the same target;
                // a copy of the target's content would have no link target.
                EXPECT_EQ(QFileInfo(backup).symLinkTarget(),
                    d.damage == Damage::linkToAFileOutside ? outside.file() : outside.folder());
            } else {
                EXPECT_TRUE(isRegularFile(backup));
                EXPECT_EQ(readBytes(backup), damaged);
            }

            // With the damaged entry moved away its name is free, and the save creates a new
            // regular file there. Writing through a planted link would change the outside folder,
            // which is checked below.
            EXPECT_TRUE(wentThrough(h.state(), store.save));
            EXPECT_TRUE(store.fileMatchesMemory(h));
            EXPECT_TRUE(isRegularFile(path));
            // The new file is readable and writable by its owner alone, and the data folder can be
            // entered by its owner alone.
            EXPECT_EQ(modeOf(path), 0600u);
            EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
            EXPECT_TRUE(outside.unchanged()) << outside.snapshot().join(QLatin1Char('\n')).toStdString();
            if (!isLink) {
                // The save must not touch the backup that was made at the start. Links are left
                // out, as reading one would give the target's bytes.
                EXPECT_EQ(readBytes(backup), damaged);
            }
        }
    }
}

TEST_F(RurireStateDataFolder, AFileDeletedWhileRunningIsWrittenAgainFromWhatTheBridgeHolds)
{
    for (const StoreUse& store : storeUses()) {
        SCOPED_TRACE(store.name);
        CoordinatorHarness h;
        store.writeGoodFile(h);
        h.build();
        // The good content has to be in memory before the file goes, since memory is then the only
        // source it can be written from.
        ASSERT_TRUE(store.holdsGoodContent(h.state()));
        ASSERT_TRUE(QFile::remove(h.dataPath(store.fileName)));

        EXPECT_TRUE(wentThrough(h.state(), store.save));

        // The save brings back the full content and not only the new entry, so an absent file is
        // not taken as a sign that the store is empty.
        EXPECT_TRUE(store.holdsGoodContent(h.state()));
        EXPECT_TRUE(store.fileMatchesMemory(h));
        EXPECT_EQ(modeOf(h.dataPath(store.fileName)), 0600u);
        // A file that is gone leaves nothing to keep, so there is no backup and no error line.
        EXPECT_FALSE(QFileInfo::exists(h.dataPath(store.fileName + QStringLiteral(".bak"))));
        EXPECT_EQ(h.logLines().filter(QRegularExpression(QStringLiteral("^ERROR "))), QStringList());
    }
}

TEST_F(RurireStateDataFolder, ASetListMergesIntoTheLibraryTheBridgeHoldsWhenItsFileIsGone)
{
    CoordinatorHarness h;
    CachedSongLibrary six = threeSongs();
    // Adds three more songs with lower-case ids: D gets the id d. The lookup of e further down
    // relies on this.
    for (const char* title : {"D", "E", "F"})
        six.songs.push_back(cachedSong(QString::fromLatin1(title).toLower(), QString::fromLatin1(title)));
    SongLibraryCacheStore(h.dataPath("song-library.json"), QString()).saveLibrary(six);
    h.build();
    ASSERT_TRUE(QFile::remove(h.dataPath("song-library.json")));

    const SetlistSyncResult result = rurire::syncSetlistAndWait(h.state(), setlistRequest(oneSongSetlist));

    // The count in the message is that of the songs in the set list, 1, and not of the seven in
    // the merged library.
    EXPECT_EQ(result,
        (SetlistSyncResult{
            .ok = true, .message = "Synced 1 songs from setlist.", .errorCode = std::nullopt}));
    // The six held songs keep their order and the new one comes last. The library id also stays,
    // as the set list does not bring one.
    EXPECT_EQ(
        titles(h.state().cachedSongLibrary()), (std::vector<QString>{"A", "B", "C", "D", "E", "F", "New"}));
    EXPECT_EQ(h.state().cachedSongLibrary()->libraryId, "lib-1");
    EXPECT_EQ(
        h.state().songCache().lookupCachedSong(QStringLiteral("e")).value_or(CachedSongTrigger{}).title, "E");
    EXPECT_EQ(rurire::json::decodeBytes<CachedSongLibrary>(readBytes(h.dataPath("song-library.json"))),
        h.state().cachedSongLibrary());
}

TEST_F(RurireStateDataFolder, ASetListIsRefusedWhenNothingIsHeldAndTheFileCannotBeRead)
{
    CoordinatorHarness h;
    // Built without a library file, so the coordinator holds no library. A set list then has to
    // look at the file for something to merge into, which leads to the broken one written below.
    h.build();
    ASSERT_FALSE(h.state().cachedSongLibrary().has_value());
    // Written by hand while the bridge runs, and broken.
    const QString path = h.dataPath("song-library.json");
    SongLibraryCacheStore(path, QString()).saveLibrary(threeSongs());
    // The first 40 bytes end inside the document, so it cannot be decoded.
    const QByteArray truncated = readBytes(path).left(40);
    writeBytes(path, truncated);
    h.newLogLines();

    const SetlistSyncResult result = rurire::syncSetlistAndWait(h.state(), setlistRequest(oneSongSetlist));

    EXPECT_EQ(result,
        (SetlistSyncResult{.ok = false,
            .message = "Could not sync setlist from Tavi.",
            .errorCode = RurireErrorCode::setlistSyncFailed}));
    EXPECT_EQ(h.state().cachedSongLibrary(), std::nullopt);
    EXPECT_EQ(h.state().lastError(), "Could not sync setlist from Tavi.");
    const QStringList lines = h.newLogLines();
    // Two of the three lines are errors: one with the path and the cause, then the plain sentence
    // that lastError shows too.
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("ERROR Could not sync setlist from Tavi: ") + path))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], "ERROR Could not sync setlist from Tavi.");
    // Nothing is lost: the broken file is kept, and nothing new was saved over it.
    EXPECT_EQ(readBytes(path + QStringLiteral(".bak")), truncated);
    // The broken file was moved to the backup and nothing took its place, because the sync stops
    // instead of saving a library with the set list's song alone.
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The file the user would want back is the first one that broke: a second bad start keeps its own copy
// beside it, and the log says where each went.
TEST_F(RurireStateDataFolder, TwoBadStartsInARowKeepBothCopiesEachNamedInTheLog)
{
    for (const StoreUse& store : storeUses()) {
        SCOPED_TRACE(store.name);
        CoordinatorHarness h;
        const QString path = h.dataPath(store.fileName);
        // Fetches the log again on each call. After the restart it is expected to hold one error,
        // so the lines of the first run no longer count.
        const auto errorLines
            = [&h] { return h.logLines().filter(QRegularExpression(QStringLiteral("^ERROR "))); };
        writeBytes(path, "first damage");
        h.build();
        ASSERT_EQ(errorLines().size(), 1);
        EXPECT_TRUE(
            errorLines()[0].endsWith(QStringLiteral("; it is kept as ") + path + QStringLiteral(".bak")))
            << errorLines()[0].toStdString();

        // The first start moved the file aside, so this creates a new file at the old name and
        // leaves the backup alone.
        writeBytes(path, "second damage");
        h.restart();

        // The second backup takes the next name, .bak.1, and does not replace .bak, which still
        // holds the first damage.
        EXPECT_EQ(readBytes(path + QStringLiteral(".bak")), "first damage");
        EXPECT_EQ(readBytes(path + QStringLiteral(".bak.1")), "second damage");
        const QStringList errors = errorLines();
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors[0].endsWith(QStringLiteral("; it is kept as ") + path + QStringLiteral(".bak.1")))
            << errors[0].toStdString();
        EXPECT_EQ(h.state().lastError(), store.unreadable + QLatin1Char('.'));
    }
}

// Whatever stands at a backup's name is no reason to lose the damaged file: the next free name takes it,
// and the saves that follow write a new file beside it.
TEST_F(RurireStateDataFolder, ABackupNameTakenByAFolderIsPassedOverAndTheDamagedFileKept)
{
    for (const StoreUse& store : storeUses()) {
        SCOPED_TRACE(store.name);
        CoordinatorHarness h;
        const QString path = h.dataPath(store.fileName);
        const QString inTheWay = path + QStringLiteral(".bak");
        // The folder has a file in it, so the last checks can tell that it was neither replaced
        // nor emptied to make room for the backup.
        ASSERT_TRUE(QDir().mkdir(inTheWay));
        writeBytes(inTheWay + QStringLiteral("/inside"), "inside");
        writeBytes(path, "damaged");
        h.build();

        EXPECT_TRUE(wentThrough(h.state(), store.save));
        // The second save finds the file written by the first one in good order, so it makes no
        // further backup and logs no error.
        EXPECT_TRUE(wentThrough(h.state(), store.writeWhole));

        EXPECT_TRUE(store.fileMatchesMemory(h));
        EXPECT_EQ(readBytes(path + QStringLiteral(".bak.1")), "damaged");
        EXPECT_EQ(readBytes(inTheWay + QStringLiteral("/inside")), "inside");
        const QStringList errors = h.logLines().filter(QRegularExpression(QStringLiteral("^ERROR ")));
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors[0].endsWith(QStringLiteral("; it is kept as ") + path + QStringLiteral(".bak.1")))
            << errors[0].toStdString();
    }
}

// A file the user made read-only is theirs to keep as it is: every save of its store is refused, logged and
// shown, and the file keeps its bytes and its mode.
TEST_F(RurireStateDataFolder, AStoreFileMadeReadOnlyIsNotWritten)
{
    for (const StoreUse& store : storeUses()) {
        SCOPED_TRACE(store.name);
        CoordinatorHarness h;
        store.writeGoodFile(h);
        const QString path = h.dataPath(store.fileName);
        // Mode 0400 still lets the owner read, so the content loads normally and only the saves
        // are refused.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
        const QByteArray before = readBytes(path);
        h.build();
        ASSERT_TRUE(store.holdsGoodContent(h.state()));

        // Both kinds of save are tried: one that builds on the held content and one that would
        // replace it as a whole.
        for (const StoreWrite* write : {&store.save, &store.writeWhole}) {
            h.newLogLines();
            EXPECT_FALSE(wentThrough(h.state(), *write));
            const QStringList errors = h.newLogLines().filter(QRegularExpression(QStringLiteral("^ERROR ")));
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errors[0].contains(path + QStringLiteral(": it is read-only")))
                << errors[0].toStdString();
        }
        EXPECT_EQ(readBytes(path), before);
        // The mode is checked along with the bytes, since a save that made the file writable first
        // would alter it even if the content ended up the same.
        EXPECT_EQ(modeOf(path), 0400u);
        // No backup, and no temporary file left.
        EXPECT_EQ(QDir(h.dataPath({}))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                      .filter(store.fileName),
            QStringList{store.fileName});
    }
}

// A read that fails for a while (out of descriptors or memory, a disk error, a signal) costs nothing: the
// file stays where it is, the problem is logged and shown, and the next start reads it.
TEST_F(RurireStateDataFolder, AReadErrorThatCanPassLeavesTheFileForTheNextStart)
{
    // Errors that concern the moment and not the content of the file, so they are no reason to
    // treat it as damaged and move it aside.
    const int passing[] = {EMFILE, ENFILE, ENOMEM, EIO, EINTR, EAGAIN};
    for (const StoreUse& store : storeUses()) {
        for (const int error : passing) {
            SCOPED_TRACE(std::string(store.name) + ", " + std::strerror(error));
            CoordinatorHarness h;
            store.writeGoodFile(h);
            const QString path = h.dataPath(store.fileName);
            const QByteArray good = readBytes(path);
            const ino_t inode = inodeOf(path);
            // Returns the error for this store's file and 0, meaning no fault, for others. It has
            // to be in place before build(), which does the first read.
            h.storeFaults.read = [&](const QString& read) { return read == path ? error : 0; };
            h.build();

            EXPECT_TRUE(store.holdsNothing(h.state()));
            EXPECT_EQ(h.state().lastError(), store.unreadable + QLatin1Char('.'));
            // The list is compared as a whole: one error line, naming the path and the system's
            // text, and saying that the file stays where it is. A damaged file would instead be
            // reported as kept under a backup name.
            EXPECT_EQ(h.logLines().filter(QRegularExpression(QStringLiteral("^ERROR "))),
                QStringList{"ERROR " + store.unreadable + ": Could not read " + path + ": "
                    + QString::fromLocal8Bit(std::strerror(error))
                    + "; it stays where it is, to be read again"});
            EXPECT_EQ(readBytes(path), good);
            // The same inode and bytes together show that the file was neither moved and copied
            // back nor written anew.
            EXPECT_EQ(inodeOf(path), inode);
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".bak")));

            // The fault is lifted before the restart, so the second start reads the untouched
            // file, holds its content and logs no error.
            h.storeFaults = {};
            h.restart();
            EXPECT_TRUE(store.holdsGoodContent(h.state()));
            EXPECT_EQ(h.logLines().filter(QRegularExpression(QStringLiteral("^ERROR "))), QStringList());
        }
    }
}

// When a file that cannot be used cannot be kept as a backup either, it is all there is of it: every save
// of its store is refused, logged and shown, until a backup can be made.
TEST_F(RurireStateDataFolder, WithNoBackupPossibleNothingIsSavedOverTheDamagedFile)
{
    for (const StoreUse& store : storeUses()) {
        SCOPED_TRACE(store.name);
        CoordinatorHarness h;
        const QString path = h.dataPath(store.fileName);
        writeBytes(path, "damaged");
        // The hook is stored in the harness with its own copy of the pointer, so the test can
        // change the answer later without installing a new hook. EROFS stands for a file system
        // that is read-only.
        const auto moveError = std::make_shared<std::atomic<int>>(EROFS);
        // Fails only the move of this store's file to its backup name; a 0 lets the move go ahead.
        h.storeFaults.keepAside
            = [path, moveError](const QString& moved) { return moved == path ? moveError->load() : 0; };
        h.build();

        EXPECT_TRUE(store.holdsNothing(h.state()));
        EXPECT_EQ(h.state().lastError(), store.unreadable + QLatin1Char('.'));
        QStringList errors = h.logLines().filter(QRegularExpression(QStringLiteral("^ERROR ")));
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors[0].endsWith("; it could not be kept as " + path
            + ".bak: Read-only file system, so it stays where it is and nothing is saved over it"))
            << errors[0].toStdString();

        for (const StoreWrite* write : {&store.save, &store.writeWhole}) {
            // The refusal is repeated on each save, not only on the first: as long as the damaged
            // file has no backup, writing a new one would destroy the last copy.
            EXPECT_FALSE(wentThrough(h.state(), *write));
            errors = h.newLogLines().filter(QRegularExpression(QStringLiteral("^ERROR ")));
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errors[0].contains(path)) << errors[0].toStdString();
            // Either wording is accepted, since the line can come from the refused save or from
            // another try at keeping the file. Both say that nothing is saved over it.
            EXPECT_TRUE(errors[0].endsWith(": Read-only file system, so nothing is saved over it")
                || errors[0].endsWith(", so it stays where it is and nothing is saved over it"))
                << errors[0].toStdString();
            EXPECT_EQ(readBytes(path), "damaged");
            // The one entry left is the damaged file itself, so a refused save leaves neither a
            // partial backup nor a temporary file behind.
            EXPECT_EQ(QDir(h.dataPath({}))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                          .filter(store.fileName),
                QStringList{store.fileName});
        }

        // Once the backup can be made, the next save makes it.
        moveError->store(0);
        EXPECT_TRUE(wentThrough(h.state(), store.writeWhole));
        EXPECT_TRUE(store.fileMatchesMemory(h));
        EXPECT_EQ(readBytes(path + QStringLiteral(".bak")), "damaged");
    }
}

} // namespace
