/*
 * Runs the song cache store against real files in a temporary folder, covering saving, loading,
 * merging, lookup and clearing. The store works with two paths, a JSON cache and a legacy set list
 * that answers when the cache is missing or does not decode. Loads return a value that may come
 * with a problem, clear returns an optional error, and failed saves and merges throw StoreError.
 * The fixture gives each test its own folder and a fixed locale, so tests share no files and title
 * order is predictable.
 */
#include "Model/SongLibraryCacheStore.h"

#include "StoreTestFiles.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

namespace {

using namespace storetest;

QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Keeps the order of the songs, so comparing the result checks sorting as well as content.
std::vector<QString> titles(const std::vector<CachedSongTrigger>& songs)
{
    std::vector<QString> result;
    for (const CachedSongTrigger& s : songs)
        result.push_back(s.title);
    return result;
}

// Builds a legacy file with a band name, songs and sync time but no library id, band id or cues.
// Libraries loaded from it therefore leave those three unset.
QByteArray legacySetlist(const std::vector<CachedSongTrigger>& songs)
{
    return rurire::json::pretty(rurire::json::ObjectWriter()
                                    .set("bandName", QStringLiteral("Legacy Band"))
                                    .set("songs", songs)
                                    .set("syncedAt", utc(2023, 3, 4, 5, 6, 7)));
}

// A set-list sync's work on the store: the merge, then the save.
CachedSongLibrary upsertSongs(const SongLibraryCacheStore& store,
    const std::optional<CachedSongLibrary>& held, const std::vector<CachedSongTrigger>& songs,
    const std::optional<QString>& libraryId, const std::optional<QString>& bandId,
    const std::optional<QString>& bandName)
{
    // The returned library is the in-memory result, which callers compare with a fresh load to
    // check the save. If either step throws, nothing is returned.
    CachedSongLibrary library = store.mergeSongs(held, songs, libraryId, bandId, bandName);
    store.saveLibrary(library);
    return library;
}

// Title order follows the current locale; pin one that has real collation rules.
class SongLibraryCacheStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale belongs to the whole process, so it is put back for tests that run later.
    void TearDown() override { QLocale::setDefault(previousLocale); }

    // A default-constructed QLocale takes the current default. Members are initialized before
    // SetUp runs, so this captures the locale before it is changed.
    QLocale previousLocale;
    // The members below are initialized in declaration order and each builds on earlier ones, so
    // dir must stay ahead of folder, and both paths ahead of store. The folder itself is not
    // created here, which lets a test check how saving creates it.
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/data");
    QString path = folder + QStringLiteral("/song-library.json");
    QString legacyPath = folder + QStringLiteral("/latest-setlist.json");
    SongLibraryCacheStore store{path, legacyPath};
};

TEST_F(SongLibraryCacheStoreTest, WhatIsSavedReadsBackEqualFromAReadableFile)
{
    CachedSongTrigger full{QStringLiteral("s1"), QStringLiteral("Zulu"), QStringLiteral("Artist"), 4,
        MidiTrigger{true, 60, QStringLiteral("C3"), 2, 100, 250},
        CachedSongSegue{true, QStringLiteral("Into Alpha"), std::nullopt, 12, GlobalCommandAction::next},
        utc(2024, 5, 1, 12, 34, 56)};
    const CachedLibraryCue cue{QStringLiteral("c1"), QStringLiteral("intro"), QStringLiteral("Count-in"),
        std::nullopt, 8, GlobalCommandAction::play};
    // Stored order is kept as it is, not re-sorted.
    const CachedSongLibrary withCues{QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("Band"),
        std::vector{cue}, {full, cachedSong("s2", "alpha")}, utc(2024, 6, 1, 8, 0, 0)};
    const CachedSongLibrary withoutCues{
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, utc(2024, 6, 1, 8, 0, 0)};
    const CachedSongLibrary emptyCues{std::nullopt, std::nullopt, std::nullopt,
        std::vector<CachedLibraryCue>{}, {}, utc(2024, 6, 1, 8, 0, 0)};

    // The three libraries differ in having cues, no cue list and an empty cue list. Each save
    // replaces the previous file, and the load must tell the three apart.
    for (const CachedSongLibrary& library : {withCues, withoutCues, emptyCues}) {
        store.saveLibrary(library);
        EXPECT_EQ(store.loadLibrary().value, library);
    }

    // The loop ended with the library whose cue list is empty, so the full one is written again
    // before its text is examined.
    store.saveLibrary(withCues);
    const QByteArray text = readBytes(path);
    EXPECT_TRUE(text.contains("\n    \"bandId\": \"B\""));
    EXPECT_TRUE(text.contains("\"updatedAt\": \"2024-05-01T12:34:56Z\""));
    EXPECT_FALSE(text.contains("null"));
    // Keys are sorted by name, which keeps the layout of the file independent of member order.
    EXPECT_TRUE(keysAppearInOrder(text, {"bandId", "bandName", "cues", "libraryId", "songs", "syncedAt"}));
    // Just the owner may read or write the file and enter the folder. The entry check below also
    // shows that a successful save leaves no temporary or backup file behind.
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("song-library.json")});
}

TEST_F(SongLibraryCacheStoreTest, TheLegacySetlistStandsInWhileThereIsNoCache)
{
    const QByteArray legacy
        = legacySetlist({cachedSong("1", "beta"), cachedSong("2", "Alpha"), cachedSong("3", "alpha")});
    writeBytes(legacyPath, legacy);

    const std::optional<CachedSongLibrary> library = store.loadLibrary().value;

    ASSERT_TRUE(library);
    // The legacy list is sorted on load. "Alpha" and "alpha" count as equal apart from case and
    // keep their file order.
    EXPECT_EQ(titles(library->songs), (std::vector<QString>{"Alpha", "alpha", "beta"}));
    EXPECT_EQ(library->bandName, QStringLiteral("Legacy Band"));
    EXPECT_EQ(library->syncedAt, utc(2023, 3, 4, 5, 6, 7));
    EXPECT_FALSE(library->libraryId);
    EXPECT_FALSE(library->bandId);
    EXPECT_FALSE(library->cues);
    // Loading from the legacy file is read-only: it neither creates a cache nor changes or moves
    // the old file.
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("latest-setlist.json")});
    EXPECT_EQ(readBytes(legacyPath), legacy);
}

TEST_F(SongLibraryCacheStoreTest, ACorruptCacheFallsBackToTheLegacySetlistAndTheNextMergeStartsFromIt)
{
    const QByteArray legacy = legacySetlist({cachedSong("1", "beta"), cachedSong("2", "Alpha")});
    writeBytes(legacyPath, legacy);
    writeBytes(path, R"({"songs":[{"songId":"x"}],"syncedAt":"2024-01-01T00:00:00Z"})");

    // The bytes are taken before the load, because loading a cache that does not decode moves it
    // to the ".bak" path.
    const QByteArray corrupt = readBytes(path);
    const StoreLoad<std::optional<CachedSongLibrary>> loaded = store.loadLibrary();
    ASSERT_TRUE(loaded.value.has_value());
    EXPECT_EQ(titles(loaded.value->songs), (std::vector<QString>{"Alpha", "beta"}));
    // A value and a problem can arrive together: the legacy songs are usable while the problem
    // still names the bad file and the field that failed.
    ASSERT_TRUE(loaded.problem.has_value());
    EXPECT_TRUE(loaded.problem->description().startsWith(path + " does not decode: songs[0].title: missing"))
        << loaded.problem->what();
    EXPECT_EQ(readBytes(path + QStringLiteral(".bak")), corrupt);
    // The load has already moved the bad cache aside, so this merge finds just the legacy list and
    // starts from it. A merge that meets the bad file itself throws instead.
    const CachedSongLibrary merged = upsertSongs(
        store, std::nullopt, {cachedSong("3", "Gamma")}, std::nullopt, std::nullopt, std::nullopt);

    EXPECT_EQ(titles(merged.songs), (std::vector<QString>{"Alpha", "beta", "Gamma"}));
    EXPECT_EQ(merged.bandName, QStringLiteral("Legacy Band"));
    EXPECT_EQ(store.loadLibrary().value, merged);
    EXPECT_EQ(readBytes(legacyPath), legacy);
}

TEST_F(SongLibraryCacheStoreTest, AMergeStartsFromTheHeldLibraryAndWithoutOneRefusesAnUnreadableFile)
{
    const CachedSongLibrary held{QStringLiteral("L"), std::nullopt, QStringLiteral("Held"),
        std::vector<CachedLibraryCue>{}, {cachedSong("1", "a"), cachedSong("2", "b")},
        utc(2024, 1, 1, 0, 0, 0)};
    // The file says otherwise, or is not there at all: what is held counts.
    store.saveLibrary({std::nullopt, std::nullopt, std::nullopt, std::nullopt, {cachedSong("9", "z")},
        utc(2024, 1, 1, 0, 0, 0)});
    const CachedSongLibrary merged
        = upsertSongs(store, held, {cachedSong("3", "c")}, std::nullopt, std::nullopt, std::nullopt);
    // "z" from the file is absent: a held library is the whole starting point and is not combined
    // with what is on disk. The save then overwrites that file.
    EXPECT_EQ(titles(merged.songs), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_EQ(merged.libraryId, QStringLiteral("L"));
    EXPECT_EQ(store.loadLibrary().value, merged);

    // Nothing held and a file that cannot be read: no merge, no save, the file kept aside.
    writeBytes(legacyPath, legacySetlist({cachedSong("7", "Legacy")}));
    writeBytes(path, "{\"songs\":[");
    // A valid legacy list is present, but the merge does not fall back to it when it finds the
    // cache unreadable itself. Throwing keeps the save in upsertSongs from being reached.
    EXPECT_THROW(
        upsertSongs(store, std::nullopt, {cachedSong("3", "c")}, std::nullopt, std::nullopt, std::nullopt),
        StoreError);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readBytes(path + QStringLiteral(".bak")), "{\"songs\":[");
}

TEST_F(SongLibraryCacheStoreTest, ALegacyFileThatDoesNotDecodeGivesNothing)
{
    // The four inputs lack the sync time, lack the songs, have an array at the top, or are not
    // JSON. None yields a partial library.
    for (const QByteArray& legacy :
        {QByteArray(R"({"songs":[]})"), QByteArray(R"({"syncedAt":"2024-01-01T00:00:00Z"})"),
            QByteArray("[]"), QByteArray("not json")}) {
        writeBytes(legacyPath, legacy);
        EXPECT_FALSE(store.loadLibrary().value) << legacy.toStdString();
    }
}

TEST_F(SongLibraryCacheStoreTest, WithNeitherFileThereIsNoLibraryUntilTheFirstMerge)
{
    EXPECT_FALSE(store.loadLibrary().value);
    EXPECT_FALSE(store.lookupSong(QStringLiteral("1")).value);

    // The last three arguments are library id, band id and band name. With no earlier library to
    // take them from, those passed as nullopt stay unset.
    const CachedSongLibrary library = upsertSongs(store, std::nullopt,
        {cachedSong("2", "b"), cachedSong("1", "a")}, QStringLiteral("L"), std::nullopt, std::nullopt);

    EXPECT_EQ(titles(library.songs), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(library.libraryId, QStringLiteral("L"));
    EXPECT_FALSE(library.bandId);
    EXPECT_FALSE(library.bandName);
    EXPECT_FALSE(library.cues);
    EXPECT_FALSE(QFileInfo::exists(legacyPath));
}

TEST_F(SongLibraryCacheStoreTest, MergingReplacesSongsWholeAppendsNewOnesAndKeepsTheRest)
{
    CachedSongTrigger cachedBeta = cachedSong("s1", "Beta");
    // The trigger and memory location exist just on the cached song. The incoming "s1" lacks both,
    // so the merge must lose them if it replaces the song whole.
    cachedBeta.midi = MidiTrigger{true, 60, std::nullopt, 1, 100, std::nullopt};
    cachedBeta.memoryLocation = 9;
    store.saveLibrary({QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("Old Band"),
        std::vector<CachedLibraryCue>{}, {cachedBeta, cachedSong("s2", "alpha")}, utc(2020, 1, 1, 0, 0, 0)});

    // The second of slack allows for a sync time cut to whole seconds: a merge at 12:00:00.700 may
    // be stamped 12:00:00.000, before the clock reading taken here.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const CachedSongLibrary merged = upsertSongs(store, std::nullopt,
        {cachedSong("s1", "Beta"), cachedSong("s3", "Gamma"), cachedSong("s3", "Gamma again")}, std::nullopt,
        std::nullopt, std::nullopt);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    // Of the two incoming songs with id "s3" the later one wins and a single entry remains. The
    // untouched "s2" is kept, and the result is sorted by title.
    EXPECT_EQ(merged.songs,
        (std::vector{cachedSong("s2", "alpha"), cachedSong("s1", "Beta"), cachedSong("s3", "Gamma again")}));
    EXPECT_EQ(merged.libraryId, QStringLiteral("L"));
    EXPECT_EQ(merged.bandId, QStringLiteral("B"));
    EXPECT_EQ(merged.bandName, QStringLiteral("Old Band"));
    EXPECT_EQ(merged.cues, std::vector<CachedLibraryCue>{});
    EXPECT_GE(merged.syncedAt, before);
    EXPECT_LE(merged.syncedAt, after);
    EXPECT_EQ(store.loadLibrary().value, merged);

    // An empty song list changes no songs. Ids and names that are passed replace the stored ones,
    // while nullopt means keep, so the band id is still "B".
    const CachedSongLibrary renamed
        = upsertSongs(store, std::nullopt, {}, QStringLiteral("L2"), std::nullopt, QStringLiteral("New"));
    EXPECT_EQ(renamed.bandName, QStringLiteral("New"));
    EXPECT_EQ(renamed.libraryId, QStringLiteral("L2"));
    EXPECT_EQ(renamed.bandId, QStringLiteral("B"));
    EXPECT_EQ(renamed.songs, merged.songs);
}

TEST_F(SongLibraryCacheStoreTest, TitleOrderIsStableCaseInsensitiveAndFollowsTheLocale)
{
    const CachedSongLibrary library = upsertSongs(store, std::nullopt,
        {cachedSong("1", "Zoe"), cachedSong("2", "\u00e9mile"), cachedSong("3", "Song 2"),
            cachedSong("4", "\u00c1bc"), cachedSong("5", "abc"), cachedSong("6", "Song 10"),
            cachedSong("7", "ABC")},
        std::nullopt, std::nullopt, std::nullopt);

    // "abc" and "ABC" tie and stay in input order, and the accented titles sort beside their base
    // letters instead of after "Zoe". Digits are compared one by one, not as numbers, so "Song 10"
    // precedes "Song 2".
    EXPECT_EQ(titles(library.songs),
        (std::vector<QString>{"abc", "ABC", "\u00c1bc", "\u00e9mile", "Song 10", "Song 2", "Zoe"}));
}

TEST_F(SongLibraryCacheStoreTest, LookupMatchesTheSongIdExactly)
{
    store.saveLibrary({std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        {cachedSong("id", "First"), cachedSong("id", "Second")}, utc(2024, 1, 1, 0, 0, 0)});

    // Saving does not remove duplicate ids, and lookup returns the first match. Spaces and letter
    // case in the id are significant.
    EXPECT_EQ(store.lookupSong(QStringLiteral("id")).value, cachedSong("id", "First"));
    EXPECT_FALSE(store.lookupSong(QStringLiteral(" id")).value);
    EXPECT_FALSE(store.lookupSong(QStringLiteral("ID")).value);

    // Without a readable cache the legacy set list answers.
    QFile::remove(path);
    writeBytes(legacyPath, legacySetlist({cachedSong("old", "Legacy")}));
    EXPECT_EQ(store.lookupSong(QStringLiteral("old")).value, cachedSong("old", "Legacy"));
}

TEST_F(SongLibraryCacheStoreTest, ClearRemovesBothFilesAndReportsOnlyARealFailure)
{
    // Files that do not exist are no failure, so clearing an unused store returns no error.
    EXPECT_FALSE(store.clear());

    store.saveLibrary({std::nullopt, std::nullopt, std::nullopt, std::nullopt, {cachedSong("1", "a")},
        utc(2024, 1, 1, 0, 0, 0)});
    writeBytes(legacyPath, legacySetlist({cachedSong("2", "b")}));
    EXPECT_FALSE(store.clear());
    // The legacy file has to go as well; otherwise this load would bring the old set list back
    // after a clear.
    EXPECT_FALSE(store.loadLibrary().value);
    EXPECT_EQ(folderEntries(folder), QStringList());

    // Something that cannot be removed sits where the cache file belongs; the legacy file still goes.
    writeBytes(path + QStringLiteral("/inside"), "x");
    writeBytes(legacyPath, legacySetlist({cachedSong("2", "b")}));
    // The blocked cache path now is a folder with a file in it, so removing it as a file fails.
    // The error is returned, not thrown, and names that path.
    const std::optional<StoreError> failure = store.clear();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->description().contains(path)) << failure->what();
    EXPECT_FALSE(QFileInfo::exists(legacyPath));
}

// A date whose UTC form has five digits would leave a file that no load can read.
TEST_F(SongLibraryCacheStoreTest, ADateOutsideTheWritableYearsIsRefusedAndTheFileStaysReadable)
{
    const CachedSongLibrary kept{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        {cachedSong("1", "a")}, utc(2024, 1, 1, 0, 0, 0)};
    store.saveLibrary(kept);
    const QByteArray before = readBytes(path);

    CachedSongTrigger late = cachedSong("2", "b");
    // One second after the end of 9999 is the start of year 10000, the first instant that no
    // longer fits four digits.
    late.updatedAt = utc(9999, 12, 31, 23, 59, 59).addSecs(1);
    CachedSongLibrary undated = kept;
    // A default-constructed QDateTime is invalid. Saving must refuse it too, since the sync time
    // is required when the file is read.
    undated.syncedAt = QDateTime();
    EXPECT_THROW(
        upsertSongs(store, std::nullopt, {late}, std::nullopt, std::nullopt, std::nullopt), StoreError);
    EXPECT_THROW(store.saveLibrary(undated), StoreError);
    // Both attempts failed before the file was changed, so its bytes are the same and the earlier
    // library still loads.
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(store.loadLibrary().value, kept);

    // Nor does a file holding such a date read as a library.
    writeBytes(path,
        R"({"songs":[{"songId":"1","title":"a","updatedAt":"9999-12-31T23:59:59-01:00"}],)"
        R"("syncedAt":"2024-01-01T00:00:00Z"})");
    // The text has a four-digit year, but 23:59:59 at offset -01:00 is 00:59:59 UTC on the next
    // day, which falls in year 10000. The limit applies to the UTC form, and there is no legacy
    // file to stand in.
    EXPECT_EQ(store.loadLibrary().value, std::nullopt);
}

TEST_F(SongLibraryCacheStoreTest, SavingWhereTheFolderCannotBeMadeRaisesAndChangesNothing)
{
    // A plain file with the folder's name makes creating the folder impossible without relying on
    // permissions.
    const QString blocked = dir.path() + QStringLiteral("/blocked");
    writeBytes(blocked, "a file where the folder belongs");
    const QByteArray legacy = legacySetlist({cachedSong("1", "a")});
    writeBytes(legacyPath, legacy);
    const SongLibraryCacheStore blockedStore{blocked + QStringLiteral("/song-library.json"), legacyPath};

    EXPECT_THROW(blockedStore.saveLibrary(
                     {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, utc(2024, 1, 1, 0, 0, 0)}),
        StoreError);
    // The legacy list is readable and could serve as a starting point, but the result has nowhere
    // to be saved, so the error still reaches the caller.
    EXPECT_THROW(upsertSongs(blockedStore, std::nullopt, {cachedSong("2", "b")}, std::nullopt, std::nullopt,
                     std::nullopt),
        StoreError);
    EXPECT_EQ(readBytes(blocked), "a file where the folder belongs");
    EXPECT_EQ(readBytes(legacyPath), legacy);
    // Reading needs no folder for the cache: the blocked path counts as having no usable cache,
    // and the legacy list answers.
    EXPECT_EQ(titles(blockedStore.loadLibrary().value->songs), std::vector<QString>{"a"});
}

} // namespace
