#pragma once

// Writes the cached song library through its store on a thread of its own, so that encoding and durably
// writing a large library never holds up the main thread while a note may arrive. Jobs run one at a time in
// the order they were given; each outcome is posted back to the main thread, which uses the writer.

#include "Model/RurireModels.h"
#include "Model/SongLibraryCacheStore.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class SongLibraryWriter
{
public:
    // Each runs on `context`'s thread, while `context` exists; `failure` is none when the job succeeded.
    using Saved = std::function<void(CachedSongLibrary library, std::optional<StoreError> failure)>;
    using Cleared = std::function<void(std::optional<StoreError> failure)>;

    // `context` must outlive the writer. `beforeEachJob`, for tests, runs on the writer's thread before each
    // job.
    SongLibraryWriter(
        SongLibraryCacheStore store, QObject* context, std::function<void()> beforeEachJob = {});
    // Lets the job in flight finish, so no file is left half-written, and drops those still waiting.
    ~SongLibraryWriter();
    SongLibraryWriter(const SongLibraryWriter&) = delete;
    SongLibraryWriter& operator=(const SongLibraryWriter&) = delete;

    // Encodes and saves `library`, which comes back with the outcome.
    void save(CachedSongLibrary library, Saved saved);
    // Removes the cache's files.
    void clear(Cleared cleared);

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
    std::thread m_thread;
};
