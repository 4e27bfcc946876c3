// Large libraries as a touring act's phone sends them (UUID ids, 20 to 35-character titles, an artist, a
// memory location and a MIDI trigger a song, 0 to 8 cues a song), each figure beside a plain QJsonDocument
// version of the same work in the same run: the coordinator's sync in the process at every size; the sync
// through the real server, written in Wi-Fi-sized pieces by a paired phone, with a MIDI note's reply timed
// while it runs; the next start with the cache that sync wrote; the Songs tab's first keystroke. Main thread,
// on Qt's offscreen platform; the phone and the note run on threads of their own.

#include "BenchSupport.h"
#include "support/BlockingClient.h"
#include "support/RemoteBridge.h"

#include "Model/Json.h"
#include "Model/SongLibraryCacheStore.h"
#include "UI/Kit/TaviThemeInstaller.h"
#include "UI/Songs/ProgramListModel.h"
#include "UI/Songs/SongsTabView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace rurire;

namespace {

// In rising order: main takes the last library as the largest for the start and keystroke rows.
constexpr int sizes[] = {200, 2000, 10000};
constexpr std::size_t wifiPiece = 1448; // one TCP segment's payload on Wi-Fi

// A request body with the counts that went into it, so that rows can be printed per song without
// parsing it again.
struct PhoneLibrary
{
    int songs = 0;
    int cues = 0;
    QByteArray body;
};

// Random on each run, unlike the titles, but always 36 characters, so the size of a body doesn't
// change with it.
QByteArray uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

// A title of 20 to 35 characters from a few words.
QByteArray title(std::mt19937& random)
{
    static const char* const words[] = {"Love", "Night", "River", "Fire", "Stone", "Glass", "Summer", "Ghost",
        "Heart", "Road", "Midnight", "Electric", "Wild", "Golden", "Over", "The"};
    // Whole words are added until the text is long enough, then it is cut. For 22, "Midnight
    // Electric Glass " becomes "Midnight Electric Glas". A cut just after a space is trimmed, so
    // the result can be one character shorter than drawn.
    const std::size_t length = std::uniform_int_distribution<std::size_t>(20, 35)(random);
    QByteArray text;
    while (text.size() < qsizetype(length))
        text += QByteArray(words[random() % 16]) + ' ';
    return text.left(qsizetype(length)).trimmed();
}

// Any note from 0 up is folded into the valid ranges, 0 to 127 for the note and 1 to 16 for the
// channel: 130 gives note 2 on channel 3.
QByteArray midi(int note, int duration)
{
    return R"({"enabled":true,"note":)" + QByteArray::number(note % 128) + R"(,"channel":)"
        + QByteArray::number(note % 16 + 1) + R"(,"velocity":100,"durationMs":)"
        + QByteArray::number(duration) + "}";
}

// The body as the phone builds it.
PhoneLibrary phoneLibrary(int songCount)
{
    // Seeded with the song count, so a size gets the same titles and numbers of cues on every run
    // and its figures can be compared.
    std::mt19937 random{std::mt19937::result_type(songCount)};
    PhoneLibrary library;
    library.songs = songCount;
    QByteArray songs;
    QByteArray cues;
    for (int i = 0; i < songCount; ++i) {
        if (i > 0)
            songs += ',';
        songs += R"({"songId":")" + uuid() + R"(","title":")" + title(random) + R"(","artist":"Artist )"
            + QByteArray::number(i % 37) + R"(","memoryLocation":)" + QByteArray::number(i + 1)
            + R"(,"midi":)" + midi(i, 100) + R"(,"updatedAt":"2026-03-14T20:00:00Z"})";
        // Draws 0 to 8 cues and counts down, so the song's last cue is its intro: a draw of 3
        // gives cue, cue, intro. The cues of all songs go into one list, apart from the songs.
        for (int c = int(random() % 9); c > 0; --c, ++library.cues) {
            if (!cues.isEmpty())
                cues += ',';
            cues += R"({"cueId":")" + uuid() + R"(","cueType":")" + (c == 1 ? "intro" : "cue")
                + R"(","title":")" + title(random) + R"(","midi":)" + midi(i + c, 200) + "}";
        }
    }
    library.body = R"({"type":"song_library_sync","libraryId":"lib-1","bandName":"The Touring Act","songs":[)"
        + songs + R"(],"cues":[)" + cues + "]}";
    return library;
}

// A missing or malformed trigger reads as an empty object, whose "enabled" is false, so it gives
// no trigger just as a disabled one does.
std::optional<MidiTrigger> plainTrigger(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    if (!object.value(QLatin1String("enabled")).toBool())
        return std::nullopt;
    MidiTrigger trigger;
    trigger.enabled = true;
    trigger.note = quint8(object.value(QLatin1String("note")).toInt());
    trigger.channel = quint8(object.value(QLatin1String("channel")).toInt(1));
    trigger.velocity = quint8(object.value(QLatin1String("velocity")).toInt(127));
    trigger.durationMs = object.value(QLatin1String("durationMs")).toInteger(100);
    return trigger;
}

// The same work done plainly: QJsonDocument's parse, each field read with the toX defaults, the songs put in
// title order and the cache saved.
CachedSongLibrary plainSync(const QByteArray& body, const SongLibraryCacheStore& store)
{
    // A body that doesn't parse gives an empty object and so an empty library, without an error.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    CachedSongLibrary library;
    library.libraryId = object.value(QLatin1String("libraryId")).toString().trimmed();
    library.bandName = object.value(QLatin1String("bandName")).toString().trimmed();
    for (const QJsonValue& value : object.value(QLatin1String("songs")).toArray()) {
        const QJsonObject song = value.toObject();
        CachedSongTrigger cached;
        cached.songId = song.value(QLatin1String("songId")).toString().trimmed();
        cached.title = song.value(QLatin1String("title")).toString().trimmed();
        cached.artist = song.value(QLatin1String("artist")).toString().trimmed();
        cached.memoryLocation = song.value(QLatin1String("memoryLocation")).toInteger();
        cached.midi = plainTrigger(song.value(QLatin1String("midi")));
        // Drops a song without an id or a title; in the run of empty songs each one ends here.
        // Cues are all kept.
        if (!cached.songId.isEmpty() && !cached.title.isEmpty())
            library.songs.push_back(std::move(cached));
    }
    std::vector<CachedLibraryCue> cues;
    for (const QJsonValue& value : object.value(QLatin1String("cues")).toArray()) {
        const QJsonObject cue = value.toObject();
        cues.push_back({cue.value(QLatin1String("cueId")).toString().trimmed(),
            cue.value(QLatin1String("cueType")).toString().trimmed(),
            cue.value(QLatin1String("title")).toString().trimmed(),
            plainTrigger(cue.value(QLatin1String("midi"))), std::nullopt, std::nullopt});
    }
    library.cues = std::move(cues);
    SongLibraryCacheStore::sortByTitle(library.songs);
    library.syncedAt = QDateTime::currentDateTimeUtc();
    // Saving belongs to the timed work, as the coordinator's sync saves too. Callers pass a store
    // with a file of its own, so the coordinator's cache isn't overwritten.
    store.saveLibrary(library);
    return library;
}

// The clock counts the processor time of whichever thread calls it, so this must be called on the
// main thread. Time spent waiting isn't counted.
double mainThreadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs `step` the given number of times and takes the middle time, so one slow run doesn't move
// the figure: with 5 runs that is the third fastest, with 21 the eleventh. `step` has to do its
// whole work before it returns.
template <typename Step> double medianMilliseconds(int runs, Step step)
{
    std::vector<double> times(static_cast<std::size_t>(runs));
    for (double& time : times) {
        const Clock::time_point started = Clock::now();
        step();
        time = microseconds(Clock::now() - started) / 1000;
    }
    return percentiles(std::move(times)).p50;
}

// For 2000 songs at 30 ms against 20 ms this prints 1.50x and 15.0 us a song. If the time a song
// takes stays level from one size to the next, the work grows linearly.
void row(const char* what, int songs, double ours, double plain, const char* target)
{
    std::printf("  %-44s %6d songs  %9.1f ms  plain %9.1f ms  %5.2fx  %6.1f us a song  (target %s)\n", what,
        songs, ours, plain, plain > 0 ? ours / plain : 0.0, ours * 1000 / songs, target);
}

// The coordinator's own sync of the body, in the process: the parse and the conversion as the route runs
// them.
void inProcessRows(const std::vector<PhoneLibrary>& libraries)
{
    std::printf("library sync in the process, beside the plain version\n");
    for (const PhoneLibrary& library : libraries) {
        // A new harness for each size, so that no library of another size is there already. The
        // repeated runs of one size share it, so each after the first replaces the same library.
        CoordinatorHarness harness;
        harness.build();
        const SongLibraryCacheStore plainStore(harness.dataPath("plain-library.json"), QString());
        // The largest size is slow enough for a few runs to do. Both counts are odd, so the median
        // is a true middle value.
        const int runs = library.songs >= 10000 ? 5 : 21;
        bool failed = false;
        const double ours = medianMilliseconds(runs, [&] {
            const std::optional<SetlistSyncResult> result
                = syncLibraryJSONAndWait(harness.state(), library.body);
            // Stays set once a run has failed. The row is still printed, after a line that says
            // so.
            failed = failed || !result || !result->ok;
        });
        const double plain = medianMilliseconds(runs, [&] { plainSync(library.body, plainStore); });
        if (failed)
            std::printf("  the sync of %d songs failed\n", library.songs);
        row("sync (parse, convert, order, save)", library.songs, ours, plain, "within 2x, linear");
    }
}

// A body of many empty songs, each skipped with a warning.
void emptySongsRow()
{
    constexpr int empties = 80000;
    QByteArray body = R"({"songs":[{})";
    // Starts at 1 because the opening text already holds the first empty song. The whole body
    // comes to about 240 KB.
    for (int i = 1; i < empties; ++i)
        body += ",{}";
    body += "]}";
    CoordinatorHarness harness;
    harness.build();
    const SongLibraryCacheStore plainStore(harness.dataPath("plain-library.json"), QString());
    const double ours = medianMilliseconds(5, [&] { syncLibraryJSONAndWait(harness.state(), body); });
    const double plain = medianMilliseconds(5, [&] { plainSync(body, plainStore); });
    row("sync of empty songs, all skipped", empties, ours, plain, "within 2x");
}

// Filled by two threads without a lock: the note thread writes only longestNoteMs and notes, the
// phone's side the other reply fields. It is read once both are done.
struct ServerSync
{
    int status = 0;
    bool tooLarge = false;
    double replyMs = 0; // the last byte written to the reply's end
    double mainThreadMs = 0;
    double longestNoteMs = 0; // the longest MIDI note reply while the sync was on its way
    int notes = 0;
};

// One sync through the real server, the body written in Wi-Fi-sized pieces, while a MIDI note is sent again
// and again on fresh connections.
ServerSync syncThroughServer(const PairedBridge& bridge, const QByteArray& body)
{
    const QByteArray request = phoneRequest("POST", "/api/song-library-sync", body, bridge.token);
    const QByteArray note = phoneRequest("POST", "/api/midi-note-trigger",
        R"({"note":60,"channel":1,"velocity":100,"durationMs":50})", bridge.token);
    ServerSync sync;
    std::atomic<bool> syncing = true;
    // Taken before serving starts and again after it ends, so the difference also holds the work
    // for the notes sent meanwhile, not the sync's alone.
    const double cpuBefore = mainThreadCpuMilliseconds();
    runWhileServing([&] {
        std::thread notes([&] {
            // The flag is checked between notes, so the last one may finish after the sync's
            // reply. Only notes answered 200 count for the longest time.
            while (syncing) {
                const Exchange exchange = exchangeOnce(bridge.port, note);
                if (exchange.status == 200) {
                    sync.longestNoteMs = std::max(
                        sync.longestNoteMs, microseconds(exchange.received - exchange.sent) / 1000);
                    ++sync.notes;
                }
            }
        });
        const int fd = connectLoopback(bridge.port);
        Clock::time_point sent = Clock::now();
        bool written = fd >= 0;
        // A request of 3000 bytes goes out as 1448, 1448 and 104. `sent` moves on after each
        // piece, so in the end it marks the last one. A failed send stops the writing.
        for (qsizetype at = 0; written && at < request.size(); at += qsizetype(wifiPiece)) {
            written = sendAll(fd, request.constData() + at,
                std::min<std::size_t>(wifiPiece, std::size_t(request.size() - at)));
            sent = Clock::now();
        }
        QByteArray reply;
        char buffer[4096];
        // Reads even when the writing was cut short, since a server that refuses a large request
        // may answer before it has all of it. The loop ends when the server closes the connection,
        // so the reply time runs up to then.
        for (ssize_t got = 1; fd >= 0 && got > 0;) {
            got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                reply.append(buffer, qsizetype(got));
        }
        sync.replyMs = microseconds(Clock::now() - sent) / 1000;
        if (fd >= 0)
            ::close(fd);
        // In "HTTP/1.1 200 OK" the status is the three characters from index 9. No reply at all
        // gives 0.
        sync.status = reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0;
        sync.tooLarge = reply.contains("HTTP request is too large.");
        // Must come before the join, or the note thread would go on sending and the join would
        // never return.
        syncing = false;
        notes.join();
    });
    sync.mainThreadMs = mainThreadCpuMilliseconds() - cpuBefore;
    return sync;
}

void serverRows(const std::vector<PhoneLibrary>& libraries)
{
    std::printf("library sync through the server from a paired phone, %zu-byte pieces\n", wifiPiece);
    for (const PhoneLibrary& library : libraries) {
        // Each size gets its own bridge and a newly paired phone. If one can't be started, the
        // remaining sizes are left out.
        CoordinatorHarness harness;
        const std::optional<PairedBridge> bridge = startPairedMidiBridge(harness);
        if (!bridge)
            return;
        const SongLibraryCacheStore plainStore(harness.dataPath("plain-library.json"), QString());
        // A single sync, not a median, so these figures vary more from run to run than the plain
        // ones beside them.
        const ServerSync sync = syncThroughServer(*bridge, library.body);
        // A refusal for size is an expected result for a big library, so it gets its own line and
        // the next size follows.
        if (sync.status == 400 && sync.tooLarge) {
            std::printf("  %d songs, %lld bytes: refused (the server's limit for a request)\n", library.songs,
                static_cast<long long>(library.body.size()));
            continue;
        }
        if (sync.status != 200) {
            std::printf("  %d songs: answered %d\n", library.songs, sync.status);
            continue;
        }
        // Timed only after the sync is over, so that the two don't slow each other down.
        const double plain = medianMilliseconds(5, [&] { plainSync(library.body, plainStore); });
        row("reply (last byte written to reply)", library.songs, sync.replyMs, plain, "within 2x, linear");
        row("main-thread CPU of the whole exchange", library.songs, sync.mainThreadMs, plain, "within 2x");
        std::printf("  %-44s %6d songs  %9.1f ms  over %d notes  (target < 100 ms at 2,000)\n",
            "longest MIDI note reply during the sync", library.songs, sync.longestNoteMs, sync.notes);
    }
}

// Reads every song's text of the cache file plainly, as the reference for a start.
int plainCacheRead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QJsonArray songs
        = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("songs")).toArray();
    // Adding up the lengths makes the loop read every title as a string, not just parse the file.
    int characters = 0;
    for (const QJsonValue& song : songs)
        characters += int(song.toObject().value(QLatin1String("title")).toString().size());
    return characters;
}

// The next start with the cache the largest sync wrote, then the Songs tab's first keystroke over it.
void startAndKeystrokeRows(const PhoneLibrary& library)
{
    CoordinatorHarness syncing;
    syncing.build();
    syncLibraryJSONAndWait(syncing.state(), library.body);
    // The library as the coordinator converted it, not the phone's body, is what each start below
    // finds in its cache.
    const std::optional<CachedSongLibrary> cached = syncing.state().cachedSongLibrary();
    if (!cached)
        return;

    // Declared outside the loop because the last started coordinator is used further down, for the
    // plain read and the Songs tab.
    std::unique_ptr<CoordinatorHarness> started;
    std::vector<double> starts;
    for (int run = 0; run < 5; ++run) {
        started = std::make_unique<CoordinatorHarness>();
        // Written before build(), which is to find it, and before the timer starts, so that saving
        // isn't counted.
        SongLibraryCacheStore(started->dataPath("song-library.json"), QString()).saveLibrary(*cached);
        QElapsedTimer timer;
        timer.start();
        started->build();
        ProgramListModel::prepare(started->state().cachedSongLibrary());
        starts.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(starts.begin(), starts.end());
    const double plain
        = medianMilliseconds(5, [&] { plainCacheRead(started->dataPath("song-library.json")); });
    row("next start: load the cache, order the tab", library.songs, starts[starts.size() / 2], plain,
        "< 2 s at 10,000");

    const std::vector<double> keystrokes = [&] {
        std::vector<double> times;
        for (int run = 0; run < 5; ++run) {
            // A new view for each run, since only the first keystroke in a view is wanted. Showing
            // it and handling its events before the timer starts keeps building and first painting
            // out of the figure.
            SongsTabView view(started->state());
            view.resize(900, 1400);
            view.show();
            QCoreApplication::processEvents();
            auto* search = view.findChild<QLineEdit*>(QStringLiteral("songs.search"));
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(search, 'o');
            // Handled inside the timed part, so that work the keystroke queues, such as
            // repainting, counts as well.
            QCoreApplication::processEvents();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        return times;
    }();
    std::printf("  %-44s %6d songs  %9.1f ms  with %d cues  (target < 16 ms)\n", "Songs tab, first keystroke",
        library.songs, keystrokes[keystrokes.size() / 2], library.cues);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TaviTheme::install(application);
    // The bodies are built once, outside all timing, and shared by every part, so the rows for one
    // size describe the same library.
    std::vector<PhoneLibrary> libraries;
    for (const int songs : sizes)
        libraries.push_back(phoneLibrary(songs));
    for (const PhoneLibrary& library : libraries)
        std::printf("  body of %d songs and %d cues: %lld bytes\n", library.songs, library.cues,
            static_cast<long long>(library.body.size()));
    inProcessRows(libraries);
    emptySongsRow();
    serverRows(libraries);
    startAndKeystrokeRows(libraries.back());
    // Targets are only printed beside the figures; missing one, or a failed sync, doesn't change
    // the exit code.
    return 0;
}
