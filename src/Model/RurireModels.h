#pragma once

// The plain value records that the coordinator, the server, the stores and the views pass between them.

#include "Model/EnumTable.h"
#include "Model/Json.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

// Declares the JSON form of a record; the definitions live next to the record's other code.
#define RURIRE_DECLARE_JSON_CODEC(Type)                                                                      \
    template <> struct rurire::json::Codec<Type>                                                             \
    {                                                                                                        \
        static Type read(const QJsonValue& value);                                                           \
        static QJsonValue write(const Type& value);                                                          \
    };

// The global transport commands, in declaration order: X(enumerator, raw value, display name, whether it
// reaches Pro Tools, default note, the names the phone may give it).
#define RURIRE_GLOBAL_COMMAND_ACTIONS(X)                                                                     \
    X(play, "play", "Play", true, 120, "play start")                                                         \
    X(stop, "stop", "Stop", true, 121, "stop")                                                               \
    X(next, "next", "Next", false, 122, "next nextsong nextcue")                                             \
    X(previous, "previous", "Previous", false, 123, "previous prev previoussong previouscue")                \
    X(allStop, "allStop", "All Stop", true, 124, "allstop all_stop all-stop")                                \
    X(panic, "panic", "Panic", false, 125, "panic")                                                          \
    X(fadeIn, "fadeIn", "Fade In", false, 126, "fadein fade_in fade-in")                                     \
    X(fadeOut, "fadeOut", "Fade Out", false, 127, "fadeout fade_out fade-out")

enum class GlobalCommandAction { RURIRE_GLOBAL_COMMAND_ACTIONS(RURIRE_ENUMERATOR) };

struct GlobalCommandActionRow
{
    GlobalCommandAction value;
    const char* rawValue; // identity and JSON form
    const char* displayName;
    bool reachesProTools; // with Pro Tools on, the command makes a client call; the others are refused there
    quint8 defaultNote; // the note of the default commands, on channel 1
    const char* acceptedNames; // in free text from the network: trimmed, lower-cased, separated by spaces
};

RURIRE_DECLARE_JSON_CODEC(GlobalCommandAction)

// The legacy single-output choice, in declaration order: X(enumerator, raw value).
#define RURIRE_DAW_MODES(X)                                                                                  \
    X(proTools, "proTools")                                                                                  \
    X(midi, "midi")

enum class DAWMode { RURIRE_DAW_MODES(RURIRE_ENUMERATOR) };

struct DAWModeRow
{
    DAWMode value;
    const char* rawValue;
};

namespace rurire {

inline constexpr auto globalCommandActionRows
    = RURIRE_ENUM_ROWS(GlobalCommandAction, GlobalCommandActionRow, RURIRE_GLOBAL_COMMAND_ACTIONS);
static_assert(isInDeclarationOrder(globalCommandActionRows));
static_assert(
    std::ranges::all_of(globalCommandActionRows, [](const auto& row) { return row.defaultNote <= 127; }),
    "a default note MIDI can carry");

inline constexpr auto dawModeRows = RURIRE_ENUM_ROWS(DAWMode, DAWModeRow, RURIRE_DAW_MODES);
static_assert(isInDeclarationOrder(dawModeRows));

inline QString rawValueOf(GlobalCommandAction action)
{
    return QLatin1String(rowOf(globalCommandActionRows, action).rawValue);
}

inline QString displayNameOf(GlobalCommandAction action)
{
    return QLatin1String(rowOf(globalCommandActionRows, action).displayName);
}

inline bool reachesProTools(GlobalCommandAction action)
{
    return rowOf(globalCommandActionRows, action).reachesProTools;
}

inline QString rawValueOf(DAWMode mode)
{
    return QLatin1String(rowOf(dawModeRows, mode).rawValue);
}

// Free text from the network: trimmed, lower-cased, then matched whole against each action's accepted
// names. Unlike the raw value, "start" gives play.
std::optional<GlobalCommandAction> normalizedGlobalCommandAction(const std::optional<QString>& text);

} // namespace rurire

struct MemoryLocation
{
    qint64 number = 0;
    QString name;

    bool operator==(const MemoryLocation&) const = default;
};
// Written only inside a reply to the phone, so straight to compact text.
template <> struct rurire::json::Codec<MemoryLocation>
{
    static MemoryLocation read(const QJsonValue& value);
    static CompactJson write(const MemoryLocation& value);
};

// One MIDI note the bridge can send. Ranges are not checked here; the sender refuses what MIDI cannot carry.
struct MidiTrigger
{
    static constexpr qint64 defaultDurationMs = 100; // how long a trigger without its own length sounds

    bool enabled = false;
    quint8 note = 0;
    std::optional<QString> noteName;
    quint8 channel = 0;
    quint8 velocity = 0;
    std::optional<qint64> durationMs;

    bool operator==(const MidiTrigger&) const = default;
};
RURIRE_DECLARE_JSON_CODEC(MidiTrigger)

struct CachedSongSegue
{
    bool enabled = false;
    std::optional<QString> title;
    std::optional<MidiTrigger> midi;
    std::optional<qint64> durationSec;
    std::optional<GlobalCommandAction> afterDurationGlobalCommand;

    bool operator==(const CachedSongSegue&) const = default;
};
RURIRE_DECLARE_JSON_CODEC(CachedSongSegue)

struct CachedSongTrigger
{
    QString songId;
    QString title;
    std::optional<QString> artist;
    std::optional<qint64> memoryLocation;
    std::optional<MidiTrigger> midi;
    std::optional<CachedSongSegue> segue;
    std::optional<QDateTime> updatedAt;

    QString id() const { return songId; }
    bool operator==(const CachedSongTrigger&) const = default;
};
RURIRE_DECLARE_JSON_CODEC(CachedSongTrigger)

struct CachedLibraryCue
{
    QString cueId;
    QString cueType;
    QString title;
    std::optional<MidiTrigger> midi;
    std::optional<qint64> durationSec;
    std::optional<GlobalCommandAction> afterDurationGlobalCommand;

    QString id() const { return cueId; }
    // The cue's type, trimmed and lower-cased, is "intro".
    bool isIntro() const { return cueType.trimmed().toLower() == QLatin1String("intro"); }
    bool operator==(const CachedLibraryCue&) const = default;
};
RURIRE_DECLARE_JSON_CODEC(CachedLibraryCue)

struct CachedSongLibrary
{
    std::optional<QString> libraryId;
    std::optional<QString> bandId;
    std::optional<QString> bandName;
    std::optional<std::vector<CachedLibraryCue>> cues; // no list and an empty list are different values
    std::vector<CachedSongTrigger> songs;
    QDateTime syncedAt;

    bool operator==(const CachedSongLibrary&) const = default;
};
RURIRE_DECLARE_JSON_CODEC(CachedSongLibrary)

struct RurireOutputSettings
{
    bool proToolsEnabled = true;
    bool midiEnabled = true;

    bool anyEnabled() const { return proToolsEnabled || midiEnabled; }
    bool operator==(const RurireOutputSettings&) const = default;
};
RURIRE_DECLARE_JSON_CODEC(RurireOutputSettings)

// What the most recent trigger did, for the dashboard. Held in memory only.
struct LastTriggerStatus
{
    std::optional<QString> title;
    QDateTime receivedAt;
    std::optional<QString> proToolsResult;
    std::optional<QString> midiResult;
    std::optional<QString> transportResult;
    std::optional<QString> warning;

    // Nothing handled yet: every text absent, receivedAt the Unix epoch.
    static const LastTriggerStatus& empty();
    // A trigger has been handled once receivedAt is later than the epoch.
    bool hasTrigger() const;
    bool operator==(const LastTriggerStatus&) const = default;
};

// The user's MIDI note mapping of one global command.
struct GlobalMidiCommand
{
    GlobalCommandAction action = GlobalCommandAction::play;
    bool enabled = false;
    QString label;
    quint8 note = 0;
    std::optional<QString> noteName;
    quint8 channel = 0;
    quint8 velocity = 0;
    qint64 durationMs = 0;

    QString id() const { return rurire::rawValueOf(action); }
    bool operator==(const GlobalMidiCommand&) const = default;
};
RURIRE_DECLARE_JSON_CODEC(GlobalMidiCommand)
