#pragma once

#include "Model/RurireModels.h"
#include "Model/StoreFiles.h"

#include <QString>

#include <optional>
#include <vector>

// Keeps the song library last received from the phone in "song-library.json" (pretty-printed, ISO-8601
// dates). While that file is missing or unreadable, the set list that older versions kept in
// "latest-setlist.json" stands in for it; that file is read and removed, never written. Every operation
// reads the files again.
class SongLibraryCacheStore
{
public:
    // Both files in the data folder.
    SongLibraryCacheStore();
    // An empty path means there is no such file: it reads nothing and saving to it raises. Copies share
    // what the store has learnt of its cache file (see StoreFile).
    SongLibraryCacheStore(QString filePath, QString legacySetlistPath, StoreFileFaults faults = {});

    // The order the cache keeps its songs in: by title, stable, locale-aware and case-insensitive.
    static void sortByTitle(std::vector<CachedSongTrigger>& songs);

    const QString& filePath() const { return m_file.path(); }
    const QString& legacySetlistPath() const { return m_legacySetlistPath; }

    // The cached library as stored, else the legacy set list with its songs in title order, else none. A
    // cache file that cannot be read or used is told as the problem (see StoreFile for what becomes of it).
    StoreLoad<std::optional<CachedSongLibrary>> loadLibrary() const;

    // Merges the songs into `held`, the library the caller holds, or without one into the loaded library: a
    // song replaces the first one with the same songId whole, or is appended. Each id or name given replaces
    // the stored one; cues are kept. The songs end up in title order and syncedAt is now (whole seconds).
    // Returns the library without saving it. Raises StoreError, with none held, when the cache file could not
    // be read or used (nothing is merged).
    CachedSongLibrary mergeSongs(const std::optional<CachedSongLibrary>& held,
        const std::vector<CachedSongTrigger>& songs, const std::optional<QString>& libraryId,
        const std::optional<QString>& bandId, const std::optional<QString>& bandName) const;

    // Writes the whole library, in place of what the cache file held. Raises StoreError, also when a cache
    // file that could not be used stays where it is; the legacy file is left alone.
    void saveLibrary(const CachedSongLibrary& library) const;

    // Removes both files, the second even when the first could not be removed. Gives the failure, if any; a
    // file that is not there is no failure.
    [[nodiscard]] std::optional<StoreError> clear() const;

    // The first song, in stored order, whose songId is exactly `songId`; read as loadLibrary reads.
    StoreLoad<std::optional<CachedSongTrigger>> lookupSong(const QString& songId) const;

private:
    std::optional<CachedSongLibrary> loadLegacySetlist() const;

    rurire::StoreFile m_file;
    QString m_legacySetlistPath;
};
