/*
 * Turns the songs, segues and cues of a sync request into cached records, saves them through
 * `m_songLibraryCacheStore` and publishes the outcome to the views. Both kinds of sync pass each
 * song through the same `makeCachedSong`, which drops bad parts and keeps the rest of the song. A
 * library sync then saves a newly built library, while a setlist sync merges its songs into the
 * current one. In both, the store must accept the data before any published field changes, so a
 * failed save leaves the views with the library they had. Lookups try the published library first
 * and fall back to the store.
 */
#include "Coordinator/RurireState.h"

#include "Model/IsoDate.h"
#include "Model/Json.h"
#include "Model/RurireTexts.h"
#include "Model/SongLibraryCacheStore.h"
#include "Model/TextRules.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// Both ends count as inside, and a missing value is out of range. Callers rely on the latter:
// after a true result they dereference the optional without another check.
bool inRange(const std::optional<qint64>& value, qint64 lowest, qint64 highest)
{
    return value && *value >= lowest && *value <= highest;
}

// The length the phone meant: `durationMs`, or `duration` when that is missing.
std::optional<qint64> sentDuration(const RurireMIDITrigger& trigger)
{
    // Presence decides, not the value: a `durationMs` of 0 sent with a `duration` of 250 gives 0.
    return trigger.durationMs ? trigger.durationMs : trigger.duration;
}

// Songs whose segue is on and has a MIDI trigger that is on.
qsizetype segueCount(const std::vector<CachedSongTrigger>& songs)
{
    // A segue whose note was refused is still kept on its song, but without a `midi`, so it is not
    // counted here.
    return std::count_if(songs.begin(), songs.end(), [](const CachedSongTrigger& song) {
        return song.segue && song.segue->enabled && song.segue->midi && song.segue->midi->enabled;
    });
}

QString syncedSongsText(qsizetype songs, qsizetype segues)
{
    QString text = QStringLiteral("Synced ") + QString::number(songs) + QStringLiteral(" songs");
    // The segue part appears from one segue up, and the text has no full stop because the callers
    // append where the songs came from: 12 songs and 3 segues give "Synced 12 songs, 3 segues".
    if (segues > 0)
        text += QStringLiteral(", ") + QString::number(segues) + QStringLiteral(" segues");
    return text;
}

std::optional<GlobalCommandAction> normalizedSegueCommand(const std::optional<QString>& text)
{
    // Missing, blank and "none" in any letter case all mean that no command follows; other text is
    // left to `normalizedGlobalCommandAction`.
    const std::optional<QString> command = rurire::trimmedOrNone(text);
    if (!command || command->toLower() == QLatin1String("none"))
        return std::nullopt;
    return rurire::normalizedGlobalCommandAction(command);
}

} // namespace

// While a library sync's songs are read, the warnings of their conversion wait here in order: a body that
// turns out not to decode logs none of them, and the invalid songs are counted into one line, logged where
// the first of them was.
struct RurireState::HeldSyncWarnings
{
    std::vector<QString> lines;
    qsizetype skippedSongs = 0;
    // The size of `lines` when the first invalid song was met, which is the index the summary line
    // goes in front of. It has a meaning only while `skippedSongs` is above 0.
    std::size_t firstSkip = 0;
};

// The lenient conversion, used for songs and their segues. A bad note is the one value that loses
// the trigger; the others fall back to channel 1, velocity 127 and 100 ms. Note 60 with channel
// 17, velocity 200 and duration -5 therefore becomes note 60 on channel 1 at velocity 127 for 100
// ms.
std::optional<MidiTrigger> RurireState::makeMidiTrigger(
    const std::optional<RurireMIDITrigger>& trigger, const std::optional<QString>& songTitle)
{
    if (!trigger || trigger->enabled != true)
        return std::nullopt;
    if (!inRange(trigger->note, 0, 127)) {
        syncWarning(
            QStringLiteral("Invalid MIDI note for ") + rurire::cleanSongTitle(songTitle) + QLatin1Char('.'));
        return std::nullopt;
    }
    const qint64 duration = sentDuration(*trigger).value_or(100);
    MidiTrigger midi;
    midi.enabled = true;
    // The range check above must stay ahead of this cast: a `quint8` would silently wrap a larger
    // number, turning 300 into 44.
    midi.note = quint8(*trigger->note);
    midi.noteName = rurire::trimmedOrNone(trigger->noteName);
    midi.channel = inRange(trigger->channel, 1, 16) ? quint8(*trigger->channel) : 1;
    midi.velocity = inRange(trigger->velocity, 0, 127) ? quint8(*trigger->velocity) : 127;
    // Negative lengths alone are replaced, so a duration of 0 is kept as 0.
    midi.durationMs = duration < 0 ? 100 : duration;
    return midi;
}

// The strict conversion, used for cues: no value has a fallback, and one that is missing or out of
// range costs the whole trigger. A duration of 0, which `makeMidiTrigger` keeps, is refused here.
std::optional<MidiTrigger> RurireState::makeStrictMidiTrigger(
    const std::optional<RurireMIDITrigger>& trigger, const QString& label)
{
    if (!trigger || trigger->enabled != true)
        return std::nullopt;
    const std::optional<qint64> duration = sentDuration(*trigger);
    // Holds the start of the warning for the first check that fails. The checks run as an else-if
    // chain, so a trigger with a bad note and a bad channel logs just the note.
    const char* invalid = nullptr;
    if (!inRange(trigger->note, 0, 127))
        invalid = "Invalid MIDI note for ";
    else if (!inRange(trigger->channel, 1, 16))
        invalid = "Invalid MIDI channel for ";
    else if (!inRange(trigger->velocity, 0, 127))
        invalid = "Invalid MIDI velocity for ";
    else if (!duration || *duration < 1)
        invalid = "Invalid MIDI duration for ";
    if (invalid) {
        syncWarning(QLatin1String(invalid) + label + QLatin1Char('.'));
        return std::nullopt;
    }
    MidiTrigger midi;
    midi.enabled = true;
    midi.note = quint8(*trigger->note);
    midi.noteName = rurire::trimmedOrNone(trigger->noteName);
    midi.channel = quint8(*trigger->channel);
    midi.velocity = quint8(*trigger->velocity);
    midi.durationMs = duration;
    return midi;
}

// An enabled segue is kept even when its MIDI trigger is refused: `midi` then stays empty, while
// the title, duration and follow-up command survive.
std::optional<CachedSongSegue> RurireState::makeCachedSegue(
    const std::optional<RurireSongSegue>& segue, const std::optional<QString>& songTitle)
{
    if (!segue || segue->enabled != true)
        return std::nullopt;
    CachedSongSegue cached;
    cached.enabled = true;
    cached.title = rurire::trimmedOrNone(segue->title);
    cached.midi = makeMidiTrigger(segue->midi, rurire::cleanSegueTitle(segue->title, songTitle));
    // Lengths under one second are left out without a warning, so the cached segue has no duration
    // rather than a 0.
    if (segue->durationSec && *segue->durationSec >= 1)
        cached.durationSec = segue->durationSec;
    cached.afterDurationGlobalCommand = normalizedSegueCommand(segue->afterDurationGlobalCommand);
    return cached;
}

std::optional<CachedSongTrigger> RurireState::makeCachedSong(const RurireSetlistSong& song)
{
    // Setlist songs share the library conversion and differ in the warning text alone. No warnings
    // are held during a setlist sync, so this text is logged at once for each song skipped.
    return makeCachedSong(song, QStringLiteral("Skipped invalid setlist song during sync."));
}

std::optional<CachedSongTrigger> RurireState::makeCachedSong(const RurireSongLibrarySong& song)
{
    return makeCachedSong(song, QStringLiteral("Skipped invalid song during library sync."));
}

// A song needs an id and a title that are not blank; without either one it is skipped entirely.
// Faults in its MIDI trigger or segue cost just that part.
std::optional<CachedSongTrigger> RurireState::makeCachedSong(
    const RurireSongLibrarySong& song, const QString& skipWarning)
{
    const std::optional<QString> songId = rurire::trimmedOrNone(song.songId);
    const std::optional<QString> title = rurire::trimmedOrNone(song.title);
    if (!songId || !title) {
        if (!m_heldSyncWarnings)
            m_logger.warning(skipWarning);
        else if (m_heldSyncWarnings->skippedSongs++ == 0)
            m_heldSyncWarnings->firstSkip = m_heldSyncWarnings->lines.size();
        return std::nullopt;
    }
    CachedSongTrigger cached;
    cached.songId = *songId;
    cached.title = *title;
    cached.artist = rurire::trimmedOrNone(song.artist);
    cached.memoryLocation = song.memoryLocation;
    cached.midi = makeMidiTrigger(song.midi, title);
    cached.segue = makeCachedSegue(song.segue, title);
    cached.updatedAt = song.updatedAt;
    return cached;
}

std::optional<CachedLibraryCue> RurireState::makeCachedCue(const RurireLibraryCue& cue)
{
    // Cues are converted after the songs have been read and the hold has ended, so the warnings
    // from here and from `makeStrictMidiTrigger` go straight to the log.
    const std::optional<QString> cueId = rurire::trimmedOrNone(cue.cueId);
    const std::optional<QString> title = rurire::trimmedOrNone(cue.title);
    if (!cueId || !title) {
        m_logger.warning(QStringLiteral("Skipped invalid cue during library sync."));
        return std::nullopt;
    }
    CachedLibraryCue cached;
    cached.cueId = *cueId;
    cached.title = *title;
    cached.cueType = rurire::trimmedOrNone(cue.cueType).value_or(QStringLiteral("cue"));
    // Lower case serves the comparison alone; the cached cue keeps the spelling that was sent. An
    // unsupported type is logged but does not reject the cue.
    const QString type = cached.cueType.toLower();
    if (type != QLatin1String("intro") && type != QLatin1String("cue"))
        m_logger.warning(QStringLiteral("Received unsupported cue type ") + cached.cueType
            + QStringLiteral("; displaying as a generic cue."));
    cached.midi = makeStrictMidiTrigger(cue.midi, *title);
    if (cue.durationSec && *cue.durationSec >= 1)
        cached.durationSec = cue.durationSec;
    cached.afterDurationGlobalCommand = normalizedSegueCommand(cue.afterDurationGlobalCommand);
    return cached;
}

SetlistSyncResult RurireState::setlistSyncFailure(const QString& message, const QString& errorCode)
{
    m_record.recordFailedCommand(QStringLiteral("Setlist Sync"), message, &RurireLogger::error, message);
    // The message given here is both the recorded error and the reply. When the store fails, the
    // caller has already logged the detailed description, which the phone does not get.
    return {.ok = false, .message = message, .errorCode = errorCode};
}

void RurireState::syncWarning(const QString& message)
{
    if (m_heldSyncWarnings)
        m_heldSyncWarnings->lines.push_back(message);
    else
        m_logger.warning(message);
}

// Runs `readSongs` with the song warnings held, then logs them unless it raised.
template <typename ReadSongs> void RurireState::holdingSyncWarnings(ReadSongs&& readSongs)
{
    HeldSyncWarnings held;
    {
        m_heldSyncWarnings = &held;
        // `held` lives on this stack frame, so the member pointer must be cleared before the
        // function is left, also when `readSongs` throws. Otherwise the next warning would be
        // written to a dead object.
        const auto release = qScopeGuard([this] { m_heldSyncWarnings = nullptr; });
        readSongs();
    }
    // Logged after the reading for the same reason as the warnings: if `readSongs` throws, control
    // does not get here and the log stays silent.
    m_logger.info(QStringLiteral("Received song_library_sync request."));
    const QString skipped = held.skippedSongs == 1
        ? QStringLiteral("Skipped invalid song during library sync.")
        : QStringLiteral("Skipped ") + QString::number(held.skippedSongs)
            + QStringLiteral(" invalid songs during library sync.");
    // Runs one step past the last line so that a skip that came after every held warning is still
    // logged. With 2 lines and `firstSkip` 2, the summary comes out at i = 2, where there is no
    // line left to print.
    for (std::size_t i = 0; i <= held.lines.size(); ++i) {
        if (held.skippedSongs > 0 && i == held.firstSkip)
            m_logger.warning(skipped);
        if (i < held.lines.size())
            m_logger.warning(held.lines[i]);
    }
}

SetlistSyncResult RurireState::syncSongLibraryFromAPI(const RurireSongLibrarySyncRequest& request)
{
    std::vector<CachedSongTrigger> songs;
    holdingSyncWarnings([&] {
        if (!request.songs)
            return;
        songs.reserve(request.songs->size());
        for (const RurireSongLibrarySong& song : *request.songs) {
            if (std::optional<CachedSongTrigger> cached = makeCachedSong(song))
                songs.push_back(std::move(*cached));
        }
    });
    // Whether songs were sent is judged from the request, not from the converted list, so a list
    // whose songs were all skipped still counts as sent.
    return finishSongLibrarySync(request, std::move(songs), request.songs && !request.songs->empty());
}

// An empty result means the body did not decode, which differs from a sync that was understood and
// failed. The songs are converted one by one as the reader hands them over.
std::optional<SetlistSyncResult> RurireState::syncSongLibraryFromJSON(const QJsonValue& body)
{
    std::vector<CachedSongTrigger> songs;
    bool songsSent = false;
    RurireSongLibrarySyncRequest request;
    try {
        holdingSyncWarnings([&] {
            request = rurire::readSongLibrarySync(body, [&](RurireSongLibrarySong&& song) {
                // Set before the conversion, so that a song which turns out invalid counts as
                // sent, as in `syncSongLibraryFromAPI`.
                songsSent = true;
                if (std::optional<CachedSongTrigger> cached = makeCachedSong(song))
                    songs.push_back(std::move(*cached));
            });
        });
    } catch (const rurire::json::DecodeError&) {
        // Songs converted before the error are local to this call and go away with it; nothing has
        // been saved or published yet.
        return std::nullopt;
    }
    return finishSongLibrarySync(request, std::move(songs), songsSent);
}

SetlistSyncResult RurireState::finishSongLibrarySync(
    const RurireSongLibrarySyncRequest& request, std::vector<CachedSongTrigger> songs, bool songsSent)
{
    std::vector<CachedLibraryCue> cues;
    if (request.cues) {
        for (const RurireLibraryCue& cue : *request.cues) {
            if (std::optional<CachedLibraryCue> cached = makeCachedCue(cue))
                cues.push_back(std::move(*cached));
        }
    }
    const QString failure = QStringLiteral("Could not sync songs from Tavi.");
    // Songs count when they were sent, cues when at least one was valid. Three invalid songs
    // without cues therefore pass and store an empty song list, whereas three invalid cues without
    // songs fail here.
    if (!songsSent && cues.empty())
        return setlistSyncFailure(failure, QStringLiteral("MISSING_LIBRARY_ITEMS"));

    // Built from this request alone: nothing of the library published before is carried over,
    // unlike in a setlist sync.
    CachedSongLibrary library;
    library.libraryId = rurire::trimmedOrNone(request.libraryId);
    library.bandId = rurire::trimmedOrNone(request.bandId);
    library.bandName = rurire::trimmedOrNone(request.bandName);
    library.cues = std::move(cues);
    library.songs = std::move(songs);
    SongLibraryCacheStore::sortByTitle(library.songs);
    library.syncedAt = rurire::iso8601::now();
    try {
        m_songLibraryCacheStore->saveLibrary(library);
    } catch (const StoreError& error) {
        m_logger.error(QStringLiteral("Could not sync songs from Tavi: ") + error.description());
        return setlistSyncFailure(failure, QStringLiteral("SONG_LIBRARY_SYNC_FAILED"));
    }

    // The counts and the message are taken before `library` is moved into the published field,
    // after which its contents can no longer be relied on.
    const qsizetype songCount = qsizetype(library.songs.size());
    const qsizetype segues = segueCount(library.songs);
    const qsizetype cueCount = qsizetype(library.cues->size());
    QString message = syncedSongsText(songCount, segues);
    if (cueCount > 0)
        message += QStringLiteral(", ") + QString::number(cueCount)
            + (cueCount == 1 ? QStringLiteral(" cue") : QStringLiteral(" cues"));
    // With 12 songs, no segues, one cue and no band name the result reads "Synced 12 songs, 1 cue
    // from Tavi."
    message
        += QStringLiteral(" from ") + library.bandName.value_or(QStringLiteral("Tavi")) + QLatin1Char('.');
    m_published.assign<Field::cachedSongLibrary>(std::optional<CachedSongLibrary>(std::move(library)));
    m_published.assign<Field::lastCommand>(QStringLiteral("Song Library Sync"));
    setLastError(std::nullopt);
    m_logger.info(QStringLiteral("Synced song library: %1 songs, %2 segues, %3 cues.")
                      .arg(QString::number(songCount), QString::number(segues), QString::number(cueCount)));
    return {.ok = true, .message = message, .errorCode = std::nullopt};
}

SetlistSyncResult RurireState::syncSetlistFromAPI(const RurireSetlistSyncRequest& request)
{
    m_logger.info(QStringLiteral("Received setlist_sync request."));
    const QString failure = QStringLiteral("Could not sync setlist from Tavi.");
    if (!request.songs || request.songs->empty())
        return setlistSyncFailure(failure, QStringLiteral("MISSING_SONGS"));
    std::vector<CachedSongTrigger> songs;
    songs.reserve(request.songs->size());
    for (const RurireSetlistSong& song : *request.songs) {
        if (std::optional<CachedSongTrigger> cached = makeCachedSong(song))
            songs.push_back(std::move(*cached));
    }
    CachedSongLibrary merged;
    try {
        // The published library is the base of the merge, and the result is held in `merged` until
        // the store has succeeded.
        merged = m_songLibraryCacheStore->upsertSongs(
            cachedSongLibrary(), songs, std::nullopt, std::nullopt, rurire::trimmedOrNone(request.bandName));
    } catch (const StoreError& error) {
        m_logger.error(QStringLiteral("Could not sync setlist from Tavi: ") + error.description());
        return setlistSyncFailure(failure, QStringLiteral("SETLIST_SYNC_FAILED"));
    }

    // Counts the songs of this setlist, not of the merged library, so 5 songs added to a library
    // of 200 are reported as 5.
    const qsizetype songCount = qsizetype(songs.size());
    const qsizetype segues = segueCount(songs);
    m_published.assign<Field::cachedSongLibrary>(std::optional<CachedSongLibrary>(std::move(merged)));
    m_published.assign<Field::lastCommand>(QStringLiteral("Legacy Setlist Sync"));
    setLastError(std::nullopt);
    m_logger.info(QStringLiteral("Legacy setlist_sync converted to song cache: %1 songs, %2 segues.")
                      .arg(QString::number(songCount), QString::number(segues)));
    return {.ok = true,
        .message = syncedSongsText(songCount, segues) + QStringLiteral(" from setlist."),
        .errorCode = std::nullopt};
}

void RurireState::clearCachedSongs()
{
    const std::optional<StoreError> failure = m_songLibraryCacheStore->clear();
    // The published library is emptied whether or not the store could clear its own copy;
    // `failure` then decides what the user is told.
    m_published.assign<Field::cachedSongLibrary>(std::optional<CachedSongLibrary>());
    m_published.assign<Field::lastCommand>(QStringLiteral("Clear Cached Songs"));
    // A file that survived would bring its songs back at the next start: say so rather than "cleared".
    if (failure) {
        m_record.recordError(QStringLiteral("Could not clear cached songs."), &RurireLogger::error,
            QStringLiteral("Could not clear cached songs: ") + failure->description());
        // Returning here keeps the error just recorded, which the `setLastError` below would wipe.
        return;
    }
    setLastError(std::nullopt);
    m_logger.warning(QStringLiteral("Cached songs cleared."));
}

// Returns a copy, so the caller's song stays as it was when a later sync replaces the library. If
// an id occurs twice in the published library, the first one wins.
std::optional<CachedSongTrigger> RurireState::lookupCachedSong(const QString& songId)
{
    if (cachedSongLibrary()) {
        const std::vector<CachedSongTrigger>& songs = cachedSongLibrary()->songs;
        const auto song = std::find_if(songs.begin(), songs.end(),
            [&](const CachedSongTrigger& cached) { return cached.songId == songId; });
        if (song != songs.end()) {
            m_logger.info(QStringLiteral("Cache lookup succeeded for ") + song->title);
            return *song;
        }
    }
    StoreLoad<std::optional<CachedSongTrigger>> stored = m_songLibraryCacheStore->lookupSong(songId);
    // A read problem is logged but does not end the lookup: a value that came with it is still
    // used.
    if (stored.problem)
        m_logger.error(QStringLiteral("Could not read the song library: ") + stored.problem->description());
    if (stored.value) {
        m_logger.info(QStringLiteral("Song library cache lookup succeeded for ") + stored.value->title);
        return stored.value;
    }
    m_logger.warning(QStringLiteral("Cache lookup failed for songId ") + songId);
    return std::nullopt;
}
