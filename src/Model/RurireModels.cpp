/*
 * Turns the shared records to and from JSON, maps command text from the network to an action, and
 * defines the "nothing handled yet" trigger status. Reading goes through an ObjectReader that
 * fetches members by name as required or optional, and a nested record or list names its element
 * type, so a library is built from songs, their segues and their MIDI triggers. Writing mirrors
 * this with the same member names. Global commands have two ways in: a strict one for stored JSON
 * and a lenient one for free text.
 */
#include "Model/RurireModels.h"

using rurire::json::Codec;
using rurire::json::DecodeError;
using rurire::json::ObjectReader;
using rurire::json::ObjectWriter;

namespace {

// The command names trim Unicode separators and U+000A to U+000D and U+0085, but not a tab.
bool isCommandNameSpace(QChar c)
{
    // The line feed to carriage return range and U+0085 are control characters in Unicode, not
    // separators, so the category test alone would miss them. A tab is U+0009, just below the
    // range, and stays in the text.
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph || (c.unicode() >= 0x0A && c.unicode() <= 0x0D)
        || c.unicode() == 0x85;
}

// Moves two indices inward and copies once: " play\n" has 6 characters, begin stops at 1 and end
// at 5, so mid(1, 4) gives "play".
QString trimCommandName(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    // The bound check comes before the index, so blank text is never read past its end; begin then
    // equals end, the second loop does not run and the result is empty.
    while (begin < end && isCommandNameSpace(text[begin]))
        ++begin;
    while (end > begin && isCommandNameSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

std::optional<GlobalCommandAction> rurire::normalizedGlobalCommandAction(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Only the ends are trimmed, so "NextSong" becomes "nextsong" and gives next, while "next
    // song" keeps its inner space and matches nothing.
    const QString name = trimCommandName(*text).toLower();
    // No accepted name occurs in two rows, so the row order does not affect the result. Keep
    // single spaces between names in the table: a doubled one would yield an empty name, which
    // blank text would then match.
    for (const GlobalCommandActionRow& row : globalCommandActionRows) {
        for (const QLatin1String accepted : QLatin1String(row.acceptedNames).tokenize(QLatin1Char(' '))) {
            if (name == accepted)
                return row.value;
        }
    }
    return std::nullopt;
}

GlobalCommandAction Codec<GlobalCommandAction>::read(const QJsonValue& value)
{
    const QString text = Codec<QString>::read(value);
    const std::optional<GlobalCommandAction> action
        = rurire::valueOf(rurire::globalCommandActionRows, &GlobalCommandActionRow::rawValue, text);
    // Here only the raw value counts, so "start" is an error although the free-text mapping takes
    // it as play.
    if (!action)
        throw DecodeError(QStringLiteral("\"%1\" is not a global command").arg(text));
    return *action;
}

QJsonValue Codec<GlobalCommandAction>::write(const GlobalCommandAction& value)
{
    // This is the text that read looks up, so changing a raw value in the table makes JSON written
    // earlier unreadable.
    return rurire::rawValueOf(value);
}

MemoryLocation Codec<MemoryLocation>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.number = r.required<qint64>("number"), .name = r.required<QString>("name")};
}

rurire::json::CompactJson Codec<MemoryLocation>::write(const MemoryLocation& value)
{
    return rurire::json::CompactObjectWriter().set("name", value.name).set("number", value.number);
}

MidiTrigger Codec<MidiTrigger>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    // Designated initialisers must follow the declaration order of the struct, and they are
    // evaluated in that order, so the first bad member decides which error is reported.
    return {.enabled = r.required<bool>("enabled"),
        .note = r.required<quint8>("note"),
        .noteName = r.optional<QString>("noteName"),
        .channel = r.required<quint8>("channel"),
        .velocity = r.required<quint8>("velocity"),
        .durationMs = r.optional<qint64>("durationMs")};
}

QJsonValue Codec<MidiTrigger>::write(const MidiTrigger& value)
{
    // The names must match those in read; an optional member renamed on one side only would come
    // back as absent without an error.
    return ObjectWriter()
        .set("enabled", value.enabled)
        .set("note", value.note)
        .set("noteName", value.noteName)
        .set("channel", value.channel)
        .set("velocity", value.velocity)
        .set("durationMs", value.durationMs);
}

CachedSongSegue Codec<CachedSongSegue>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    // The follow-up command is decoded strictly, unlike the free text of a sync request, so it has
    // to be normalised before it is stored.
    return {.enabled = r.required<bool>("enabled"),
        .title = r.optional<QString>("title"),
        .midi = r.optional<MidiTrigger>("midi"),
        .durationSec = r.optional<qint64>("durationSec"),
        .afterDurationGlobalCommand = r.optional<GlobalCommandAction>("afterDurationGlobalCommand")};
}

QJsonValue Codec<CachedSongSegue>::write(const CachedSongSegue& value)
{
    return ObjectWriter()
        .set("enabled", value.enabled)
        .set("title", value.title)
        .set("midi", value.midi)
        .set("durationSec", value.durationSec)
        .set("afterDurationGlobalCommand", value.afterDurationGlobalCommand);
}

CachedSongTrigger Codec<CachedSongTrigger>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    // Only the id and title are required, whereas the request record leaves even those optional;
    // whoever builds a cached song must supply both.
    return {.songId = r.required<QString>("songId"),
        .title = r.required<QString>("title"),
        .artist = r.optional<QString>("artist"),
        .memoryLocation = r.optional<qint64>("memoryLocation"),
        .midi = r.optional<MidiTrigger>("midi"),
        .segue = r.optional<CachedSongSegue>("segue"),
        .updatedAt = r.optional<QDateTime>("updatedAt")};
}

QJsonValue Codec<CachedSongTrigger>::write(const CachedSongTrigger& value)
{
    return ObjectWriter()
        .set("songId", value.songId)
        .set("title", value.title)
        .set("artist", value.artist)
        .set("memoryLocation", value.memoryLocation)
        .set("midi", value.midi)
        .set("segue", value.segue)
        .set("updatedAt", value.updatedAt);
}

CachedLibraryCue Codec<CachedLibraryCue>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    return {.cueId = r.required<QString>("cueId"),
        .cueType = r.required<QString>("cueType"),
        .title = r.required<QString>("title"),
        .midi = r.optional<MidiTrigger>("midi"),
        .durationSec = r.optional<qint64>("durationSec"),
        .afterDurationGlobalCommand = r.optional<GlobalCommandAction>("afterDurationGlobalCommand")};
}

QJsonValue Codec<CachedLibraryCue>::write(const CachedLibraryCue& value)
{
    return ObjectWriter()
        .set("cueId", value.cueId)
        .set("cueType", value.cueType)
        .set("title", value.title)
        .set("midi", value.midi)
        .set("durationSec", value.durationSec)
        .set("afterDurationGlobalCommand", value.afterDurationGlobalCommand);
}

CachedSongLibrary Codec<CachedSongLibrary>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    // A library without songs still needs a "songs" list, while "cues" may be missing and then
    // stays distinct from an empty list.
    return {.libraryId = r.optional<QString>("libraryId"),
        .bandId = r.optional<QString>("bandId"),
        .bandName = r.optional<QString>("bandName"),
        .cues = r.optional<std::vector<CachedLibraryCue>>("cues"),
        .songs = r.required<std::vector<CachedSongTrigger>>("songs"),
        .syncedAt = r.required<QDateTime>("syncedAt")};
}

QJsonValue Codec<CachedSongLibrary>::write(const CachedSongLibrary& value)
{
    return ObjectWriter()
        .set("libraryId", value.libraryId)
        .set("bandId", value.bandId)
        .set("bandName", value.bandName)
        .set("cues", value.cues)
        .set("songs", value.songs)
        .set("syncedAt", value.syncedAt);
}

RurireOutputSettings Codec<RurireOutputSettings>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    // Both flags are required, so the struct's defaults of true never stand in for a missing one.
    return {.proToolsEnabled = r.required<bool>("proToolsEnabled"),
        .midiEnabled = r.required<bool>("midiEnabled")};
}

QJsonValue Codec<RurireOutputSettings>::write(const RurireOutputSettings& value)
{
    return ObjectWriter().set("proToolsEnabled", value.proToolsEnabled).set("midiEnabled", value.midiEnabled);
}

const LastTriggerStatus& LastTriggerStatus::empty()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. The
    // values are positional and follow the member order, with the time second.
    static const LastTriggerStatus status{std::nullopt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    return status;
}

bool LastTriggerStatus::hasTrigger() const
{
    // The comparison is strict: the epoch itself gives false and one millisecond later gives true.
    // A status with texts but an unchanged time still counts as no trigger.
    return receivedAt > empty().receivedAt;
}

GlobalMidiCommand Codec<GlobalMidiCommand>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    // Unlike in a MidiTrigger, the length is required here, since the record has no absent state
    // for it.
    return {.action = r.required<GlobalCommandAction>("action"),
        .enabled = r.required<bool>("enabled"),
        .label = r.required<QString>("label"),
        .note = r.required<quint8>("note"),
        .noteName = r.optional<QString>("noteName"),
        .channel = r.required<quint8>("channel"),
        .velocity = r.required<quint8>("velocity"),
        .durationMs = r.required<qint64>("durationMs")};
}

QJsonValue Codec<GlobalMidiCommand>::write(const GlobalMidiCommand& value)
{
    return ObjectWriter()
        .set("action", value.action)
        .set("enabled", value.enabled)
        .set("label", value.label)
        .set("note", value.note)
        .set("noteName", value.noteName)
        .set("channel", value.channel)
        .set("velocity", value.velocity)
        .set("durationMs", value.durationMs);
}
