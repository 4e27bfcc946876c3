#include "UI/Songs/SongLibraryItems.h"

namespace rurire {

bool isReady(const std::optional<MidiTrigger>& trigger)
{
    return trigger && trigger->enabled;
}

bool isSegueSendable(const CachedSongTrigger& song)
{
    return song.segue && song.segue->enabled && isReady(song.segue->midi);
}

bool isIntroForOrdering(const CachedLibraryCue& cue)
{
    // QString::toLower is locale-free: a Turkish locale must not turn "INTRO" into "ıntro".
    return cue.cueType.toLower() == QStringLiteral("intro");
}

MIDILibrarySummary summarize(const std::optional<CachedSongLibrary>& library)
{
    MIDILibrarySummary summary;
    if (!library)
        return summary;
    summary.syncedAt = library->syncedAt;
    summary.songCount = int(library->songs.size());
    for (const CachedSongTrigger& song : library->songs) {
        summary.readyCount += isReady(song.midi) ? 1 : 0;
        summary.segueCount += isSegueSendable(song) ? 1 : 0;
    }
    if (library->cues) {
        summary.cueCount = int(library->cues->size());
        for (const CachedLibraryCue& cue : *library->cues)
            summary.readyCount += isReady(cue.midi) ? 1 : 0;
    }
    summary.missingMIDICount = summary.songCount + summary.cueCount - summary.readyCount;
    return summary;
}

QString foldedForSearch(const QString& text)
{
    // Qt folds one character to one; sharp s is the full fold readers meet in titles.
    QString folded = text.normalized(QString::NormalizationForm_C).toCaseFolded();
    folded.replace(QChar(0x00DF), QStringLiteral("ss"));
    return folded;
}

} // namespace rurire
