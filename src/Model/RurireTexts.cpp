/*
 * Builds the display texts for songs, segues, cues, MIDI notes and Pro Tools failures from the
 * values passed in, changing nothing and keeping no state between calls. The larger texts are put
 * together from smaller ones: a note goes through midiNoteDisplayName and midiNoteText into
 * triggerLine, and the song, segue and cue details add their own lines around that. Optional
 * strings pass through trimmedOrNone, so a blank string gets the same fallback as an absent one.
 */
#include "Model/RurireTexts.h"

#include "Model/TextRules.h"

#include <QStringList>

namespace rurire {

namespace {

// "<name> / <note>, Ch <channel>, Vel <velocity>, <duration>ms".
QString triggerLine(const MidiTrigger& trigger)
{
    // A trigger without a duration shows MidiTrigger::defaultDurationMs, so the line still ends in
    // a number. Note 60 named "Go" on channel 2, velocity 100, for 250 ms gives "Go / 60, Ch 2,
    // Vel 100, 250ms".
    return midiNoteText(midiNoteDisplayName(trigger.noteName, trigger.note), trigger.note)
        + QStringLiteral(", Ch ") + QString::number(trigger.channel) + QStringLiteral(", Vel ")
        + QString::number(trigger.velocity) + QStringLiteral(", ")
        + QString::number(trigger.durationMs.value_or(MidiTrigger::defaultDurationMs)) + QStringLiteral("ms");
}

// The details that a segue or cue adds below its trigger line.
QString afterTriggerLines(const QString& lengthLabel, std::optional<qint64> durationSec,
    std::optional<GlobalCommandAction> afterDurationGlobalCommand)
{
    // Each detail brings its own leading newline, so the result can be appended straight to a
    // trigger line and is empty when neither detail is present. The test is for presence, not
    // value: a duration of 0 still prints "0s".
    QString lines;
    if (durationSec)
        lines += QLatin1Char('\n') + lengthLabel + QString::number(*durationSec) + QLatin1Char('s');
    if (afterDurationGlobalCommand)
        lines += QStringLiteral("\nAfter Duration: ") + displayNameOf(*afterDurationGlobalCommand);
    return lines;
}

const QString timeOutText = QStringLiteral(
    "Pro Tools did not respond in time. Make sure Pro Tools is open with a session loaded, then try again.");

QString enabledText(bool enabled)
{
    return enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

} // namespace

QString cleanSongTitle(const std::optional<QString>& title)
{
    return trimmedOrNone(title).value_or(QStringLiteral("None"));
}

QString cleanSegueTitle(const std::optional<QString>& title, const std::optional<QString>& songTitle)
{
    if (const std::optional<QString> own = trimmedOrNone(title))
        return *own;
    const QString song = cleanSongTitle(songTitle);
    // cleanSongTitle reports a missing title as the word "None", which is how that case is
    // recognised here. A song title of " Dawn " gives "Dawn Segue".
    return song == QLatin1String("None") ? QStringLiteral("Segue") : song + QStringLiteral(" Segue");
}

QString cueKind(const CachedLibraryCue& cue)
{
    return cue.isIntro() ? QStringLiteral("Intro") : QStringLiteral("Cue");
}

QString midiNoteDisplayName(const std::optional<QString>& noteName, qint64 note)
{
    // Trimming only decides whether there is a name; the name returned keeps any spaces around it.
    if (trimmedOrNone(noteName))
        return *noteName;
    return midiNoteName(note);
}

QString midiNoteText(const QString& displayName, qint64 note)
{
    return displayName + QStringLiteral(" / ") + QString::number(note);
}

QString noteOnChannelText(const QString& displayName, qint64 note, qint64 channel)
{
    return midiNoteText(displayName, note) + QStringLiteral(" on channel ") + QString::number(channel)
        + QLatin1Char('.');
}

QString midiDetailsText(const CachedSongTrigger& song)
{
    if (!song.midi)
        return QStringLiteral("No MIDI trigger assigned");
    // A disabled trigger is still described in full behind the prefix. The memory location shows
    // only for songs with a trigger, because the others have already returned.
    QString text = song.midi->enabled ? QString() : QStringLiteral("Disabled, ");
    text += triggerLine(*song.midi);
    if (song.memoryLocation)
        text += QStringLiteral("\nPro Tools Memory Location: ") + QString::number(*song.memoryLocation);
    return text;
}

QString segueDetailsText(const CachedSongTrigger& song)
{
    // This test comes first, so a segue that is switched off reads "Segue off" even when it also
    // lacks MIDI, and the dereference below has a value.
    if (!song.segue || !song.segue->enabled)
        return QStringLiteral("Segue off");
    const CachedSongSegue& segue = *song.segue;
    if (!segue.midi)
        return QStringLiteral("Segue MIDI is not configured");
    return cleanSegueTitle(segue.title, song.title) + QLatin1Char('\n') + triggerLine(*segue.midi)
        + afterTriggerLines(
            QStringLiteral("Segue Length: "), segue.durationSec, segue.afterDurationGlobalCommand);
}

QString cueDetailsText(const CachedLibraryCue& cue)
{
    if (!cue.midi)
        return cueKind(cue) + QStringLiteral(" MIDI is not configured");
    return cue.title + QLatin1Char('\n') + triggerLine(*cue.midi)
        + afterTriggerLines(QStringLiteral("Duration: "), cue.durationSec, cue.afterDurationGlobalCommand);
}

QString globalMidiDetailsText(const GlobalMidiCommand& command)
{
    return midiNoteText(midiNoteName(command.note), command.note) + QStringLiteral(", Ch ")
        + QString::number(command.channel) + QStringLiteral(", Vel ") + QString::number(command.velocity)
        + QStringLiteral(", ") + QString::number(command.durationMs) + QStringLiteral("ms");
}

QString combinedOutputMessage(const std::vector<std::optional<QString>>& parts)
{
    QStringList kept;
    for (const std::optional<QString>& part : parts) {
        // The parts "Sent.", absent, "  " and "Done." give "Sent. Done.".
        if (trimmedOrNone(part))
            kept << *part;
    }
    return kept.isEmpty() ? QStringLiteral("No output handled this request.") : kept.join(QLatin1Char(' '));
}

QString outputSettingsSummary(const RurireOutputSettings& settings)
{
    return QStringLiteral("Pro Tools %1, MIDI %2.")
        .arg(enabledText(settings.proToolsEnabled), enabledText(settings.midiEnabled));
}

QString userFacingProToolsMessage(const QString& message)
{
    // The lower-case copy serves only the matching, so "Deadline Exceeded" is recognised while a
    // message that matches nothing keeps its own case.
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("rpctimedout")) || lower.contains(QLatin1String("timed out"))
        || lower.contains(QLatin1String("deadline exceeded")))
        return timeOutText;
    return message;
}

} // namespace rurire
