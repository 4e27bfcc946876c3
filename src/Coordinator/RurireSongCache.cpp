/*
 * Queues the changes to the cached song library and carries each one from the phone's request to
 * the published result. A public call wraps its work in a closure and hands it to
 * changeSongCacheInTurn; at its turn the closure converts the songs, gives the new library to the
 * writer and returns. The writer's callback then logs, publishes, answers through done and ends
 * the change, which lets the next one start. Each path through a change has to reach
 * endSongCacheChange exactly once: missed, the queue stands still; doubled, two changes could
 * overlap. Lookups do not queue.
 */
#include "Coordinator/RurireSongCache.h"

#include "Coordinator/SongLibraryWriter.h"
#include "Model/IsoDate.h"
#include "Model/Json.h"
#include "Model/QueuedCall.h"
#include "Model/RurireTexts.h"
#include "Model/SongLibraryCacheStore.h"
#include "Model/TextRules.h"

#include <algorithm>
#include <utility>

using Field = RurirePublished::Field;

namespace {

// Songs whose segue is on and has a MIDI trigger that is on.
qsizetype segueCount(const std::vector<CachedSongTrigger>& songs)
{
    // The segue and its MIDI part are tested for presence before their flags are read. Of three
    // songs, one with its segue off, one with a segue but no MIDI part and one with both on, the
    // count is 1.
    return std::count_if(songs.begin(), songs.end(), [](const CachedSongTrigger& song) {
        return song.segue && song.segue->enabled && song.segue->midi && song.segue->midi->enabled;
    });
}

// The start of the message for the phone, left without a full stop because the callers add where
// the songs came from. 12 songs and 3 segues give "Synced 12 songs, 3 segues"; with no segues the
// second part is left out.
QString syncedSongsText(qsizetype songs, qsizetype segues)
{
    QString text = QStringLiteral("Synced ") + QString::number(songs) + QStringLiteral(" songs");
    if (segues > 0)
        text += QStringLiteral(", ") + QString::number(segues) + QStringLiteral(" segues");
    return text;
}

} // namespace

// The writer is built from the store and the address of m_context, so `store` must not be null and
// both members have to stay declared before the writer.
RurireSongCache::RurireSongCache(
    Uses uses, std::unique_ptr<SongLibraryCacheStore> store, std::function<void()> beforeEachWrite)
    : m_published(uses.published)
    , m_record(uses.record)
    , m_logger(uses.logger)
    , m_songLibraryCacheStore(std::move(store))
    , m_songLibraryWriter(std::make_unique<SongLibraryWriter>(
          *m_songLibraryCacheStore, &m_context, std::move(beforeEachWrite)))
{
}

// Defined here because the header only declares the store and the writer, and their unique_ptrs
// need the whole types to delete them.
RurireSongCache::~RurireSongCache() = default;

StoreLoad<std::optional<CachedSongLibrary>> RurireSongCache::loadLibrary() const
{
    return m_songLibraryCacheStore->loadLibrary();
}

// With no change under way, `change` runs inside this call. A request that fails before its write,
// such as an empty body, therefore has its `done` called before the sync method returns.
void RurireSongCache::changeSongCacheInTurn(std::function<void()> change)
{
    m_waitingSongCacheChanges.push_back(std::move(change));
    startWaitingSongCacheChange();
}

void RurireSongCache::startWaitingSongCacheChange()
{
    // Both a new request and the call posted by endSongCacheChange come here, and the first to
    // arrive takes the front change. If B waits when A ends and C is asked for before the posted
    // call runs, B starts at once; the posted call then returns if B is still writing, or starts C
    // if B has ended.
    if (m_isSongCacheChanging || m_waitingSongCacheChanges.empty())
        return;
    // Set before the change runs, since a change may end inside the call and clear the flag; set
    // afterwards, it would stay true and hold up the queue for good.
    m_isSongCacheChanging = true;
    // Taken out of the queue before it runs: the closure must stay alive through its own call,
    // while a `done` called from it may add to the queue.
    const std::function<void()> change = std::move(m_waitingSongCacheChanges.front());
    m_waitingSongCacheChanges.pop_front();
    change();
}

// The next change starts from the event loop, so a note that came during this one's write is answered first.
void RurireSongCache::endSongCacheChange()
{
    m_isSongCacheChanging = false;
    if (!m_waitingSongCacheChanges.empty())
        rurire::postTo(&m_context, [this] { startWaitingSongCacheChange(); });
}

void RurireSongCache::finishSongCacheChange(
    const SyncCompletion& done, const std::optional<SetlistSyncResult>& result)
{
    // The change still counts as running while `done` is called, so a sync asked for from inside
    // it waits in the queue instead of starting within this one.
    done(result);
    endSongCacheChange();
}

// Records the failure and builds the answer, for both kinds of sync. It neither calls `done` nor
// ends the change; the caller passes the result on to finishSongCacheChange.
SetlistSyncResult RurireSongCache::setlistSyncFailure(const QString& message, RurireErrorCode errorCode)
{
    m_record.recordFailedCommand(QStringLiteral("Setlist Sync"), message, &RurireLogger::error, message);
    return {.ok = false, .message = message, .errorCode = errorCode};
}

// A merge or write that failed: its cause in the log, then the failure the phone is answered with.
SetlistSyncResult RurireSongCache::syncStoreFailure(
    const QString& failure, RurireErrorCode errorCode, const StoreError& error)
{
    // `failure` has to end in a full stop, which is cut off to make room for the cause: "Could not
    // sync songs from Tavi." is logged as "Could not sync songs from Tavi: " and the description.
    // The phone gets the sentence without the cause.
    m_logger.error(failure.chopped(1) + QStringLiteral(": ") + error.description());
    return setlistSyncFailure(failure, errorCode);
}

void RurireSongCache::syncSongLibraryFromAPI(RurireSongLibrarySyncRequest request, SyncCompletion done)
{
    changeSongCacheInTurn([this, request = std::move(request), done = std::move(done)] {
        std::vector<CachedSongTrigger> songs;
        HeldSyncWarnings held;
        if (request.songs) {
            songs.reserve(request.songs->size());
            const SyncWarningSink warn = held.sink();
            for (const RurireSongLibrarySong& song : *request.songs)
                addLibrarySong(song, songs, held, warn);
        }
        // Whether songs were sent is judged by the request, not by what was converted. Three songs
        // that all fail to convert still count as sent, and the cache is then replaced by a
        // library without songs.
        finishSongLibrarySync(
            request, std::move(songs), request.songs && !request.songs->empty(), std::move(held), done);
    });
}

void RurireSongCache::syncSongLibraryFromJSON(QByteArray body, SyncCompletion done)
{
    // The closure is mutable so that the body can be moved out of it when its turn comes.
    changeSongCacheInTurn([this, body = std::move(body), done = std::move(done)]() mutable {
        std::vector<CachedSongTrigger> songs;
        bool songsSent = false;
        HeldSyncWarnings held;
        std::optional<RurireSongLibrarySyncRequest> request;
        if (!body.isEmpty()) {
            const SyncWarningSink warn = held.sink();
            try {
                // The body is handed to the parser and left empty in the closure, so the closure
                // does not hold on to the bytes while the songs are converted.
                request = rurire::readSongLibrarySync(
                    rurire::json::parse(std::exchange(body, {})), [&](RurireSongLibrarySong&& song) {
                        // Set before the conversion, so a song that is then skipped still counts
                        // as sent, as it does for syncSongLibraryFromAPI.
                        songsSent = true;
                        addLibrarySong(song, songs, held, warn);
                    });
            } catch (const rurire::json::DecodeError&) {
            }
        }
        // Reached with an empty body or one that failed to decode, perhaps after some songs had
        // been converted. Those songs and their warnings are local to this closure and are dropped
        // with it, so half a library is not saved.
        if (!request) {
            finishSongCacheChange(done, std::nullopt);
            return;
        }
        finishSongLibrarySync(*request, std::move(songs), songsSent, std::move(held), done);
    });
}

// A song that cannot be converted does not fail the sync: it is left out of `songs` and noted in
// `held`, and the rest go on.
void RurireSongCache::addLibrarySong(const RurireSongLibrarySong& song, std::vector<CachedSongTrigger>& songs,
    HeldSyncWarnings& held, const SyncWarningSink& warn)
{
    if (std::optional<CachedSongTrigger> cached = rurire::makeCachedSong(song, warn))
        songs.push_back(std::move(*cached));
    else
        held.songSkipped();
}

// The common end of both library syncs, run within the change's turn. It either refuses the
// request at once or hands the library to the writer, whose callback finishes the change.
void RurireSongCache::finishSongLibrarySync(const RurireSongLibrarySyncRequest& request,
    std::vector<CachedSongTrigger> songs, bool songsSent, HeldSyncWarnings held, const SyncCompletion& done)
{
    std::vector<CachedLibraryCue> cues;
    if (request.cues) {
        const SyncWarningSink warn = held.sink();
        for (const RurireLibraryCue& cue : *request.cues) {
            if (std::optional<CachedLibraryCue> cached = rurire::makeCachedCue(cue, warn))
                cues.push_back(std::move(*cached));
        }
    }
    const QString failure = QStringLiteral("Could not sync songs from Tavi.");
    // Cues count here once converted, songs as soon as they were sent. No songs and two unusable
    // cues are refused; no songs and one usable cue are saved as a library with an empty song
    // list.
    if (!songsSent && cues.empty()) {
        logSyncReceived(QStringLiteral("Received song_library_sync request."), held);
        finishSongCacheChange(done, setlistSyncFailure(failure, RurireErrorCode::missingLibraryItems));
        return;
    }

    CachedSongLibrary library;
    library.libraryId = rurire::trimmedOrNone(request.libraryId);
    library.bandId = rurire::trimmedOrNone(request.bandId);
    library.bandName = rurire::trimmedOrNone(request.bandName);
    library.cues = std::move(cues);
    library.songs = std::move(songs);
    // Sorted before the save, so that the written library and the published one have the same
    // order.
    SongLibraryCacheStore::sortByTitle(library.songs);
    library.syncedAt = rurire::iso8601::now();
    // The callback may run after this method has returned, so it holds its own copies of what it
    // needs. It receives the library back from the writer and publishes it only if the write
    // succeeded; after a failure the library published before stays in place.
    m_songLibraryWriter->save(std::move(library),
        [this, held = std::move(held), done, failure](
            CachedSongLibrary library, const std::optional<StoreError>& saveFailure) {
            logSyncReceived(QStringLiteral("Received song_library_sync request."), held);
            if (saveFailure) {
                finishSongCacheChange(
                    done, syncStoreFailure(failure, RurireErrorCode::songLibrarySyncFailed, *saveFailure));
                return;
            }
            // The counts and the band's name are read before the library is moved into the
            // published state below. The cues were set above, so they can be read without a check.
            // With no band name, 12 songs, 3 segues and 1 cue give "Synced 12 songs, 3 segues, 1
            // cue from Tavi."
            const qsizetype songCount = qsizetype(library.songs.size());
            const qsizetype segues = segueCount(library.songs);
            const qsizetype cueCount = qsizetype(library.cues->size());
            QString message = syncedSongsText(songCount, segues);
            if (cueCount > 0)
                message += QStringLiteral(", ") + QString::number(cueCount)
                    + (cueCount == 1 ? QStringLiteral(" cue") : QStringLiteral(" cues"));
            message += QStringLiteral(" from ") + library.bandName.value_or(QStringLiteral("Tavi"))
                + QLatin1Char('.');
            m_published.assign<Field::cachedSongLibrary>(
                std::optional<CachedSongLibrary>(std::move(library)));
            m_record.recordSuccess(QStringLiteral("Song Library Sync"), &RurireLogger::info,
                QStringLiteral("Synced song library: %1 songs, %2 segues, %3 cues.")
                    .arg(QString::number(songCount), QString::number(segues), QString::number(cueCount)));
            finishSongCacheChange(
                done, SetlistSyncResult{.ok = true, .message = message, .errorCode = std::nullopt});
        });
}

void RurireSongCache::logSyncReceived(const QString& line, const HeldSyncWarnings& held)
{
    // The warnings are held back until now so that they follow the line of the request they belong
    // to.
    m_logger.info(line);
    held.logTo(m_logger);
}

void RurireSongCache::syncSetlistFromAPI(RurireSetlistSyncRequest request, SyncCompletion done)
{
    changeSongCacheInTurn(
        [this, request = std::move(request), done = std::move(done)] { mergeSetlist(request, done); });
}

void RurireSongCache::syncSetlistFromJSON(QByteArray body, SyncCompletion done)
{
    changeSongCacheInTurn([this, body = std::move(body), done = std::move(done)] {
        const std::optional<RurireSetlistSyncRequest> request
            = body.isEmpty() ? std::nullopt : rurire::json::decodeBytes<RurireSetlistSyncRequest>(body);
        if (!request) {
            finishSongCacheChange(done, std::nullopt);
            return;
        }
        mergeSetlist(*request, done);
    });
}

// The merge starts from the library the change before left; only the write waits for the writer.
void RurireSongCache::mergeSetlist(const RurireSetlistSyncRequest& request, const SyncCompletion& done)
{
    const QString received = QStringLiteral("Received setlist_sync request.");
    const QString failure = QStringLiteral("Could not sync setlist from Tavi.");
    HeldSyncWarnings held;
    // A missing list and an empty one are refused alike. A list whose songs are all skipped below
    // is not: the merge then runs with no songs.
    if (!request.songs || request.songs->empty()) {
        logSyncReceived(received, held);
        finishSongCacheChange(done, setlistSyncFailure(failure, RurireErrorCode::missingSongs));
        return;
    }
    std::vector<CachedSongTrigger> songs;
    songs.reserve(request.songs->size());
    const SyncWarningSink warn = held.sink();
    for (const RurireSetlistSong& song : *request.songs) {
        if (std::optional<CachedSongTrigger> cached = rurire::makeCachedSong(song, warn))
            songs.push_back(std::move(*cached));
        else
            warn(QStringLiteral("Skipped invalid setlist song during sync."));
    }
    CachedSongLibrary merged;
    try {
        // The merge can throw before anything has been handed to the writer; the change then ends
        // here with the published library as it was.
        merged = m_songLibraryCacheStore->mergeSongs(m_published.cachedSongLibrary(), songs, std::nullopt,
            std::nullopt, rurire::trimmedOrNone(request.bandName));
    } catch (const StoreError& error) {
        logSyncReceived(received, held);
        finishSongCacheChange(done, syncStoreFailure(failure, RurireErrorCode::setlistSyncFailed, error));
        return;
    }
    // Counted from the set list, not from the merged library: 8 songs merged into a library of 200
    // are reported as 8.
    const qsizetype songCount = qsizetype(songs.size());
    const qsizetype segues = segueCount(songs);
    m_songLibraryWriter->save(std::move(merged),
        [this, held = std::move(held), done, received, failure, songCount, segues](
            CachedSongLibrary merged, const std::optional<StoreError>& saveFailure) {
            logSyncReceived(received, held);
            if (saveFailure) {
                finishSongCacheChange(
                    done, syncStoreFailure(failure, RurireErrorCode::setlistSyncFailed, *saveFailure));
                return;
            }
            m_published.assign<Field::cachedSongLibrary>(std::optional<CachedSongLibrary>(std::move(merged)));
            m_record.recordSuccess(QStringLiteral("Legacy Setlist Sync"), &RurireLogger::info,
                QStringLiteral("Legacy setlist_sync converted to song cache: %1 songs, %2 segues.")
                    .arg(QString::number(songCount), QString::number(segues)));
            finishSongCacheChange(done,
                SetlistSyncResult{.ok = true,
                    .message = syncedSongsText(songCount, segues) + QStringLiteral(" from setlist."),
                    .errorCode = std::nullopt});
        });
}

void RurireSongCache::clearCachedSongs(std::function<void()> done)
{
    changeSongCacheInTurn([this, done = std::move(done)] {
        m_songLibraryWriter->clear([this, done](const std::optional<StoreError>& failure) {
            // The songs leave memory even when the files could not be cleared; the failure is
            // recorded below.
            m_published.assign<Field::cachedSongLibrary>(std::optional<CachedSongLibrary>());
            const QString command = QStringLiteral("Clear Cached Songs");
            // A file that survived would bring its songs back at the next start: say so rather than
            // "cleared".
            if (failure) {
                m_record.recordFailedCommand(command, QStringLiteral("Could not clear cached songs."),
                    &RurireLogger::error,
                    QStringLiteral("Could not clear cached songs: ") + failure->description());
            } else {
                m_record.recordSuccess(
                    command, &RurireLogger::warning, QStringLiteral("Cached songs cleared."));
            }
            // `done` may be left out here, and calling an empty std::function throws.
            if (done)
                done();
            // Comes last, as in finishSongCacheChange, so that a change asked for by `done` still
            // waits its turn.
            endSongCacheChange();
        });
    });
}

std::optional<CachedSongTrigger> RurireSongCache::lookupCachedSong(const QString& songId)
{
    // A lookup does not wait for the queue: while a write is under way it searches the library
    // published before it. The song is returned as a copy, so a later sync does not alter what the
    // caller holds.
    if (m_published.cachedSongLibrary()) {
        const std::vector<CachedSongTrigger>& songs = m_published.cachedSongLibrary()->songs;
        const auto song = std::find_if(songs.begin(), songs.end(),
            [&](const CachedSongTrigger& cached) { return cached.songId == songId; });
        if (song != songs.end()) {
            m_logger.info(QStringLiteral("Cache lookup succeeded for ") + song->title);
            return *song;
        }
    }
    StoreLoad<std::optional<CachedSongTrigger>> stored = m_songLibraryCacheStore->lookupSong(songId);
    // A read problem does not end the lookup by itself: it is logged, and a song that came with it
    // is still returned.
    if (stored.problem)
        m_logger.error(QStringLiteral("Could not read the song library: ") + stored.problem->description());
    if (stored.value) {
        m_logger.info(QStringLiteral("Song library cache lookup succeeded for ") + stored.value->title);
        return stored.value;
    }
    m_logger.warning(QStringLiteral("Cache lookup failed for songId ") + songId);
    return std::nullopt;
}
