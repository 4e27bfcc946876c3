// How long the coordinator takes to sync a library of 2,000 songs from the phone: converting every song,
// cue and trigger, putting the songs in title order and saving the cache file. The coordinator is the real
// one, built on the test fakes with its files in a temporary folder.

#include "support/CoordinatorFixture.h"

#include "Model/SongLibraryCacheStore.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int songCount = 2000;
constexpr int runs = 200;
constexpr double targetMilliseconds = 50.0;

// Songs much like a real library: shuffled titles, most with a trigger, every fifth with a segue, padding
// to trim, and a few cues.
RurireSongLibrarySyncRequest largeLibrary()
{
    std::mt19937 random(2026);
    std::vector<int> order(songCount);
    for (int i = 0; i < songCount; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);

    RurireSongLibrarySyncRequest request;
    request.libraryId = QStringLiteral(" library-1 ");
    request.bandName = QStringLiteral("The Bench Band");
    request.songs.emplace();
    for (const int number : order) {
        RurireSongLibrarySong song;
        song.songId = QStringLiteral("  song-%1 ").arg(number);
        song.title = QStringLiteral(" Song Title %1 ").arg(number, 4, 10, QLatin1Char('0'));
        song.artist = QStringLiteral("Artist %1").arg(number % 37);
        song.memoryLocation = number + 1;
        if (number % 10 != 0)
            song.midi = RurireMIDITrigger{
                true, number % 128, std::nullopt, number % 16 + 1, 100, 250, std::nullopt};
        if (number % 5 == 0)
            song.segue = RurireSongSegue{true, std::nullopt,
                RurireMIDITrigger{true, 64, QStringLiteral(" E3 "), 2, 90, std::nullopt, 300}, 8,
                QStringLiteral("Fade-Out")};
        request.songs->push_back(std::move(song));
    }
    request.cues.emplace();
    for (int i = 0; i < 10; ++i)
        request.cues->push_back(RurireLibraryCue{QStringLiteral("cue-%1").arg(i), QStringLiteral("intro"),
            QStringLiteral("Intro %1").arg(i),
            RurireMIDITrigger{true, 36, std::nullopt, 10, 127, 100, std::nullopt}, 4,
            QStringLiteral("next")});
    return request;
}

struct Timing
{
    double p50;
    double p99;
};

template <typename Run> Timing measure(Run run)
{
    std::vector<double> milliseconds;
    for (int i = 0; i < runs + runs / 10; ++i) {
        const auto started = std::chrono::steady_clock::now();
        run();
        const auto finished = std::chrono::steady_clock::now();
        if (i >= runs / 10) // the first tenth warms up
            milliseconds.push_back(std::chrono::duration<double, std::milli>(finished - started).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    return {milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 99 / 100]};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    CoordinatorHarness harness;
    harness.build();
    const RurireSongLibrarySyncRequest request = largeLibrary();

    bool failed = false;
    const Timing sync = measure([&] {
        const SetlistSyncResult result = harness.state().syncSongLibraryFromAPI(request);
        failed = failed || !result.ok
            || harness.state().cachedSongLibrary()->songs.size() != std::size_t(songCount);
    });
    if (failed) {
        std::fprintf(
            stderr, "The sync failed: %s\n", qPrintable(rurire::lastErrorText(harness.state().lastError())));
        return 1;
    }
    // The share of the cache file: encoding, pretty-printing and the durable write.
    const SongLibraryCacheStore store(harness.dataPath("song-library.json"), QString());
    const CachedSongLibrary library = *harness.state().cachedSongLibrary();
    const Timing save = measure([&] { store.saveLibrary(library); });

    std::printf("library sync %d songs: p50 %.1f ms, p99 %.1f ms (target p99 <= %.0f ms)\n", songCount,
        sync.p50, sync.p99, targetMilliseconds);
    std::printf("  of which saving the cache file: p50 %.1f ms, p99 %.1f ms\n", save.p50, save.p99);
    return 0;
}
