#pragma once

// The rules of the Songs tab that need no widget: readiness, intro cues, the kind label, the library
// summary and the text folding used by the search. Main thread.

#include "Model/RurireModels.h"

#include <QDateTime>
#include <QString>

#include <optional>

enum class MIDISongFilter { all, ready, missingMIDI };

struct MIDILibrarySummary
{
    int songCount = 0;
    int cueCount = 0;
    int readyCount = 0;
    int segueCount = 0;
    int missingMIDICount = 0;
    std::optional<QDateTime> syncedAt;

    bool operator==(const MIDILibrarySummary&) const = default;
};

namespace rurire {

bool isReady(const std::optional<MidiTrigger>& trigger);
// A segue that can be sent: present, enabled, with a ready trigger.
bool isSegueSendable(const CachedSongTrigger& song);
// Ordering puts intro cues first: the type lower-cased, not trimmed, is "intro".
bool isIntroForOrdering(const CachedLibraryCue& cue);
// Counts over the whole library, whatever the search and filter.
MIDILibrarySummary summarize(const std::optional<CachedSongLibrary>& library);
// Case folded and composed, so that containment ignores case as a reader does.
QString foldedForSearch(const QString& text);

} // namespace rurire
