/*
 * Turns the song cache's asynchronous changes into blocking calls for tests. Each public function
 * hands waitForChange a callback that starts one change with the completion it is given, and a
 * local event loop runs until that completion stores its result and quits it. The library and
 * setlist requests then pass through valueOrFailure, while the JSON sync returns the bare
 * optional.
 */
#include "support/SongCacheChanges.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

// Starts the change with a completion and waits for it; the result outlives a wait that gave up.
std::optional<SetlistSyncResult> waitForChange(
    const std::function<void(RurireSongCache::SyncCompletion)>& start)
{
    // Held by shared_ptr in both the wait and the completion, so a completion that comes after the
    // 10 seconds still writes to a live object.
    struct Outcome
    {
        bool arrived = false;
        std::optional<SetlistSyncResult> result;
        QEventLoop loop;
    };
    const auto outcome = std::make_shared<Outcome>();
    start([outcome](const std::optional<SetlistSyncResult>& result) {
        outcome->arrived = true;
        outcome->result = result;
        outcome->loop.quit();
    });
    // The completion may already have run inside start. A quit before exec has no effect, so
    // entering the loop then would wait out the whole 10 seconds.
    if (!outcome->arrived) {
        QTimer::singleShot(10000, &outcome->loop, &QEventLoop::quit);
        outcome->loop.exec();
    }
    if (!outcome->arrived)
        ADD_FAILURE() << "the song cache's change did not finish";
    // Empty after a time-out as well as after a change that gave no result; only the time-out has
    // added a failure here.
    return outcome->result;
}

SetlistSyncResult valueOrFailure(const std::optional<SetlistSyncResult>& result)
{
    if (!result)
        ADD_FAILURE() << "the sync gave no result";
    // The default result lets the test run on to its own checks after the failure.
    return result.value_or(SetlistSyncResult{});
}

} // namespace

namespace rurire {

SetlistSyncResult syncLibraryAndWait(RurireState& state, RurireSongLibrarySyncRequest request)
{
    // Capturing by reference and moving from the request work because waitForChange calls start
    // exactly once, before it returns.
    return valueOrFailure(waitForChange([&](RurireSongCache::SyncCompletion done) {
        state.songCache().syncSongLibraryFromAPI(std::move(request), std::move(done));
    }));
}

std::optional<SetlistSyncResult> syncLibraryJSONAndWait(RurireState& state, QByteArray body)
{
    return waitForChange([&](RurireSongCache::SyncCompletion done) {
        state.songCache().syncSongLibraryFromJSON(std::move(body), std::move(done));
    });
}

SetlistSyncResult syncSetlistAndWait(RurireState& state, RurireSetlistSyncRequest request)
{
    return valueOrFailure(waitForChange([&](RurireSongCache::SyncCompletion done) {
        state.songCache().syncSetlistFromAPI(std::move(request), std::move(done));
    }));
}

void clearCachedSongsAndWait(RurireState& state)
{
    waitForChange([&](RurireSongCache::SyncCompletion done) {
        // This completion carries no result, so an empty one is passed on to end the wait; the
        // return value is dropped, and only a time-out fails the test.
        state.songCache().clearCachedSongs([done] { done(std::nullopt); });
    });
}

} // namespace rurire
