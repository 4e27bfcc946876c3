/*
 * Turns song, cue, segue, test and global-command requests into notes on the MIDI manager and
 * records how each went. Songs, segues, cues and the test note end in the sendMidiTrigger() that
 * takes plain numbers, which checks ranges, sends and publishes the last note; its callers then
 * add their own message or trigger status. Global commands take a separate path with their own
 * checks and status field. The MIDI switch is read only by the window's senders and the
 * cue-request overload, so callers of the other sends must read it themselves.
 */
#include "Coordinator/RurireMidiSends.h"

#include "Coordinator/SongSyncConversion.h"
#include "MIDI/MidiRurireManager.h"
#include "Model/RurireTexts.h"
#include "Model/TextRules.h"

namespace {

// Compared with what cleanSongTitle() returns: a title that comes out as this text is left out of
// the messages.
const QString noTitle = QStringLiteral("None");
const QString midiDisabled = QStringLiteral("MIDI output is disabled.");

bool isUsable(const std::optional<MidiTrigger>& trigger)
{
    return trigger && trigger->enabled;
}

// Only builds the refusal; recording it in lastError or the log is up to the caller.
MidiTriggerResult midiRefusal(
    const QString& message, RurireErrorCode errorCode, const std::optional<QString>& songTitle)
{
    MidiTriggerResult result;
    result.message = message;
    result.errorCode = errorCode;
    result.songTitle = songTitle;
    return result;
}

} // namespace

using Field = RurirePublished::Field;

// Uses holds nothing but references, so the members bind to the coordinator's own objects and not
// to this by-value parameter.
RurireMidiSends::RurireMidiSends(Uses uses)
    : m_published(uses.published)
    , m_record(uses.record)
    , m_logger(uses.logger)
    , m_clock(uses.clock)
    , m_midiRurireManager(uses.midiRurireManager)
{
}

// The values stay 64-bit until they have passed the checks, because the casts to quint8 would
// wrap: note 300 would become 44 and look valid. Channels count from 1 to 16 here, not from 0. A
// velocity of 0 and a duration of 0 are both accepted.
MidiTriggerResult RurireMidiSends::sendMidiTrigger(qint64 note, qint64 channel, qint64 velocity,
    qint64 durationMs, const std::optional<QString>& songTitle, const std::optional<QString>& noteName)
{
    // Every value is checked here, before the manager sees it: a data byte above 127 would corrupt the
    // stream.
    if (note < 0 || note > 127)
        return midiValidationFailure(QStringLiteral("MIDI note must be between 0 and 127."), songTitle);
    if (channel < 1 || channel > 16)
        return midiValidationFailure(QStringLiteral("MIDI channel must be between 1 and 16."), songTitle);
    if (velocity < 0 || velocity > 127)
        return midiValidationFailure(QStringLiteral("MIDI velocity must be between 0 and 127."), songTitle);
    if (durationMs < 0)
        return midiValidationFailure(QStringLiteral("MIDI duration must be 0 ms or greater."), songTitle);

    // Filled in before the send, so that a failed send also returns the note, channel, velocity
    // and duration that were tried.
    MidiTriggerResult result{.ok = false,
        .message = QString(),
        .errorCode = std::nullopt,
        .songTitle = songTitle,
        .note = note,
        .channel = channel,
        .velocity = velocity,
        .durationMs = durationMs};
    try {
        m_midiRurireManager.sendNote(quint8(note), quint8(channel), quint8(velocity), durationMs);
    } catch (const MidiRurireError& error) {
        // The note, channel and velocity fields are written only after a send has returned, so
        // after a failure they still show the last note that went out.
        m_published.assign<Field::midiStatus>(MidiRunState::failed);
        result.message = QStringLiteral("Could not send MIDI note.");
        m_record.recordFailedCommand(QStringLiteral("MIDI Note"), result.message, &RurireLogger::error,
            QStringLiteral("Could not send MIDI note: ") + error.description());
        result.errorCode = RurireErrorCode::midiSendFailed;
        return result;
    }

    const QString title = rurire::cleanSongTitle(songTitle);
    const QString displayName = rurire::midiNoteDisplayName(noteName, note);
    m_published.assign<Field::midiStatus>(MidiRunState::active);
    m_record.recordSuccess(QStringLiteral("MIDI Note"));
    m_published.assign<Field::lastMIDISongTitle>(title);
    m_published.assign<Field::lastMIDINote>(displayName + QStringLiteral(" / ") + QString::number(note));
    m_published.assign<Field::lastMIDIChannel>(QString::number(channel));
    m_published.assign<Field::lastMIDIVelocity>(QString::number(velocity));

    const QString forTitle = title == noTitle ? QString() : QStringLiteral(" for ") + title;
    result.ok = true;
    result.message = QStringLiteral("Sent MIDI trigger") + forTitle + QStringLiteral(": ")
        + rurire::noteOnChannelText(displayName, note, channel);
    m_logger.info(result.message);
    return result;
}

// A bad value is recorded as a failed command but leaves midiStatus alone, since the manager was
// never asked to send.
MidiTriggerResult RurireMidiSends::midiValidationFailure(
    const QString& message, const std::optional<QString>& songTitle)
{
    m_record.recordFailedCommand(QStringLiteral("MIDI Trigger"), message, &RurireLogger::error, message);
    return midiRefusal(message, RurireErrorCode::invalidMidiTrigger, songTitle);
}

// Chooses one trigger, then sends it or refuses. With a cached song whose own trigger is off, a
// request that is switched on with note 60 still ends in noMidiNote, not in note 60. The cached
// song's title also takes the place of the one passed in.
MidiTriggerResult RurireMidiSends::sendMidiTrigger(const std::optional<CachedSongTrigger>& cachedSong,
    const std::optional<RurireMIDITrigger>& fallbackMidi, const std::optional<QString>& songTitle)
{
    const std::optional<QString> title = cachedSong ? std::optional(cachedSong->title) : songTitle;
    // A cached song's own trigger is the only candidate, even when it is switched off.
    const std::optional<MidiTrigger> trigger = cachedSong && cachedSong->midi
        ? cachedSong->midi
        : rurire::makeMidiTrigger(
            fallbackMidi, title, [this](const QString& warning) { m_logger.warning(warning); });
    const QString cleanTitle = rurire::cleanSongTitle(title);

    if (isUsable(trigger)) {
        MidiTriggerResult sent = sendMidiTrigger(trigger->note, trigger->channel, trigger->velocity,
            trigger->durationMs.value_or(MidiTrigger::defaultDurationMs), title, trigger->noteName);
        // The core send has already recorded this failure, so it is passed on without a second
        // record.
        if (!sent.ok)
            return sent;
        const QString titlePart = cleanTitle == noTitle ? QString() : cleanTitle + QStringLiteral(", ");
        // Replaces the core send's wording in the result; the log gets both lines.
        sent.message = QStringLiteral("Song MIDI sent: ") + titlePart
            + rurire::noteOnChannelText(rurire::midiNoteDisplayName(trigger->noteName, trigger->note),
                trigger->note, trigger->channel);
        m_logger.info(sent.message);
        return sent;
    }

    // Reached only when no usable trigger was found. It tells a bad request from a missing
    // assignment: a request switched on with note 128, or with no note, gives invalidMidiNote,
    // anything else noMidiNote.
    const bool requestNoteInvalid = fallbackMidi && fallbackMidi->enabled == true
        && (!fallbackMidi->note || *fallbackMidi->note < 0 || *fallbackMidi->note > 127);
    const MidiTriggerResult refused = requestNoteInvalid
        ? midiRefusal(
            QStringLiteral("Invalid MIDI note for this song."), RurireErrorCode::invalidMidiNote, title)
        : midiRefusal(cleanTitle == noTitle
                ? QStringLiteral("No MIDI note assigned for this song.")
                : QStringLiteral("No MIDI trigger assigned for \"") + cleanTitle + QStringLiteral(".\""),
            RurireErrorCode::noMidiNote, title);
    m_record.recordFailedCommand(
        QStringLiteral("MIDI Trigger"), refused.message, &RurireLogger::warning, refused.message);
    // The refused song's title is published too, while the note, channel and velocity fields are
    // left as they were.
    m_published.assign<Field::lastMIDISongTitle>(cleanTitle);
    return refused;
}

// With the switch off the refusal is only returned, not recorded here. Otherwise, as no cached
// song is passed, the request's own trigger is the only candidate.
MidiTriggerResult RurireMidiSends::sendMidiTrigger(const RurireCueRequest& request)
{
    if (!m_published.outputSettings().midiEnabled)
        return midiRefusal(midiDisabled, RurireErrorCode::midiOutputDisabled, request.songTitle);
    return sendMidiTrigger(std::nullopt, request.midi, request.songTitle);
}

bool RurireMidiSends::refuseWhileMidiDisabled(const QString& warning)
{
    if (m_published.outputSettings().midiEnabled)
        return false;
    // Recorded here, unlike the cue request's refusal, because the window's senders return nothing
    // that could carry the message.
    m_record.recordError(midiDisabled, &RurireLogger::warning, warning);
    return true;
}

void RurireMidiSends::sendTestMIDINote(qint64 note, qint64 channel, const std::optional<QString>& songTitle)
{
    if (refuseWhileMidiDisabled(QStringLiteral("Test MIDI note skipped because MIDI output is disabled.")))
        return;
    // Goes straight to the core send, which refuses and records a note or channel out of range.
    // The velocity is fixed at 127, the highest it accepts.
    sendMidiTrigger(note, channel, 127, MidiTrigger::defaultDurationMs, songTitle, std::nullopt);
}

void RurireMidiSends::sendMIDINote(const CachedSongTrigger& song)
{
    if (refuseWhileMidiDisabled(QStringLiteral("MIDI song send skipped because MIDI output is disabled.")))
        return;
    // No fallback is given, so only the song's own trigger can be sent. A failure has already been
    // recorded when this returns.
    const MidiTriggerResult sent = sendMidiTrigger(song, std::nullopt, song.title);
    if (!sent.ok)
        return;
    // The core send has recorded "MIDI Note" by now; this second record names the button's own
    // command.
    m_record.recordSuccess(QStringLiteral("Song MIDI"));
    // A new status replaces the old one whole, so no result of an earlier trigger is left beside
    // this one.
    LastTriggerStatus status = freshTriggerStatus(song.title);
    status.midiResult = sent.message;
    m_published.assign<Field::lastTriggerStatus>(status);
}

void RurireMidiSends::sendSegueMIDINote(const CachedSongTrigger& song)
{
    if (refuseWhileMidiDisabled(QStringLiteral("Segue MIDI send skipped because MIDI output is disabled.")))
        return;
    // The order of the checks matters: the segue must be known to exist before its trigger is
    // read. When neither reason applies, both the segue and its trigger hold a value, which the
    // dereferences in the send below rely on.
    std::optional<QString> skipped;
    if (!song.segue || !song.segue->enabled)
        skipped = QStringLiteral("Segue is off for this song.");
    else if (!isUsable(song.segue->midi))
        skipped = QStringLiteral("Segue MIDI is not configured.");
    if (skipped) {
        m_record.recordError(*skipped, &RurireLogger::warning,
            QStringLiteral("Segue MIDI send skipped for ") + song.title + QStringLiteral(": ") + *skipped);
        return;
    }

    sendLibraryTrigger(*song.segue->midi, rurire::cleanSegueTitle(song.segue->title, song.title),
        QStringLiteral("Segue MIDI sent: "), QStringLiteral("Segue MIDI"));
}

void RurireMidiSends::sendCueMIDINote(const CachedLibraryCue& cue)
{
    if (refuseWhileMidiDisabled(QStringLiteral("Cue MIDI send skipped because MIDI output is disabled.")))
        return;
    // Worked out first because it words the refusal, the sent message and the recorded command
    // alike.
    const QString kind = rurire::cueKind(cue);
    if (!isUsable(cue.midi)) {
        const QString skipped = kind + QStringLiteral(" MIDI is not configured.");
        m_record.recordError(skipped, &RurireLogger::warning,
            QStringLiteral("Cue MIDI send skipped for ") + cue.title + QStringLiteral(": ") + skipped);
        return;
    }

    sendLibraryTrigger(
        *cue.midi, cue.title, kind + QStringLiteral(" MIDI sent: "), kind + QStringLiteral(" MIDI"));
}

// `sentPrefix` brings its own colon and space, as the title follows it directly. Success is
// recorded twice, as "MIDI Note" by the core send and then as `command`; after a failure the last
// trigger status keeps its earlier content.
void RurireMidiSends::sendLibraryTrigger(
    const MidiTrigger& trigger, const QString& title, const QString& sentPrefix, const QString& command)
{
    const MidiTriggerResult sent = sendMidiTrigger(trigger.note, trigger.channel, trigger.velocity,
        trigger.durationMs.value_or(MidiTrigger::defaultDurationMs), title, trigger.noteName);
    if (!sent.ok)
        return;
    const QString message = sentPrefix + title + QStringLiteral(", ")
        + rurire::noteOnChannelText(
            rurire::midiNoteDisplayName(trigger.noteName, trigger.note), trigger.note, trigger.channel);
    m_record.recordSuccess(command);
    LastTriggerStatus status = freshTriggerStatus(title);
    status.midiResult = message;
    m_published.assign<Field::lastTriggerStatus>(status);
    m_logger.info(message);
}

// The checks run in order, so a switched-off command with channel 17 is reported as disabled, not
// as invalid. The duration must be at least 1 ms here, while the core note send accepts 0.
RurireCommandResult RurireMidiSends::sendGlobalMidiCommand(const GlobalMidiCommand& command)
{
    const QString& label = command.label;
    RurireCommandResult result;
    // Writes the message into the `result` captured by reference and returns a copy, so `ok` and
    // `errorCode` must be set before it is called. `lastError` is passed separately because
    // success has a message but no error.
    auto conclude = [&](const QString& message, const std::optional<QString>& lastError) {
        result.message = message;
        m_published.assign<Field::globalMidiCommandStatus>(message);
        m_published.assign<Field::lastCommand>(QStringLiteral("Global MIDI: ") + label);
        m_record.setLastError(lastError);
        return result;
    };

    if (!command.enabled) {
        m_logger.warning(
            QStringLiteral("Global MIDI command disabled; not sending ") + label + QLatin1Char('.'));
        result.errorCode = RurireErrorCode::globalCommandDisabled;
        const QString disabled = label + QStringLiteral(" is disabled.");
        return conclude(disabled, disabled);
    }
    // Only a hand-edited file can hold a note above 127; it is refused like any other impossible setting.
    if (command.channel < 1 || command.channel > 16 || command.velocity > 127 || command.durationMs < 1
        || command.note > 127) {
        m_logger.error(QStringLiteral("Invalid command settings for ") + label + QStringLiteral(": ")
            + rurire::globalMidiDetailsText(command) + QLatin1Char('.'));
        result.errorCode = RurireErrorCode::invalidGlobalMidiCommand;
        const QString invalid = QStringLiteral("Invalid MIDI settings for ") + label + QLatin1Char('.');
        return conclude(invalid, invalid);
    }

    try {
        m_midiRurireManager.sendNote(command.note, command.channel, command.velocity, command.durationMs);
    } catch (const MidiRurireError& error) {
        m_published.assign<Field::midiStatus>(MidiRunState::failed);
        m_logger.error(QStringLiteral("Could not send global MIDI command ") + label + QStringLiteral(": ")
            + error.description());
        result.errorCode = RurireErrorCode::globalMidiSendFailed;
        const QString failed = QStringLiteral("Could not send ") + label + QLatin1Char('.');
        return conclude(failed, failed);
    }
    m_published.assign<Field::midiStatus>(MidiRunState::active);
    result.ok = true;
    const QString sent = QStringLiteral("Sent ") + label + QStringLiteral(": ")
        + rurire::noteOnChannelText(rurire::midiNoteName(command.note), command.note, command.channel);
    // The returned copy is not needed, since `result` itself now holds the message.
    conclude(sent, std::nullopt);
    m_logger.info(QStringLiteral("MIDI global command sent: ") + sent);
    return result;
}

LastTriggerStatus RurireMidiSends::freshTriggerStatus(const QString& title) const
{
    LastTriggerStatus status;
    status.title = title;
    // The clock is read at this call, so for the senders above the time is taken after the note
    // has been handed to the manager.
    status.receivedAt = m_clock();
    return status;
}
