/*
 * Sends library and set list syncs to the coordinator and checks what each one keeps in memory,
 * writes to disk, logs and answers. A library sync replaces the cached library, a set list sync
 * merges its songs into it, and a failed sync leaves both memory and file as they were. Records
 * are cleaned on the way in: songs are converted leniently and cues strictly, with a warning where
 * something had to be dropped. The writes finish later than the call, so the tests either use
 * helpers that wait for the result or hold a write on purpose to see how the changes behind it
 * queue up. A library meant to be there from the start has to be on disk before the coordinator is
 * built.
 */
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"
#include "support/HeldSongLibraryWrites.h"
#include "support/Printers.h"
#include "support/PublishedFields.h"
#include "support/TestModels.h"

#include "Model/SongLibraryCacheStore.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTest>

namespace {

// Noon UTC on the given day. The dates used here lie in the past, so a library stamped with the
// time of its sync compares as later.
QDateTime utc(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC);
}

// Decodes the body into the record the coordinator takes. A body that does not decode fails the
// test and yields an empty request, so the caller goes on without reading an empty optional;
// errors that follow from it can be ignored.
RurireSongLibrarySyncRequest libraryRequest(const QByteArray& body)
{
    const std::optional<RurireSongLibrarySyncRequest> request
        = rurire::json::decodeBytes<RurireSongLibrarySyncRequest>(body);
    EXPECT_TRUE(request.has_value()) << body.constData();
    return request.value_or(RurireSongLibrarySyncRequest{});
}

RurireSetlistSyncRequest setlistRequest(const QByteArray& body)
{
    const std::optional<RurireSetlistSyncRequest> request
        = rurire::json::decodeBytes<RurireSetlistSyncRequest>(body);
    EXPECT_TRUE(request.has_value()) << body.constData();
    return request.value_or(RurireSetlistSyncRequest{});
}

// One sent record, what its conversion keeps and the warnings it logs, in order.
template <typename Value> struct ConversionCase
{
    const char* name;
    QByteArray sent;
    // The converted value after cleaning; for an optional type, nullopt means that the record's
    // part was dropped.
    Value expected;
    // Holds neither the line that announces the request nor the one that closes the sync, as
    // conversionLines() takes those away before the comparison.
    QStringList lines;
};

// What the phone was answered, in the order the answers came.
struct Answers
{
    // An empty result stands for a body that did not decode; a sync that failed for another reason
    // still has a result, with its code.
    std::vector<std::pair<QString, std::optional<SetlistSyncResult>>> got;

    // The callback keeps `this` and the bare name pointer. The Answers object must therefore stay
    // in place while an answer can still come, and the name must live as long, as a string literal
    // does.
    RurireSongCache::SyncCompletion to(const char* name)
    {
        return [this, name](const std::optional<SetlistSyncResult>& result) {
            got.emplace_back(QString::fromLatin1(name), result);
        };
    }
    bool waitFor(std::size_t count)
    {
        // Also ends when more answers than expected have come, so a test that cares about the
        // exact number checks the size afterwards.
        return QTest::qWaitFor([&] { return got.size() >= count; }, 10000);
    }
};

// Title order follows the current locale; pin one with real collation rules.
class RurireStateSync : public CoordinatorFixture
{
protected:
    // Changes the default locale of the whole process, which is why TearDown puts the earlier one
    // back for the tests that follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(m_previousLocale); }

    // A library already on disk when the coordinator starts: songs A, B and C, one cue, ids and a band.
    void writeCachedLibrary()
    {
        // Has to run before build(), because the coordinator reads its files when it starts. It
        // writes with a store of its own, to the same paths the coordinator uses.
        CachedSongLibrary library;
        library.libraryId = QStringLiteral("lib-1");
        library.bandId = QStringLiteral("band-1");
        library.bandName = QStringLiteral("Old Band");
        library.cues = std::vector<CachedLibraryCue>{{QStringLiteral("c1"), QStringLiteral("intro"),
            QStringLiteral("Count In"), std::nullopt, std::nullopt, std::nullopt}};
        library.songs = {cachedSong(QStringLiteral("a"), QStringLiteral("A")),
            cachedSong(QStringLiteral("b"), QStringLiteral("B")),
            cachedSong(QStringLiteral("c"), QStringLiteral("C"))};
        library.syncedAt = utc(2024, 5, 1);
        SongLibraryCacheStore(dataPath(songLibraryFileName), dataPath("latest-setlist.json"))
            .saveLibrary(library);
    }

    std::optional<CachedSongLibrary> libraryOnDisk() const
    {
        // Reads with a fresh store, so the result is what the file holds and not what the
        // coordinator has in memory.
        return SongLibraryCacheStore(dataPath(songLibraryFileName), QString()).loadLibrary().value;
    }

    // The single song a one-song library sync cached, after checking that the sync went through.
    CachedSongTrigger syncOneSong(const QByteArray& songJSON)
    {
        // Goes through a whole library sync, so each call replaces the cached library with this
        // one song. That lets a table of cases run against one coordinator without rows affecting
        // each other.
        const SetlistSyncResult result
            = rurire::syncLibraryAndWait(state(), libraryRequest(R"({"songs":[)" + songJSON + "]}"));
        EXPECT_TRUE(result.ok) << result.message.toStdString();
        const std::optional<CachedSongLibrary>& library = state().cachedSongLibrary();
        // Records the failure and returns an empty song, since front() on an empty list would be
        // undefined and end the run before the other rows.
        if (!library || library->songs.size() != 1) {
            ADD_FAILURE() << "expected one cached song";
            return {};
        }
        return library->songs.front();
    }

    CachedLibraryCue syncOneCue(const QByteArray& cueJSON)
    {
        // Sends an empty song list beside the cue; a single valid cue is enough for the sync to go
        // through.
        const SetlistSyncResult result
            = rurire::syncLibraryAndWait(state(), libraryRequest(R"({"songs":[],"cues":[)" + cueJSON + "]}"));
        EXPECT_TRUE(result.ok) << result.message.toStdString();
        const std::optional<CachedSongLibrary>& library = state().cachedSongLibrary();
        // The cue list is optional in the library, so its presence is checked before its size.
        if (!library || !library->cues || library->cues->size() != 1) {
            ADD_FAILURE() << "expected one cached cue";
            return {};
        }
        return library->cues->front();
    }

    // Builds with the library's writes held, and sends a library sync whose write is then held.
    bool buildAndHoldASync(
        HeldSongLibraryWrites& writes, Answers& answers, const char* name, const QByteArray& body)
    {
        // The hook has to be in place before build(), so that the coordinator is made with it. The
        // function returns once the first write has reached the hook; what a test asks for after
        // that queues up behind a write that is really under way. False means the write did not
        // get there, which the callers assert on.
        beforeSongLibraryWrite = writes.hook();
        build();
        state().songCache().syncSongLibraryFromJSON(body, answers.to(name));
        return writes.waitUntilReached(1);
    }

    // Syncs each row's record through `convert` and checks what was kept and what was logged.
    template <typename Value, std::size_t N, typename Convert>
    void checkConversions(const ConversionCase<Value> (&cases)[N], Convert convert)
    {
        // Works row by row: empty the log, convert, then read the new lines. `convert` must make
        // exactly one sync, because conversionLines() takes off one opening and one closing line.
        // With two syncs, the inner pair would be left among the warnings.
        for (const ConversionCase<Value>& c : cases) {
            SCOPED_TRACE(c.name);
            newLogLines();
            EXPECT_EQ(convert(c.sent), c.expected);
            EXPECT_EQ(conversionLines(), c.lines);
        }
    }

    // The log lines between the request line and the closing info line of a sync.
    QStringList conversionLines()
    {
        // For a song with a bad note the log holds the request line, the warning and the closing
        // line, and the warning is left. A sync without warnings has two lines and leaves an empty
        // list. The checks for empty come first because taking a line from an empty list is not
        // allowed.
        QStringList lines = newLogLines();
        if (!lines.isEmpty())
            lines.removeFirst();
        if (!lines.isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    // Default-made together with the fixture, hence before SetUp runs, so it holds the locale that
    // was the default until then.
    QLocale m_previousLocale;
};

// Follows one library with most kinds of untidy input through the sync. Texts are trimmed and
// blank ones become none, the song with a blank title is skipped, a missing cue type becomes
// "cue", and the songs come out sorted by title although "zulu" was sent first.
TEST_F(RurireStateSync, ALibrarySyncStoresCleanedSongsAndCuesInTitleOrder)
{
    // Gives the cache ids, a band name and other songs beforehand, so that anything carried over
    // into the new library would show.
    writeCachedLibrary();
    build();
    const PublishedFields before = PublishedFields::of(state());
    const SetlistSyncResult result = rurire::syncLibraryAndWait(state(), libraryRequest(R"({
        "type": "song_library_sync", "libraryId": "  lib-9 ", "bandId": " ", "bandName": "   ",
        "songs": [
            {"songId": "  s2  ", "title": "  zulu  ", "artist": "  ", "memoryLocation": -4,
             "updatedAt": "2024-06-01T10:00:00+02:00",
             "segue": {"enabled": true, "title": " Into Alpha ", "durationSec": 12,
                       "afterDurationGlobalCommand": " next ",
                       "midi": {"enabled": true, "note": 62, "channel": 2, "velocity": 90, "durationMs": 300}}},
            {"songId": "s3", "title": "   "},
            {"songId": "s1", "title": "Alpha", "artist": " The Artist ",
             "midi": {"enabled": true, "note": 60, "noteName": " C3 ", "channel": 1, "velocity": 100}}
        ],
        "cues": [
            {"cueId": " c2 ", "cueType": "intro", "title": " Count In ",
             "midi": {"enabled": true, "note": 36, "channel": 10, "velocity": 127, "durationMs": 50}},
            {"cueId": "c1", "title": "Talk", "durationSec": 30}
        ]})"));

    EXPECT_EQ(result,
        (SetlistSyncResult{.ok = true,
            .message = "Synced 2 songs, 1 segues, 2 cues from Tavi.",
            .errorCode = std::nullopt}));
    ASSERT_TRUE(state().cachedSongLibrary().has_value());
    const CachedSongLibrary& library = *state().cachedSongLibrary();
    EXPECT_EQ(library.libraryId, "lib-9");
    EXPECT_EQ(library.bandId, std::nullopt);
    EXPECT_EQ(library.bandName, std::nullopt);
    ASSERT_EQ(library.songs.size(), 2u);
    // The MIDI sent for Alpha has no duration, so the trigger gets 100 ms. The surrounding blanks
    // of the artist and the note name are gone.
    EXPECT_EQ(library.songs[0],
        (CachedSongTrigger{"s1", "Alpha", "The Artist", std::nullopt,
            MidiTrigger{true, 60, QStringLiteral("C3"), 1, 100, 100}, std::nullopt, std::nullopt}));
    // The negative memory location -4 is kept as sent. The time 10:00 at +02:00 is stored as 08:00
    // UTC.
    EXPECT_EQ(library.songs[1],
        (CachedSongTrigger{"s2", "zulu", std::nullopt, -4, std::nullopt,
            CachedSongSegue{true, QStringLiteral("Into Alpha"), noteTrigger(62, 2, 90, 300), 12,
                GlobalCommandAction::next},
            QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC)}));
    ASSERT_TRUE(library.cues.has_value());
    // The sync takes both cues: the first with all its MIDI values, the second without MIDI but
    // with its length of 30 seconds.
    EXPECT_EQ(*library.cues,
        (std::vector<CachedLibraryCue>{
            {"c2", "intro", "Count In", noteTrigger(36, 10, 127, 50), std::nullopt, std::nullopt},
            {"c1", "cue", "Talk", std::nullopt, 30, std::nullopt}}));
    // The sync stamps the library with the current time, so the check allows five seconds where it
    // cannot name an exact value.
    EXPECT_LE(qAbs(library.syncedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(libraryOnDisk(), library) << "nothing of the previous cache is carried over";

    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Received song_library_sync request.",
            "WARN Skipped invalid song during library sync.",
            "INFO Synced song library: 2 songs, 1 segues, 2 cues."}));
    EXPECT_EQ(state().lastCommand(), "Song Library Sync");
    EXPECT_EQ(state().lastError(), std::nullopt);
    // Compares the published values before and after: a sync that went through touches these two
    // and no others.
    EXPECT_EQ(PublishedFields::changed(before, PublishedFields::of(state())),
        (QStringList{"lastCommand", "cachedSongLibrary"}));
}

// The answer leaves out segues and cues when there are none, while the log line gives all three
// counts. "cue" has a singular in the answer; "songs" and "segues" do not.
TEST_F(RurireStateSync, TheLibraryMessageCountsSongsSeguesAndCues)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        QString message;
        QString logLine;
    };
    // A segue that counts: switched on, with MIDI that is switched on as well.
    const QByteArray segueWithMidi = R"("segue":{"enabled":true,"midi":{"enabled":true,"note":61}})";
    // The band called "The 100% Band %1" shows that the name is put into the message as plain
    // text; a later argument filled into the same string would replace its %1. In the segue row
    // five songs are sent: a and e count, b has no MIDI, in c the MIDI is off and in d the segue
    // is off, which makes 2.
    const Case cases[] = {
        {.name = "one song is still songs",
            .body = R"({"songs":[{"songId":"a","title":"A"}]})",
            .message = "Synced 1 songs from Tavi.",
            .logLine = "INFO Synced song library: 1 songs, 0 segues, 0 cues."},
        {.name = "one cue is a cue",
            .body = R"({"songs":[],"cues":[{"cueId":"c","title":"C"}]})",
            .message = "Synced 0 songs, 1 cue from Tavi.",
            .logLine = "INFO Synced song library: 0 songs, 0 segues, 1 cues."},
        {.name = "three cues",
            .body
            = R"({"cues":[{"cueId":"1","title":"X"},{"cueId":"2","title":"Y"},{"cueId":"3","title":"Z"}]})",
            .message = "Synced 0 songs, 3 cues from Tavi.",
            .logLine = "INFO Synced song library: 0 songs, 0 segues, 3 cues."},
        {.name = "songs all invalid",
            .body = R"({"songs":[{"songId":" ","title":"A"},{"songId":"b"}]})",
            .message = "Synced 0 songs from Tavi.",
            .logLine = "INFO Synced song library: 0 songs, 0 segues, 0 cues."},
        {.name = "a band name",
            .body = R"({"bandName":"  The 100% Band %1 ","songs":[{"songId":"a","title":"A"}]})",
            .message = "Synced 1 songs from The 100% Band %1.",
            .logLine = "INFO Synced song library: 1 songs, 0 segues, 0 cues."},
        {.name = "segues count only with MIDI that is on",
            .body = R"({"songs":[{"songId":"a","title":"A",)" + segueWithMidi + R"(},
                         {"songId":"b","title":"B","segue":{"enabled":true}},
                         {"songId":"c","title":"C","segue":{"enabled":true,"midi":{"enabled":false,"note":1}}},
                         {"songId":"d","title":"D","segue":{"enabled":false,"midi":{"enabled":true,"note":1}}},
                         {"songId":"e","title":"E",)"
                + segueWithMidi + R"(}]})",
            .message = "Synced 5 songs, 2 segues from Tavi.",
            .logLine = "INFO Synced song library: 5 songs, 2 segues, 0 cues."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new coordinator for each row, so the last log line belongs to this sync and no library
        // is left from the row before.
        CoordinatorHarness harness;
        harness.build();
        const SetlistSyncResult result = rurire::syncLibraryAndWait(harness.state(), libraryRequest(c.body));
        EXPECT_EQ(result, (SetlistSyncResult{.ok = true, .message = c.message, .errorCode = std::nullopt}));
        ASSERT_FALSE(harness.newLogLines().isEmpty());
        EXPECT_EQ(harness.logLines().last(), c.logLine);
    }
}

// A song list with at least one record in it counts as a library even if no record is valid, and
// so replaces the cache with an empty one. A list that was empty from the start is refused when no
// valid cue comes with it.
TEST_F(RurireStateSync, ALibraryOfOnlyInvalidSongsReplacesTheCache)
{
    writeCachedLibrary();
    build();
    const SetlistSyncResult result
        = rurire::syncLibraryAndWait(state(), libraryRequest(R"({"songs":[{"songId":"x","title":" "}]})"));
    EXPECT_TRUE(result.ok);
    ASSERT_TRUE(state().cachedSongLibrary().has_value());
    EXPECT_TRUE(state().cachedSongLibrary()->songs.empty());
    EXPECT_EQ(state().cachedSongLibrary()->cues, std::vector<CachedLibraryCue>{})
        << "an empty list, not none";
    EXPECT_EQ(state().cachedSongLibrary()->libraryId, std::nullopt);
    EXPECT_EQ(libraryOnDisk(), state().cachedSongLibrary());
}

// Skipped songs give one line with their number, placed where the first of them stood among the
// other warnings. Sync by record and sync from the body have to agree on it.
TEST_F(RurireStateSync, InvalidSongsAreCountedIntoOneWarningWhereTheFirstWas)
{
    // Builds that many empty objects with commas between them; an empty object has neither id nor
    // title and so is an invalid song.
    auto empties = [](int count) {
        QByteArrayList songs;
        for (int i = 0; i < count; ++i)
            songs << "{}";
        return songs.join(',');
    };
    const QByteArray badNoteA = R"({"songId":"a","title":"A","midi":{"enabled":true,"note":200}})";
    const QByteArray badNoteB = R"({"songId":"b","title":"B","midi":{"enabled":true,"note":-1}})";
    struct Case
    {
        const char* name;
        QByteArray songs;
        QStringList warnings;
    };
    // In the second row the two empty objects and the song with a title but no id make 3. Their
    // line stands between the warnings for A and B, since the first empty object was sent between
    // them. In the last row 20000 invalid songs still give a single line.
    const Case cases[] = {
        {"one invalid song keeps its own line", badNoteA + R"(,{"songId":"x"},)" + badNoteB,
            {"WARN Invalid MIDI note for A.", "WARN Skipped invalid song during library sync.",
                "WARN Invalid MIDI note for B."}},
        {"several are counted where the first was", badNoteA + ",{}," + badNoteB + R"(,{},{"title":"T"})",
            {"WARN Invalid MIDI note for A.", "WARN Skipped 3 invalid songs during library sync.",
                "WARN Invalid MIDI note for B."}},
        {"a library of empty songs", empties(20000),
            {"WARN Skipped 20000 invalid songs during library sync."}},
    };
    build();
    for (const Case& c : cases) {
        const QByteArray body = R"({"songs":[)" + c.songs + "]}";
        for (const bool fromJSON : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromJSON ? ", from the body" : ", from the record"));
            newLogLines();
            // Wraps both ways in one optional, because the way through the body can also answer
            // that it did not decode.
            const std::optional<SetlistSyncResult> result = fromJSON
                ? rurire::syncLibraryJSONAndWait(state(), body)
                : rurire::syncLibraryAndWait(state(), libraryRequest(body));
            ASSERT_TRUE(result && result->ok);
            const QStringList lines = newLogLines();
            // Leaves out the request line at the start and the closing line at the end; what
            // remains are the warnings in order.
            EXPECT_EQ(lines.mid(1, lines.size() - 2), c.warnings);
        }
    }
}

// A sync from the body must not let anything out before the whole body has been decoded. Even the
// line that announces the request is missing from the log, and lastCommand stays at its first
// value.
TEST_F(RurireStateSync, ABodyThatDoesNotDecodeLogsNoneOfItsSongsAndChangesNothing)
{
    writeCachedLibrary();
    build();
    const std::optional<CachedSongLibrary> before = state().cachedSongLibrary();
    newLogLines();
    // The first body is the hard one: an empty song and a song with a bad note come before the
    // title that is a number. Both would give warnings by themselves, and those must not be logged
    // once the third song makes the body fail.
    for (const QByteArray& body : {
             QByteArray(R"({"songs":[{},{"songId":"a","title":"A","midi":{"enabled":true,"note":200}},)"
                        R"({"songId":"b","title":7}]})"),
             QByteArray(R"({"songs":[{}],"cues":{}})"),
             QByteArray(R"({"songs":{}})"),
             QByteArray("[]"),
         }) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(rurire::syncLibraryJSONAndWait(state(), body), std::nullopt);
    }
    EXPECT_EQ(newLogLines(), QStringList());
    EXPECT_EQ(state().cachedSongLibrary(), before);
    EXPECT_EQ(state().lastCommand(), "None");
}

// Sends the same content once as a decoded record and once as the raw body, and expects the same
// answer, log and library from both.
TEST_F(RurireStateSync, TheBodyAndItsRecordSyncAlike)
{
    // One body for each outcome: a library that syncs, an empty list that is refused, a single
    // invalid cue that is refused, and a single invalid song that syncs into an empty library.
    const QByteArray bodies[] = {
        R"({"libraryId":" lib ","bandName":"Band","songs":[{"songId":"s","title":" T ","artist":"A",)"
        R"("memoryLocation":3,"midi":{"enabled":true,"note":60}}],"cues":[{"cueId":"c","title":"C"}]})",
        R"({"songs":[]})",
        R"({"cues":[{"cueId":"c","title":" "}]})",
        R"({"songs":[{}]})",
    };
    build();
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        newLogLines();
        const SetlistSyncResult fromRecord = rurire::syncLibraryAndWait(state(), libraryRequest(body));
        const std::optional<CachedSongLibrary> recordLibrary = state().cachedSongLibrary();
        const QStringList recordLines = newLogLines();
        EXPECT_EQ(rurire::syncLibraryJSONAndWait(state(), body), fromRecord);
        EXPECT_EQ(newLogLines(), recordLines);
        // A refused body leaves the library of the earlier one in place, so there is something to
        // compare after such a row too.
        ASSERT_EQ(state().cachedSongLibrary().has_value(), recordLibrary.has_value());
        if (recordLibrary) {
            CachedSongLibrary library = *state().cachedSongLibrary();
            // Each sync stamps its own time, so this field is made equal before the rest is
            // compared.
            library.syncedAt = recordLibrary->syncedAt;
            EXPECT_EQ(library, *recordLibrary);
        }
    }
}

// Both songs with the id "same" stay in the library. "alpha" sorts before "Zulu" because the
// locale's order does not put capitals first as a plain comparison of characters would. The lookup
// therefore finds location 1, although the song with location 2 was sent first.
TEST_F(RurireStateSync, DuplicateIdsAreKeptAndALookupTakesTheFirstInTitleOrder)
{
    build();
    rurire::syncLibraryAndWait(state(), libraryRequest(R"({
        "songs":[{"songId":"same","title":"Zulu","memoryLocation":2},{"songId":"same","title":"alpha","memoryLocation":1}],
        "cues":[{"cueId":"c","title":"One"},{"cueId":"c","title":"Two"}]})"));
    EXPECT_EQ(titles(state().cachedSongLibrary()), (std::vector<QString>{"alpha", "Zulu"}));
    EXPECT_EQ(state().cachedSongLibrary()->cues->size(), 2u);
    newLogLines();
    const std::optional<CachedSongTrigger> found
        = state().songCache().lookupCachedSong(QStringLiteral("same"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->memoryLocation, 1);
    EXPECT_EQ(newLogLines(), QStringList{"INFO Cache lookup succeeded for alpha"});
}

// Covers the two ways a sync can fail: nothing usable was sent, or the library could not be saved.
// In both the old song has to survive in memory, the file must be unchanged, and the caller gets a
// general message with a code that tells the cases apart.
TEST_F(RurireStateSync, FailedSyncsLeaveTheCacheAndReportTheirCode)
{
    struct Case
    {
        const char* name;
        // True makes the cache file impossible to save; the two kinds of start are set up in the
        // loop below.
        bool blocked;
        std::function<SetlistSyncResult(RurireState&)> sync;
        SetlistSyncResult expected;
        // An entry that ends in ": " is compared as a beginning, since the reason after it comes
        // from the store and the system.
        QStringList lines;
    };
    const QString songsFailure = QStringLiteral("Could not sync songs from Tavi.");
    const QString setlistFailure = QStringLiteral("Could not sync setlist from Tavi.");
    // A failed save writes two error lines, one with the store's reason and one with the text of
    // the answer. A refused sync writes just the second. A library whose cues are all invalid is
    // refused, but the warning about the skipped cue is logged before that.
    const Case cases[] = {
        {.name = "library without songs and only invalid cues",
            .blocked = false,
            .sync =
                [](RurireState& s) {
                    return rurire::syncLibraryAndWait(
                        s, libraryRequest(R"({"cues":[{"cueId":"c","title":"  "}]})"));
                },
            .expected
            = {.ok = false, .message = songsFailure, .errorCode = RurireErrorCode::missingLibraryItems},
            .lines = {"INFO Received song_library_sync request.",
                "WARN Skipped invalid cue during library sync.", "ERROR Could not sync songs from Tavi."}},
        {.name = "library with empty lists",
            .blocked = false,
            .sync =
                [](RurireState& s) {
                    return rurire::syncLibraryAndWait(s, libraryRequest(R"({"songs":[],"cues":[]})"));
                },
            .expected
            = {.ok = false, .message = songsFailure, .errorCode = RurireErrorCode::missingLibraryItems},
            .lines = {"INFO Received song_library_sync request.", "ERROR Could not sync songs from Tavi."}},
        {.name = "library saved into a folder that cannot be made",
            .blocked = true,
            .sync =
                [](RurireState& s) {
                    return rurire::syncLibraryAndWait(
                        s, libraryRequest(R"({"songs":[{"songId":"n","title":"New"}]})"));
                },
            .expected
            = {.ok = false, .message = songsFailure, .errorCode = RurireErrorCode::songLibrarySyncFailed},
            .lines = {"INFO Received song_library_sync request.",
                "ERROR Could not sync songs from Tavi: ", "ERROR Could not sync songs from Tavi."}},
        {.name = "set list without songs",
            .blocked = false,
            .sync =
                [](RurireState& s) {
                    return rurire::syncSetlistAndWait(s, setlistRequest(R"({"bandName":"X"})"));
                },
            .expected = {.ok = false, .message = setlistFailure, .errorCode = RurireErrorCode::missingSongs},
            .lines = {"INFO Received setlist_sync request.", "ERROR Could not sync setlist from Tavi."}},
        {.name = "set list with an empty list",
            .blocked = false,
            .sync
            = [](RurireState& s) { return rurire::syncSetlistAndWait(s, setlistRequest(R"({"songs":[]})")); },
            .expected = {.ok = false, .message = setlistFailure, .errorCode = RurireErrorCode::missingSongs},
            .lines = {"INFO Received setlist_sync request.", "ERROR Could not sync setlist from Tavi."}},
        {.name = "set list merged into a folder that cannot be made",
            .blocked = true,
            .sync =
                [](RurireState& s) {
                    return rurire::syncSetlistAndWait(
                        s, setlistRequest(R"({"songs":[{"songId":"n","title":"New"}]})"));
                },
            .expected
            = {.ok = false, .message = setlistFailure, .errorCode = RurireErrorCode::setlistSyncFailed},
            .lines = {"INFO Received setlist_sync request.",
                "ERROR Could not sync setlist from Tavi: ", "ERROR Could not sync setlist from Tavi."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness harness;
        if (c.blocked) {
            // The cache file lies in a folder that is a regular file, so its save fails (for root too); the
            // legacy set list beside it gives the coordinator a library to start with.
            QFile blocker(harness.dataPath("blocked"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            blocker.write("x");
            blocker.close();
            harness.songLibraryFileName = QStringLiteral("blocked/song-library.json");
            QFile legacy(harness.dataPath("latest-setlist.json"));
            ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
            legacy.write(
                R"({"songs":[{"songId":"old","title":"Old Song"}],"syncedAt":"2024-05-01T12:00:00Z"})");
            legacy.close();
        } else {
            // The ordinary start: the old song is written straight into the cache file, so a
            // refused sync has something to leave alone.
            SongLibraryCacheStore(harness.dataPath("song-library.json"), QString())
                .saveLibrary({std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    {cachedSong(QStringLiteral("old"), QStringLiteral("Old Song"))}, utc(2024, 5, 1)});
        }
        // Read before the coordinator exists. Where the path is blocked the file cannot be opened,
        // so the bytes are empty here and have to be empty again at the end.
        const QByteArray fileBefore = [&] {
            QFile file(harness.dataPath(harness.songLibraryFileName));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        harness.build();
        const PublishedFields before = PublishedFields::of(harness.state());

        EXPECT_EQ(c.sync(harness.state()), c.expected);

        const PublishedFields after = PublishedFields::of(harness.state());
        EXPECT_EQ(titles(after.cachedSongLibrary), std::vector<QString>{"Old Song"});
        // Library syncs that fail are also recorded under this name. A set list that goes through
        // is recorded as "Legacy Setlist Sync" instead.
        EXPECT_EQ(after.lastCommand, "Setlist Sync");
        EXPECT_EQ(after.lastError, c.expected.message);
        EXPECT_EQ(PublishedFields::changed(before, after), (QStringList{"lastCommand", "lastError"}));
        QFile file(harness.dataPath(harness.songLibraryFileName));
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), fileBefore);

        // A line given up to ": " is followed by the store's reason.
        const QStringList lines = harness.newLogLines();
        // An ASSERT, because the loop below uses one index for both lists.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (c.lines[i].endsWith(": ")) {
                EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].toStdString();
                EXPECT_GT(lines[i].size(), c.lines[i].size()) << "the store's reason follows";
            } else {
                EXPECT_EQ(lines[i], c.lines[i]);
            }
        }
    }
}

// A song's trigger is repaired where possible. A channel outside 1 to 16 or missing becomes 1, a
// velocity outside 0 to 127 or missing becomes 127, and a negative or missing duration becomes
// 100. The note cannot be repaired: outside 0 to 127 or missing, the trigger is dropped with a
// warning. A trigger that is not switched on is dropped silently.
TEST_F(RurireStateSync, SongTriggersAreConvertedLeniently)
{
    // durationMs is looked at first, and once it is there `duration` no longer counts: -5 beside
    // 300 gives the default 100 and not 300. Zero is a valid length and stays.
    const ConversionCase<std::optional<MidiTrigger>> cases[] = {
        {.name = "bad channel and velocity, no duration",
            .sent = R"({"enabled":true,"note":60,"channel":0,"velocity":200})",
            .expected = noteTrigger(60, 1, 127, 100),
            .lines = {}},
        {.name = "channel above 16, negative velocity",
            .sent = R"({"enabled":true,"note":60,"channel":17,"velocity":-1})",
            .expected = noteTrigger(60, 1, 127, 100),
            .lines = {}},
        {.name = "the edges are kept",
            .sent = R"({"enabled":true,"note":127,"channel":16,"velocity":0,"durationMs":1})",
            .expected = noteTrigger(127, 16, 0, 1),
            .lines = {}},
        {.name = "negative durationMs",
            .sent = R"({"enabled":true,"note":0,"durationMs":-5})",
            .expected = noteTrigger(0, 1, 127, 100),
            .lines = {}},
        {.name = "zero durationMs stays",
            .sent = R"({"enabled":true,"note":0,"durationMs":0})",
            .expected = noteTrigger(0, 1, 127, 0),
            .lines = {}},
        {.name = "durationMs wins over duration",
            .sent = R"({"enabled":true,"note":0,"durationMs":-5,"duration":300})",
            .expected = noteTrigger(0, 1, 127, 100),
            .lines = {}},
        {.name = "duration alone",
            .sent = R"({"enabled":true,"note":0,"duration":250})",
            .expected = noteTrigger(0, 1, 127, 250),
            .lines = {}},
        {.name = "note name trimmed",
            .sent = R"({"enabled":true,"note":60,"noteName":"  Kick "})",
            .expected = MidiTrigger{true, 60, QStringLiteral("Kick"), 1, 127, 100},
            .lines = {}},
        {.name = "blank note name",
            .sent = R"({"enabled":true,"note":60,"noteName":"  "})",
            .expected = noteTrigger(60, 1, 127, 100),
            .lines = {}},
        {.name = "disabled", .sent = R"({"enabled":false,"note":60})", .expected = std::nullopt, .lines = {}},
        {.name = "without enabled",
            .sent = R"({"note":60,"channel":1})",
            .expected = std::nullopt,
            .lines = {}},
        {.name = "note above 127",
            .sent = R"({"enabled":true,"note":200})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI note for Opener."}},
        {.name = "negative note",
            .sent = R"({"enabled":true,"note":-1})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI note for Opener."}},
        {.name = "no note",
            .sent = R"({"enabled":true,"channel":1})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI note for Opener."}},
    };
    build();
    checkConversions(cases, [&](const QByteArray& midi) {
        // The title is sent with blanks around it, so the warnings also show that they name the
        // cleaned title.
        return syncOneSong(R"({"songId":"s","title":" Opener ","midi":)" + midi + "}").midi;
    });
}

// A segue that is on stays even if its MIDI is dropped, whereas one that is off or does not say is
// left out without a warning. The label in a warning is the segue's own title, or else the song's
// title followed by "Segue".
TEST_F(RurireStateSync, SeguesAreKeptOnlyWhenOnAndWarnUnderTheirLabel)
{
    // Note 128 is one above the highest valid note. It is there to bring out the warning, as its
    // text is where the label can be read.
    const QByteArray badNote = R"("midi":{"enabled":true,"note":128})";
    // A song titled "None" counts as having no title for the label, so the warning says "Segue"
    // alone. A length of 0 or -3 seconds is dropped, while 1 is kept. An out-of-range channel, 99,
    // becomes 1 as for a song.
    const ConversionCase<std::optional<CachedSongSegue>> cases[] = {
        {.name = "disabled",
            .sent = R"({"songId":"s","title":"Opener","segue":{"enabled":false,"title":"X"}})",
            .expected = std::nullopt,
            .lines = {}},
        {.name = "without enabled",
            .sent = R"({"songId":"s","title":"Opener","segue":{"title":"X"}})",
            .expected = std::nullopt,
            .lines = {}},
        {.name = "blank title takes the song's",
            .sent
            = R"({"songId":"s","title":"Opener","segue":{"enabled":true,"title":"  ",)" + badNote + "}}",
            .expected = CachedSongSegue{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
            .lines = {"WARN Invalid MIDI note for Opener Segue."}},
        {.name = "a song titled None gives a bare label",
            .sent = R"({"songId":"s","title":"None","segue":{"enabled":true,)" + badNote + "}}",
            .expected = CachedSongSegue{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
            .lines = {"WARN Invalid MIDI note for Segue."}},
        {.name = "its own title",
            .sent
            = R"({"songId":"s","title":"Opener","segue":{"enabled":true,"title":" Walk ","durationSec":0,)"
                + badNote + "}}",
            .expected
            = CachedSongSegue{true, QStringLiteral("Walk"), std::nullopt, std::nullopt, std::nullopt},
            .lines = {"WARN Invalid MIDI note for Walk."}},
        {.name = "lenient MIDI, length kept",
            .sent = R"({"songId":"s","title":"Opener","segue":{"enabled":true,"durationSec":1,
                "midi":{"enabled":true,"note":5,"channel":99}}})",
            .expected = CachedSongSegue{true, std::nullopt, noteTrigger(5, 1, 127, 100), 1, std::nullopt},
            .lines = {}},
        {.name = "negative length",
            .sent = R"({"songId":"s","title":"Opener","segue":{"enabled":true,"durationSec":-3}})",
            .expected = CachedSongSegue{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
            .lines = {}},
    };
    build();
    checkConversions(cases, [&](const QByteArray& song) { return syncOneSong(song).segue; });
}

// Nothing is repaired in a cue's trigger: a missing or out-of-range value drops it with a warning,
// where a song would get a default. The cue itself stays without its trigger.
TEST_F(RurireStateSync, CueTriggersAreConvertedStrictly)
{
    // The checks go in the order note, channel, velocity, duration and stop at the first problem,
    // so note 200 with channel 0 gives one warning, about the note. A durationMs of 0 is invalid
    // here and is not replaced by the `duration` of 250 beside it.
    const ConversionCase<std::optional<MidiTrigger>> cases[] = {
        {.name = "complete",
            .sent
            = R"({"enabled":true,"note":38,"noteName":" Snare ","channel":10,"velocity":90,"durationMs":200})",
            .expected = MidiTrigger{true, 38, QStringLiteral("Snare"), 10, 90, 200},
            .lines = {}},
        {.name = "duration alone",
            .sent = R"({"enabled":true,"note":38,"channel":1,"velocity":1,"duration":250})",
            .expected = noteTrigger(38, 1, 1, 250),
            .lines = {}},
        {.name = "channel 0",
            .sent = R"({"enabled":true,"note":38,"channel":0,"velocity":90,"durationMs":200})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI channel for Hit."}},
        {.name = "no channel",
            .sent = R"({"enabled":true,"note":38,"velocity":90,"durationMs":200})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI channel for Hit."}},
        {.name = "velocity 128",
            .sent = R"({"enabled":true,"note":38,"channel":1,"velocity":128,"durationMs":200})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI velocity for Hit."}},
        {.name = "no velocity",
            .sent = R"({"enabled":true,"note":38,"channel":1,"durationMs":200})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI velocity for Hit."}},
        {.name = "no duration",
            .sent = R"({"enabled":true,"note":38,"channel":1,"velocity":90})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI duration for Hit."}},
        {.name = "zero durationMs, even beside a duration",
            .sent = R"({"enabled":true,"note":38,"channel":1,"velocity":90,"durationMs":0,"duration":250})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI duration for Hit."}},
        {.name = "only the first problem is named",
            .sent = R"({"enabled":true,"note":200,"channel":0})",
            .expected = std::nullopt,
            .lines = {"WARN Invalid MIDI note for Hit."}},
        {.name = "disabled",
            .sent = R"({"enabled":false,"note":200})",
            .expected = std::nullopt,
            .lines = {}},
    };
    build();
    checkConversions(cases, [&](const QByteArray& midi) {
        // The warnings name the title without the blanks it is sent with.
        const CachedLibraryCue cue = syncOneCue(R"({"cueId":"k","title":"  Hit ","midi":)" + midi + "}");
        EXPECT_EQ(cue.title, "Hit") << "the cue stays, with or without its trigger";
        return cue.midi;
    });
}

// The type is kept as written apart from blanks around it; capitals stay and do not make a known
// type unknown. An unknown type is kept too, with a warning.
TEST_F(RurireStateSync, CueTypesAreKeptAndUnknownOnesWarn)
{
    const ConversionCase<QString> cases[] = {
        {.name = "intro with spaces",
            .sent = R"({"cueId":"k","title":"T","cueType":"  Intro "})",
            .expected = "Intro",
            .lines = {}},
        {.name = "no type", .sent = R"({"cueId":"k","title":"T"})", .expected = "cue", .lines = {}},
        {.name = "blank type",
            .sent = R"({"cueId":"k","title":"T","cueType":"  "})",
            .expected = "cue",
            .lines = {}},
        {.name = "cue in capitals",
            .sent = R"({"cueId":"k","title":"T","cueType":"CUE"})",
            .expected = "CUE",
            .lines = {}},
        {.name = "another type",
            .sent = R"({"cueId":"k","title":"T","cueType":" break "})",
            .expected = "break",
            .lines = {"WARN Received unsupported cue type break; displaying as a generic cue."}},
    };
    build();
    checkConversions(cases, [&](const QByteArray& cue) { return syncOneCue(cue).cueType; });

    // The type's warning comes before the trigger's.
    newLogLines();
    // The trigger is on but has no note, so this one cue brings out both warnings and shows their
    // order.
    syncOneCue(R"({"cueId":"k","title":"T","cueType":"break","midi":{"enabled":true}})");
    EXPECT_EQ(conversionLines(),
        (QStringList{"WARN Received unsupported cue type break; displaying as a generic cue.",
            "WARN Invalid MIDI note for T."}));

    // One cue has a blank id and the other no title. Skipped cues get a line each, unlike skipped
    // songs, which are counted into one. With no song and no valid cue left the sync is refused,
    // and conversionLines() takes its closing error line away like any other.
    newLogLines();
    rurire::syncLibraryAndWait(
        state(), libraryRequest(R"({"songs":[],"cues":[{"cueId":" ","title":"T"},{"cueId":"k"}]})"));
    EXPECT_EQ(conversionLines(),
        (QStringList{"WARN Skipped invalid cue during library sync.",
            "WARN Skipped invalid cue during library sync."}));
}

// Cues and segues have to treat these two members alike, so each row puts the same text into both
// and compares both with one expectation.
TEST_F(RurireStateSync, LengthsAndAfterDurationCommandsOfCuesAndSegues)
{
    struct Case
    {
        QByteArray sent; // the members added to both the cue and the segue
        std::optional<qint64> durationSec;
        std::optional<GlobalCommandAction> command;
    };
    // A length has to be at least 1, so 0 and -2 become none. A command is read without regard to
    // capitals and outer blanks: "Fade-Out" is fadeOut and " stop " is stop. "NONE", a blank text
    // and an unknown word give no command, and the length beside them is still kept.
    const Case cases[] = {
        {.sent = R"("durationSec":0,"afterDurationGlobalCommand":"NONE")",
            .durationSec = std::nullopt,
            .command = std::nullopt},
        {.sent = R"("durationSec":-2,"afterDurationGlobalCommand":"  none ")",
            .durationSec = std::nullopt,
            .command = std::nullopt},
        {.sent = R"("durationSec":1,"afterDurationGlobalCommand":"   ")",
            .durationSec = 1,
            .command = std::nullopt},
        {.sent = R"("durationSec":90,"afterDurationGlobalCommand":"bogus")",
            .durationSec = 90,
            .command = std::nullopt},
        {.sent = R"("afterDurationGlobalCommand":"Fade-Out")",
            .durationSec = std::nullopt,
            .command = GlobalCommandAction::fadeOut},
        {.sent = R"("afterDurationGlobalCommand":" stop ")",
            .durationSec = std::nullopt,
            .command = GlobalCommandAction::stop},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.constData());
        rurire::syncLibraryAndWait(state(),
            libraryRequest(R"({"cues":[{"cueId":"k","title":"T",)" + c.sent + R"(}],
            "songs":[{"songId":"s","title":"S","segue":{"enabled":true,)"
                + c.sent + "}}]}"));
        ASSERT_TRUE(state().cachedSongLibrary().has_value());
        const CachedLibraryCue& cue = state().cachedSongLibrary()->cues->front();
        // Reads the segue without checking that it is there. That rests on the song above being
        // sent with its segue switched on.
        const CachedSongSegue& segue = *state().cachedSongLibrary()->songs.front().segue;
        EXPECT_EQ(cue.durationSec, c.durationSec);
        EXPECT_EQ(cue.afterDurationGlobalCommand, c.command);
        EXPECT_EQ(segue.durationSec, c.durationSec);
        EXPECT_EQ(segue.afterDurationGlobalCommand, c.command);
    }
}

// Starts from A, B and C. The set list replaces b and a by id and adds n, and its song with a
// blank id is skipped; C was not sent and stays. The merged songs are sorted by title again, so
// the positions sent with them do not decide the order.
TEST_F(RurireStateSync, ASetListMergesIntoTheCacheAndKeepsTheOtherSongs)
{
    writeCachedLibrary();
    build();
    const PublishedFields before = PublishedFields::of(state());
    const SetlistSyncResult result = rurire::syncSetlistAndWait(state(), setlistRequest(R"({
        "type":"setlist_sync","setlistId":"x","setlistName":"Friday","bandName":"  New Band ",
        "songs":[
            {"songId":"b","title":"Bravo","position":1,"memoryLocation":8},
            {"songId":"n","title":" New ","position":2,
             "segue":{"enabled":true,"midi":{"enabled":true,"note":70}}},
            {"songId":"  ","title":"Nameless"},
            {"songId":"a","title":"Alpha","position":3}
        ]})"));

    // Counts the valid songs of the set list, which are three, and not the four songs the library
    // holds after the merge.
    EXPECT_EQ(result,
        (SetlistSyncResult{
            .ok = true, .message = "Synced 3 songs, 1 segues from setlist.", .errorCode = std::nullopt}));
    ASSERT_TRUE(state().cachedSongLibrary().has_value());
    const CachedSongLibrary& library = *state().cachedSongLibrary();
    EXPECT_EQ(titles(library), (std::vector<QString>{"Alpha", "Bravo", "C", "New"}));
    // Index 1 is Bravo in title order; its new location shows that the sent song replaced the
    // cached one as a whole.
    EXPECT_EQ(library.songs[1].memoryLocation, 8);
    // A set list brings no library id, band id or cues, so those of the cache stay. The band name
    // was sent, and so it replaces the old one.
    EXPECT_EQ(library.libraryId, "lib-1");
    EXPECT_EQ(library.bandId, "band-1");
    EXPECT_EQ(library.bandName, "New Band");
    ASSERT_TRUE(library.cues.has_value());
    EXPECT_EQ(library.cues->size(), 1u);
    EXPECT_GT(library.syncedAt, utc(2024, 5, 1));
    EXPECT_EQ(libraryOnDisk(), library);
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Received setlist_sync request.", "WARN Skipped invalid setlist song during sync.",
            "INFO Legacy setlist_sync converted to song cache: 3 songs, 1 segues."}));
    EXPECT_EQ(state().lastCommand(), "Legacy Setlist Sync");
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_EQ(PublishedFields::changed(before, PublishedFields::of(state())),
        (QStringList{"lastCommand", "cachedSongLibrary"}));
}

// As with a library, a list of nothing but invalid songs is accepted. Nothing is merged, but the
// library is still stamped and saved.
TEST_F(RurireStateSync, ASetListOfOnlyInvalidSongsStillSavesAndKeepsTheBandWhenNoneIsSent)
{
    writeCachedLibrary();
    build();
    const SetlistSyncResult result
        = rurire::syncSetlistAndWait(state(), setlistRequest(R"({"bandName":" ","songs":[{"songId":"z"}]})"));
    EXPECT_EQ(result,
        (SetlistSyncResult{
            .ok = true, .message = "Synced 0 songs from setlist.", .errorCode = std::nullopt}));
    EXPECT_EQ(titles(state().cachedSongLibrary()), (std::vector<QString>{"A", "B", "C"}));
    // A blank band name counts as not sent and does not wipe out the cached one.
    EXPECT_EQ(state().cachedSongLibrary()->bandName, "Old Band");
    EXPECT_GT(state().cachedSongLibrary()->syncedAt, utc(2024, 5, 1));
    EXPECT_EQ(libraryOnDisk(), state().cachedSongLibrary());
    EXPECT_EQ(logLines().last(), "INFO Legacy setlist_sync converted to song cache: 0 songs, 0 segues.");
}

TEST_F(RurireStateSync, ALookupIsServedFromMemoryWhileTheSongIsThere)
{
    writeCachedLibrary();
    build();
    // Without the file, the song can come from nowhere but memory.
    QFile::remove(dataPath("song-library.json"));
    const std::optional<CachedSongTrigger> song = state().songCache().lookupCachedSong(QStringLiteral("b"));
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(song->title, "B");
    EXPECT_EQ(newLogLines(), QStringList{"INFO Cache lookup succeeded for B"});
    // The id is not trimmed for a lookup, so a leading blank makes it another id. The warning
    // repeats it unchanged, which gives the two blanks in the log line.
    EXPECT_EQ(state().songCache().lookupCachedSong(QStringLiteral(" b")), std::nullopt)
        << "ids match exactly";
    EXPECT_EQ(newLogLines(), QStringList{"WARN Cache lookup failed for songId  b"});
}

// A lookup asks memory first, then the cache file, and the old set list file if the song is still
// not found. The log line for a song from a file starts with "Song library cache", which sets it
// apart from one found in memory.
TEST_F(RurireStateSync, ALookupMissingInMemoryReadsTheFilesAgain)
{
    writeCachedLibrary();
    build();
    // Replaced behind the coordinator's back.
    SongLibraryCacheStore(dataPath("song-library.json"), QString())
        .saveLibrary({std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            {cachedSong(QStringLiteral("d"), QStringLiteral("Delta"))}, utc(2024, 6, 1)});
    const std::optional<CachedSongTrigger> song = state().songCache().lookupCachedSong(QStringLiteral("d"));
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(song->title, "Delta");
    EXPECT_EQ(newLogLines(), QStringList{"INFO Song library cache lookup succeeded for Delta"});
    // Finding a song in the file does not load that file: the library in memory stays as it was.
    EXPECT_EQ(titles(state().cachedSongLibrary()), (std::vector<QString>{"A", "B", "C"}));

    // After a clear only the legacy set list is left to ask.
    rurire::clearCachedSongsAndWait(state());
    // Written after the clear, which would otherwise have removed it as well.
    QFile legacy(dataPath("latest-setlist.json"));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write(R"({"songs":[{"songId":"l","title":"Legacy"}],"syncedAt":"2024-05-01T12:00:00Z"})");
    legacy.close();
    newLogLines();
    // Falls back on an empty song, so a failed lookup shows as a wrong title and does not read an
    // empty optional.
    EXPECT_EQ(state().songCache().lookupCachedSong(QStringLiteral("l")).value_or(CachedSongTrigger{}).title,
        "Legacy");
    EXPECT_EQ(newLogLines(), QStringList{"INFO Song library cache lookup succeeded for Legacy"});
}

TEST_F(RurireStateSync, ClearingRemovesBothFilesAndSaysSo)
{
    writeCachedLibrary();
    QFile legacy(dataPath("latest-setlist.json"));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    // The content does not matter; the file just has to be there so that its removal can be seen.
    legacy.write("{}");
    legacy.close();
    build();
    // Set beforehand to show that a successful clear also takes away an older error.
    state().setLastError(QStringLiteral("Earlier"));
    rurire::clearCachedSongsAndWait(state());
    EXPECT_FALSE(state().cachedSongLibrary().has_value());
    EXPECT_FALSE(QFile::exists(dataPath("song-library.json")));
    EXPECT_FALSE(QFile::exists(dataPath("latest-setlist.json")));
    EXPECT_EQ(state().lastCommand(), "Clear Cached Songs");
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_EQ(newLogLines(), QStringList{"WARN Cached songs cleared."});

    // With nothing cached it still reports the same.
    state().setLastCommand(QStringLiteral("Earlier"));
    rurire::clearCachedSongsAndWait(state());
    EXPECT_EQ(state().lastCommand(), "Clear Cached Songs");
    EXPECT_EQ(newLogLines(), QStringList{"WARN Cached songs cleared."});
}

TEST_F(RurireStateSync, AFileThatCannotBeRemovedIsReportedNotCleared)
{
    // A folder in the cache file's place cannot be removed as a file. It comes after the start, which
    // would keep it as the file's backup.
    build();
    // Creates song-library.json as a folder with another folder in it.
    ASSERT_TRUE(QDir().mkpath(dataPath("song-library.json/inside")));
    rurire::clearCachedSongsAndWait(state());
    // The library leaves memory even though its file could not be removed. The error tells the
    // user, and the line that says the songs were cleared is not written.
    EXPECT_FALSE(state().cachedSongLibrary().has_value());
    EXPECT_EQ(state().lastCommand(), "Clear Cached Songs");
    EXPECT_EQ(state().lastError(), "Could not clear cached songs.");
    const QStringList lines = newLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("ERROR Could not clear cached songs: ")) << lines[0].toStdString();
}

// Three changes are sent while the first is still being written. Each has to build on the result
// of the one before it, which matters most for the set list: merged into the library that was
// current when it was sent, it would bring A, B and C back.
TEST_F(RurireStateSync, ChangesSentBackToBackApplyInTheOrderTheyCameEachOnTheLibraryBefore)
{
    HeldSongLibraryWrites writes;
    writeCachedLibrary();
    Answers answers;
    // The first library is now stopped in its write, so the two changes below have to wait behind
    // it.
    ASSERT_TRUE(buildAndHoldASync(writes, answers, "first library",
        R"({"bandName":"First","songs":[{"songId":"f","title":"First Song"}]})"));
    state().songCache().syncSongLibraryFromJSON(
        R"({"bandName":"Second","songs":[{"songId":"s","title":"Second Song"},{"songId":"t","title":"Third"}]})",
        answers.to("second library"));
    state().songCache().syncSetlistFromJSON(
        R"({"songs":[{"songId":"t","title":"Third, merged"},{"songId":"m","title":"Merged"}]})",
        answers.to("set list"));
    // Gives a change that did not wait for the held write the chance to show itself.
    rurire::finishEventLoopPasses();
    // While the first write is held, nothing is answered, applied or logged.
    EXPECT_TRUE(answers.got.empty());
    EXPECT_EQ(titles(state().cachedSongLibrary()), (std::vector<QString>{"A", "B", "C"}));
    // Drops what was logged so far. A request line written during the hold would be lost here and
    // then be missing from the full list checked at the end.
    newLogLines();

    writes.release();
    ASSERT_TRUE(answers.waitFor(3));
    ASSERT_EQ(answers.got.size(), 3u);
    EXPECT_EQ(answers.got[0].first, "first library");
    EXPECT_EQ(answers.got[1].first, "second library");
    EXPECT_EQ(answers.got[2].first, "set list");
    EXPECT_EQ(answers.got[0].second.value_or(SetlistSyncResult{}).message, "Synced 1 songs from First.");
    EXPECT_EQ(answers.got[1].second.value_or(SetlistSyncResult{}).message, "Synced 2 songs from Second.");
    EXPECT_EQ(answers.got[2].second.value_or(SetlistSyncResult{}).message, "Synced 2 songs from setlist.");
    // The second library leaves "Second Song" and "Third". The set list then renames t to "Third,
    // merged" and adds "Merged", which sorted by title gives these three.
    const std::vector<QString> merged{"Merged", "Second Song", "Third, merged"};
    EXPECT_EQ(titles(state().cachedSongLibrary()), merged);
    EXPECT_EQ(state().cachedSongLibrary().value_or(CachedSongLibrary{}).bandName, "Second");
    EXPECT_EQ(titles(libraryOnDisk()), merged);
    EXPECT_EQ(state().lastCommand(), "Legacy Setlist Sync");
    // The line for a received request is written when its change is applied and not when it is
    // sent, so the lines come in pairs, one pair for each change.
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Received song_library_sync request.",
            "INFO Synced song library: 1 songs, 0 segues, 0 cues.",
            "INFO Received song_library_sync request.",
            "INFO Synced song library: 2 songs, 0 segues, 0 cues.", "INFO Received setlist_sync request.",
            "INFO Legacy setlist_sync converted to song cache: 2 songs, 0 segues."}));
}

// The clear is asked for while the sync's file is being written. Had it overtaken the write, the
// file would appear again after its removal, so it has to wait for its turn.
TEST_F(RurireStateSync, AClearAskedWhileASyncIsWrittenLeavesNoFileAndNoLibrary)
{
    HeldSongLibraryWrites writes;
    Answers answers;
    ASSERT_TRUE(buildAndHoldASync(writes, answers, "library", R"({"songs":[{"songId":"n","title":"New"}]})"));
    bool cleared = false;
    state().songCache().clearCachedSongs([&] { cleared = true; });
    writes.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cleared; }, 10000));
    // By the time the clear reports back, the sync before it has been answered, and with success,
    // since its write did go through.
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_TRUE(answers.got[0].second.value_or(SetlistSyncResult{}).ok);
    EXPECT_FALSE(state().cachedSongLibrary().has_value());
    EXPECT_FALSE(QFile::exists(dataPath("song-library.json")));
    EXPECT_EQ(state().lastCommand(), "Clear Cached Songs");
}

// Leaves one write running and one change waiting behind it when the coordinator goes. The first
// must end with a whole file, the second must not begin, and no callback may be called for either.
TEST_F(RurireStateSync, ACoordinatorDestroyedWhileAWriteRunsNeitherCrashesNorAnswers)
{
    HeldSongLibraryWrites writes;
    Answers answers;
    ASSERT_TRUE(buildAndHoldASync(writes, answers, "written", R"({"songs":[{"songId":"n","title":"New"}]})"));
    state().songCache().syncSongLibraryFromJSON(
        R"({"songs":[{"songId":"w","title":"Waiting"}]})", answers.to("waiting"));
    // Let go before the destruction, so that the running write can come to its end. The event loop
    // does not run in between, so no answer is delivered before the coordinator is gone.
    writes.release();
    destroyState();
    // An answer still queued for the destroyed coordinator would be delivered now.
    rurire::finishEventLoopPasses();
    EXPECT_TRUE(answers.got.empty());
    // The write in flight was finished whole, and the waiting one dropped.
    EXPECT_EQ(titles(libraryOnDisk()), std::vector<QString>{"New"});
}

} // namespace
