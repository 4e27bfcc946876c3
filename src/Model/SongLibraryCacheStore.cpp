/*
 * Loads, merges, saves and searches the song library cached in a JSON file, with an older set-list
 * file as a fallback for reading. lookupSong reads through loadLibrary, and so does mergeSongs
 * when its caller holds no library. mergeSongs only builds the result, which reaches the disk once
 * it is passed to saveLibrary. What a load learns about the cache file stays in m_file and can
 * decide whether a later save is accepted.
 */
#include "Model/SongLibraryCacheStore.h"

#include "Model/DataFolder.h"
#include "Model/IsoDate.h"
#include "Model/TextRules.h"

#include <algorithm>

using rurire::json::DecodeError;
using rurire::json::ObjectReader;

void SongLibraryCacheStore::sortByTitle(std::vector<CachedSongTrigger>& songs)
{
    rurire::TitleOrder().sort(songs, [](const CachedSongTrigger& song) { return song.title; });
}

SongLibraryCacheStore::SongLibraryCacheStore()
    : SongLibraryCacheStore(rurire::defaultDataFile(QStringLiteral("song-library.json")),
        rurire::defaultDataFile(QStringLiteral("latest-setlist.json")))
{
}

SongLibraryCacheStore::SongLibraryCacheStore(
    QString filePath, QString legacySetlistPath, StoreFileFaults faults)
    : m_file(std::move(filePath), std::move(faults))
    , m_legacySetlistPath(std::move(legacySetlistPath))
{
}

StoreLoad<std::optional<CachedSongLibrary>> SongLibraryCacheStore::loadLibrary() const
{
    StoreLoad<std::optional<CachedSongLibrary>> loaded = m_file.loadJson<CachedSongLibrary>();
    // The problem is left in place when the set list fills the value, so a caller can receive a
    // library and a problem together and has to look at both.
    if (!loaded.value)
        loaded.value = loadLegacySetlist();
    return loaded;
}

std::optional<CachedSongLibrary> SongLibraryCacheStore::loadLegacySetlist() const
{
    // A set list that cannot be read or decoded counts as absent: both errors end here, and
    // loadLibrary reports only problems of the cache file.
    try {
        const std::optional<QByteArray> bytes = rurire::readStoreFile(m_legacySetlistPath);
        if (!bytes)
            return std::nullopt;
        const ObjectReader r(rurire::json::parse(*bytes));
        // The values are matched to members by position, so this list must follow the member order
        // of CachedSongLibrary.
        CachedSongLibrary library{std::nullopt, std::nullopt, r.optional<QString>("bandName"), std::nullopt,
            r.required<std::vector<CachedSongTrigger>>("songs"), r.required<QDateTime>("syncedAt")};
        sortByTitle(library.songs);
        return library;
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

CachedSongLibrary SongLibraryCacheStore::mergeSongs(const std::optional<CachedSongLibrary>& held,
    const std::vector<CachedSongTrigger>& songs, const std::optional<QString>& libraryId,
    const std::optional<QString>& bandId, const std::optional<QString>& bandName) const
{
    CachedSongLibrary library;
    if (held) {
        library = *held;
    } else {
        // The problem is tested before the value because the set list may have supplied a value
        // although the cache file failed. The set list is therefore merged into only when the
        // cache file is missing.
        StoreLoad<std::optional<CachedSongLibrary>> loaded = loadLibrary();
        // Merging into nothing would save a library that has lost every song of the file.
        if (loaded.problem)
            throw *loaded.problem;
        if (loaded.value)
            library = std::move(*loaded.value);
    }
    for (const CachedSongTrigger& song : songs) {
        // The search covers songs appended earlier in this loop, so a repeated id does not add a
        // second entry. Cached A, B with incoming B2, C, C2, where B2 and C2 repeat the ids of B
        // and C, gives A, B2, C2 before sorting.
        const auto cached = std::find_if(library.songs.begin(), library.songs.end(),
            [&](const CachedSongTrigger& other) { return other.songId == song.songId; });
        if (cached != library.songs.end())
            *cached = song;
        else
            library.songs.push_back(song);
    }
    if (libraryId)
        library.libraryId = libraryId;
    if (bandId)
        library.bandId = bandId;
    if (bandName)
        library.bandName = bandName;
    sortByTitle(library.songs);
    // The file holds whole seconds; so does the library handed back.
    library.syncedAt = rurire::iso8601::now();
    return library;
}

void SongLibraryCacheStore::saveLibrary(const CachedSongLibrary& library) const
{
    // Every library saved is whole: the phone's, or one merged into what the bridge holds or has just read.
    m_file.saveJson(library, rurire::StoreSave::replace);
}

std::optional<StoreError> SongLibraryCacheStore::clear() const
{
    // The set list has to go as well, or the next loadLibrary would bring its songs back.
    const std::optional<StoreError> cacheFailure = rurire::removeStoreFile(m_file.path());
    const std::optional<StoreError> legacyFailure = rurire::removeStoreFile(m_legacySetlistPath);
    if (cacheFailure && legacyFailure)
        return StoreError(cacheFailure->description() + QLatin1Char(' ') + legacyFailure->description());
    return cacheFailure ? cacheFailure : legacyFailure;
}

StoreLoad<std::optional<CachedSongTrigger>> SongLibraryCacheStore::lookupSong(const QString& songId) const
{
    StoreLoad<std::optional<CachedSongLibrary>> loaded = loadLibrary();
    // The problem travels with the result even when no song is found, so a caller can tell an
    // unknown id from a cache file that could not be used.
    StoreLoad<std::optional<CachedSongTrigger>> found{std::nullopt, std::move(loaded.problem)};
    if (!loaded.value)
        return found;
    const std::vector<CachedSongTrigger>& songs = loaded.value->songs;
    const auto song = std::find_if(
        songs.begin(), songs.end(), [&](const CachedSongTrigger& cached) { return cached.songId == songId; });
    if (song != songs.end())
        found.value = *song;
    return found;
}
