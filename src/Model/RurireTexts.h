#pragma once

// The texts that the coordinator's messages and log lines and the window's rows build from records: titles,
// trigger details, sent-note tails. Plain functions of their arguments, for any thread.

#include "Model/RurireModels.h"

#include <QString>

#include <optional>
#include <vector>

namespace rurire {

// A song title as the messages show it: trimmed, or "None" when absent or blank.
QString cleanSongTitle(const std::optional<QString>& title);
// The label of a song's segue: its own title, else "<song title> Segue", else "Segue".
QString cleanSegueTitle(const std::optional<QString>& title, const std::optional<QString>& songTitle);

// The given name unchanged unless it is absent or blank, else the name of the note number.
QString midiNoteDisplayName(const std::optional<QString>& noteName, qint64 note);
// "<name> / <note>", as the messages and the commands' note field show a note.
QString midiNoteText(const QString& displayName, qint64 note);
// "<name> / <note> on channel <channel>.", the tail of every sent-note message.
QString noteOnChannelText(const QString& displayName, qint64 note, qint64 channel);

// "Intro" for a cue of that type, else "Cue".
QString cueKind(const CachedLibraryCue& cue);

// One-line MIDI details of the song-library rows.
QString midiDetailsText(const CachedSongTrigger& song);
QString segueDetailsText(const CachedSongTrigger& song);
QString cueDetailsText(const CachedLibraryCue& cue);
// "<note name> / <note>, Ch <channel>, Vel <velocity>, <duration>ms".
QString globalMidiDetailsText(const GlobalMidiCommand& command);

// The present, non-blank parts unchanged, joined by one space; "No output handled this request." when
// none is left.
QString combinedOutputMessage(const std::vector<std::optional<QString>>& parts);

// "Pro Tools enabled, MIDI disabled.", as the log reports the output switches.
QString outputSettingsSummary(const RurireOutputSettings& settings);

// A Pro Tools failure message as the user reads it: time-outs get one clear text.
QString userFacingProToolsMessage(const QString& message);

} // namespace rurire
