#pragma once

// The song cache: the cached library's store, its writer, and its changes (library and set-list sync from
// the phone, the window's clear) one at a time in the order they came; and the lookup of a cached song.
// Writes the published library through the coordinator's RurirePublished. Main thread; the writer's thread.

#include "Coordinator/RurireCommandRecord.h"
#include "Coordinator/RurirePublished.h"
#include "Coordinator/SongSyncConversion.h"
#include "Model/RurireMessages.h"
#include "Model/RurireModels.h"
#include "Model/RurireResults.h"
#include "Model/StoreFiles.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SongLibraryCacheStore;
class SongLibraryWriter;

class RurireSongCache
{
public:
    // What the song cache uses of the coordinator's; each outlives it.
    struct Uses
    {
        RurirePublished& published;
        RurireCommandRecord& record;
        RurireLogger& logger;
    };

    // `beforeEachWrite`, for tests, runs on the writer's thread before each write or clear of the cache.
    RurireSongCache(
        Uses uses, std::unique_ptr<SongLibraryCacheStore> store, std::function<void()> beforeEachWrite);
    // Lets a write in flight finish; its outcome and the changes still waiting are dropped.
    ~RurireSongCache();
    RurireSongCache(const RurireSongCache&) = delete;
    RurireSongCache& operator=(const RurireSongCache&) = delete;

    // The library as the cache's files hold it, read while the coordinator is built.
    StoreLoad<std::optional<CachedSongLibrary>> loadLibrary() const;

    // Library and set-list sync, from the phone, and the clear of the cached songs: the changes of the cache.
    // A library sync replaces the whole cache; a set-list sync merges its songs into it. The changes run one
    // at a time in the order they were asked for, each on the library the one before left; the library is
    // written off the main thread, and a change's result, published fields and log lines come once its write
    // has finished. `done` then receives the result, or none when the body did not decode (then nothing is
    // logged or changed). A change still waiting when the coordinator goes is dropped without a result.
    using SyncCompletion = std::function<void(const std::optional<SetlistSyncResult>& result)>;
    void syncSongLibraryFromAPI(RurireSongLibrarySyncRequest request, SyncCompletion done);
    // The body as the phone sent it, read when its turn comes, each song converted as soon as it is read.
    void syncSongLibraryFromJSON(QByteArray body, SyncCompletion done);
    void syncSetlistFromAPI(RurireSetlistSyncRequest request, SyncCompletion done);
    void syncSetlistFromJSON(QByteArray body, SyncCompletion done);
    void clearCachedSongs(std::function<void()> done = {});
    // The first cached song whose id is exactly `songId`: from memory, else read again from the cache files.
    std::optional<CachedSongTrigger> lookupCachedSong(const QString& songId);

private:
    // The changes of the song cache, one at a time: `change` runs at its turn and calls endSongCacheChange
    // once it has applied, at once or when its write has finished.
    void changeSongCacheInTurn(std::function<void()> change);
    void startWaitingSongCacheChange();
    void endSongCacheChange();
    void finishSongCacheChange(const SyncCompletion& done, const std::optional<SetlistSyncResult>& result);
    SetlistSyncResult setlistSyncFailure(const QString& message, RurireErrorCode errorCode);
    SetlistSyncResult syncStoreFailure(
        const QString& failure, RurireErrorCode errorCode, const StoreError& error);
    void addLibrarySong(const RurireSongLibrarySong& song, std::vector<CachedSongTrigger>& songs,
        HeldSyncWarnings& held, const SyncWarningSink& warn);
    void finishSongLibrarySync(const RurireSongLibrarySyncRequest& request,
        std::vector<CachedSongTrigger> songs, bool songsSent, HeldSyncWarnings held,
        const SyncCompletion& done);
    void mergeSetlist(const RurireSetlistSyncRequest& request, const SyncCompletion& done);
    void logSyncReceived(const QString& line, const HeldSyncWarnings& held);

    RurirePublished& m_published;
    RurireCommandRecord& m_record;
    RurireLogger& m_logger;
    // The writer's outcomes and the next change are posted here; it goes after the writer, and what was
    // posted to it goes with it, so nothing posted reaches a destroyed song cache.
    QObject m_context;
    std::unique_ptr<SongLibraryCacheStore> m_songLibraryCacheStore;
    std::unique_ptr<SongLibraryWriter> m_songLibraryWriter; // lets a write in flight finish when it goes
    std::deque<std::function<void()>> m_waitingSongCacheChanges;
    bool m_isSongCacheChanging = false;
};
