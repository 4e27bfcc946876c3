/*
 * Covers the sending of MIDI notes through midiSends(): the core send that checks ranges and plays
 * a note, the cue request's leg, and the window's senders for test notes, songs, segues and cues.
 * A note passes the switch and trigger checks, then the range checks, then starts the source if
 * needed, sends the note-on and schedules the note-off. The tests follow that path through the
 * fake backend's bytes, the fake scheduler's time, the published state and the log. Time moves
 * only when a test advances the scheduler, and newLogLines() consumes what it returns.
 */
#include "TriggerTestData.h"
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"
#include "support/PublishedFields.h"

#include "Model/RurireTexts.h"

#include <functional>

namespace {

// Runs with MIDI as the only output, so no Pro Tools work mixes into the results. Each test calls
// build() itself, which leaves room to change the stored switches or other inputs first.
class RurireStateMidi : public CoordinatorFixture
{
protected:
    // Stores Pro Tools off and MIDI on before the test body runs. A test that needs other switches
    // stores them again before build().
    void SetUp() override { storeSwitches(false, true); }

    // Decodes the JSON body as a phone's cue request and runs just its MIDI part. build() must
    // have been called before, since this uses state().
    MidiTriggerResult cueLeg(const QByteArray& body)
    {
        return state().midiSends().sendMidiTrigger(phoneRequest<RurireCueRequest>(body));
    }
};

TEST_F(RurireStateMidi, TheCoreSendRefusesWhatMidiCannotCarryBeforeAnythingIsSent)
{
    struct Case
    {
        const char* name;
        std::function<void(RurireState&)> send;
        QString message;
    };
    // Each message states the accepted range with both ends included, and the same text must
    // appear in lastError and in the log.
    const QString note = QStringLiteral("MIDI note must be between 0 and 127.");
    const QString channel = QStringLiteral("MIDI channel must be between 1 and 16.");
    const QString velocity = QStringLiteral("MIDI velocity must be between 0 and 127.");
    const QString duration = QStringLiteral("MIDI duration must be 0 ms or greater.");
    const auto song = [](MidiTrigger trigger) { return cachedSong("s", "Song", std::nullopt, trigger); };
    // Values with two faults fix the order of the checks: note 200 on channel 0 reports the note,
    // and velocity 255 with duration -1 reports the velocity. A maintainer who reorders the checks
    // changes which message the user sees.
    const Case cases[] = {
        {.name = "note 128",
            .send = [&](RurireState& s) { s.midiSends().sendMIDINote(song(noteTrigger(128))); },
            .message = note},
        {.name = "note 200 on channel 0: the note is named first",
            .send = [&](RurireState& s) { s.midiSends().sendMIDINote(song(noteTrigger(200, 0))); },
            .message = note},
        {.name = "note -1",
            .send = [](RurireState& s) { s.midiSends().sendTestMIDINote(-1, 1, std::nullopt); },
            .message = note},
        {.name = "channel 0",
            .send = [&](RurireState& s) { s.midiSends().sendMIDINote(song(noteTrigger(60, 0))); },
            .message = channel},
        {.name = "channel 17",
            .send = [](RurireState& s) { s.midiSends().sendTestMIDINote(60, 17, std::nullopt); },
            .message = channel},
        {.name = "velocity 128",
            .send = [&](RurireState& s) { s.midiSends().sendMIDINote(song(noteTrigger(60, 1, 128))); },
            .message = velocity},
        {.name = "velocity 255 with duration -1",
            .send = [&](RurireState& s) { s.midiSends().sendMIDINote(song(noteTrigger(60, 1, 255, -1))); },
            .message = velocity},
        {.name = "duration -1",
            .send = [&](RurireState& s) { s.midiSends().sendMIDINote(song(noteTrigger(60, 1, 100, -1))); },
            .message = duration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case keeps lastCommand and lastError from an earlier refusal out of
        // the comparison of fields.
        CoordinatorHarness h;
        h.storeSwitches(false, true);
        h.build();
        const PublishedFields before = PublishedFields::of(h.state());
        c.send(h.state());
        EXPECT_EQ(h.newLogLines(), QStringList{"ERROR " + c.message});
        EXPECT_EQ(h.state().lastCommand(), "MIDI Trigger");
        EXPECT_EQ(h.state().lastError(), c.message);
        // Exactly these two fields may change. In particular midiStatus stays as it was, so the
        // refusal comes before the source is started.
        EXPECT_EQ(PublishedFields::changed(before, PublishedFields::of(h.state())),
            (QStringList{"lastCommand", "lastError"}));
        EXPECT_TRUE(h.midiBackend->calls().isEmpty()) << h.midiBackend->calls().join('\n').toStdString();
    }
}

TEST_F(RurireStateMidi, TheCoreSendTakesTheEdgesOfEveryRange)
{
    build();
    // Channels count from 1 to 16 for the user but from 0 to 15 on the wire, so channel 16 becomes
    // 0x90 + 15 = 0x9F. Velocity 0 is sent as it is and not replaced by the default.
    const MidiTriggerResult result
        = cueLeg(R"({"midi":{"enabled":true,"note":0,"channel":16,"velocity":0,"durationMs":0}})");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.note, 0);
    EXPECT_EQ(result.channel, 16);
    EXPECT_EQ(result.velocity, 0);
    EXPECT_EQ(result.durationMs, 0);
    EXPECT_EQ(midiBackend->sent(), QStringList{"9F 00 00"});
    // Even with a duration of 0 the note-off goes through the scheduler. It is sent only once the
    // scheduler runs, not together with the note-on.
    midiScheduler->advance(0);
    EXPECT_EQ(midiBackend->sent(), (QStringList{"9F 00 00", "8F 00 00"}));
    // The octave is the note divided by 12, minus 2, so note 0 is C-2 and note 60 is C3.
    EXPECT_EQ(state().lastMIDINote(), "C-2 / 0");
    EXPECT_EQ(state().lastMIDIChannel(), "16");
    EXPECT_EQ(state().lastMIDIVelocity(), "0");
}

TEST_F(RurireStateMidi, ASentNoteIsRecordedAndItsNoteOffFollowsAfterItsDuration)
{
    build();
    // No velocity or duration is passed, so the defaults apply: velocity 127, which is 7F in the
    // bytes, and 100 ms. The label's outer spaces are removed for the log and for
    // lastMIDISongTitle.
    state().midiSends().sendTestMIDINote(60, 1, QStringLiteral(" Intro "));
    EXPECT_EQ(newLogLines(), QStringList{"INFO Sent MIDI trigger for Intro: C3 / 60 on channel 1."});
    EXPECT_EQ(midiBackend->sent(), QStringList{"90 3C 7F"});
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(state().lastCommand(), "MIDI Note");
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_EQ(state().lastMIDISongTitle(), "Intro");
    EXPECT_EQ(state().lastMIDINote(), "C3 / 60");
    EXPECT_EQ(state().lastMIDIChannel(), "1");
    EXPECT_EQ(state().lastMIDIVelocity(), "127");
    // A test note belongs to no song or cue, so it leaves the last trigger status untouched.
    EXPECT_EQ(state().lastTriggerStatus(), LastTriggerStatus::empty());

    // One millisecond before the 100 ms are over, only the note-on has been sent; the next one
    // releases the note.
    midiScheduler->advance(99);
    EXPECT_EQ(midiBackend->sent().size(), 1);
    midiScheduler->advance(1);
    EXPECT_EQ(midiBackend->sent(), (QStringList{"90 3C 7F", "80 3C 00"}));
}

TEST_F(RurireStateMidi, ASongSendNamesItsTitleAndNoteAsTheRulesSay)
{
    // coreLine is logged by the core send and songMessage by the song sender after it, so one
    // successful send gives two lines.
    struct Case
    {
        QString title;
        std::optional<QString> noteName;
        quint8 note;
        QString coreLine;
        QString songMessage;
        QString lastMIDINote;
        QString lastMIDISongTitle;
    };
    // A blank note name counts as missing and is computed from the number. A name with content is
    // kept with its spaces, so " Kick " gives a double space before the slash. A title that is
    // blank, or is "None" once trimmed, is dropped from both messages.
    const Case cases[] = {
        {.title = "Intro",
            .noteName = "  ",
            .note = 60,
            .coreLine = "Sent MIDI trigger for Intro: C3 / 60 on channel 1.",
            .songMessage = "Song MIDI sent: Intro, C3 / 60 on channel 1.",
            .lastMIDINote = "C3 / 60",
            .lastMIDISongTitle = "Intro"},
        {.title = "Opener",
            .noteName = " Kick ",
            .note = 36,
            .coreLine = "Sent MIDI trigger for Opener:  Kick  / 36 on channel 1.",
            .songMessage = "Song MIDI sent: Opener,  Kick  / 36 on channel 1.",
            .lastMIDINote = " Kick  / 36",
            .lastMIDISongTitle = "Opener"},
        {.title = "   ",
            .noteName = std::nullopt,
            .note = 60,
            .coreLine = "Sent MIDI trigger: C3 / 60 on channel 1.",
            .songMessage = "Song MIDI sent: C3 / 60 on channel 1.",
            .lastMIDINote = "C3 / 60",
            .lastMIDISongTitle = "None"},
        {.title = " None ",
            .noteName = std::nullopt,
            .note = 127,
            .coreLine = "Sent MIDI trigger: G8 / 127 on channel 1.",
            .songMessage = "Song MIDI sent: G8 / 127 on channel 1.",
            .lastMIDINote = "G8 / 127",
            .lastMIDISongTitle = "None"},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        MidiTrigger trigger = noteTrigger(c.note);
        trigger.noteName = c.noteName;
        newLogLines();
        state().midiSends().sendMIDINote(cachedSong("s", c.title, std::nullopt, trigger));
        EXPECT_EQ(newLogLines(), (QStringList{"INFO " + c.coreLine, "INFO " + c.songMessage}));
        EXPECT_EQ(state().lastMIDINote(), c.lastMIDINote);
        EXPECT_EQ(state().lastMIDISongTitle(), c.lastMIDISongTitle);
        EXPECT_EQ(state().lastCommand(), "Song MIDI");
        // The trigger status keeps the title exactly as stored, spaces included, while
        // lastMIDISongTitle holds the cleaned one. For the title of three spaces these are "   "
        // and "None".
        EXPECT_EQ(state().lastTriggerStatus().title, c.title);
        EXPECT_EQ(state().lastTriggerStatus().midiResult, c.songMessage);
        EXPECT_TRUE(state().lastTriggerStatus().hasTrigger());
        // A send that involves only MIDI must not fill the Pro Tools result or the warning.
        EXPECT_FALSE(state().lastTriggerStatus().proToolsResult || state().lastTriggerStatus().warning);
    }
}

TEST_F(RurireStateMidi, TheCueRouteLegSendsTheRequestsOwnTriggerAndReturnsTheTitleUnchanged)
{
    // Channel 0 and a missing velocity are made valid by the lenient conversion; the cached songs are not
    // consulted for this leg.
    cacheSongs(*this, {cachedSong("s1", "Cached", 3, noteTrigger(70))});
    build();
    const MidiTriggerResult sent
        = cueLeg(R"({"songId":"s1","songTitle":"   ","midi":{"enabled":true,"note":60,"channel":0}})");
    // The last four numbers are note, channel, velocity and duration. Note 60 is the request's
    // own, not the cached song's 70; channel 0 became 1, and the absent velocity and duration
    // became 127 and 100.
    EXPECT_EQ(sent,
        (MidiTriggerResult{
            true, "Song MIDI sent: C3 / 60 on channel 1.", std::nullopt, "   ", 60, 1, 127, 100}));
    EXPECT_EQ(midiBackend->sent(), QStringList{"90 3C 7F"});
    EXPECT_EQ(state().lastMIDISongTitle(), "None");
    EXPECT_EQ(midiScheduler->requestedDelays(), std::vector<int>{100});
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Sent MIDI trigger: C3 / 60 on channel 1.", "INFO " + sent.message}));
}

TEST_F(RurireStateMidi, TheCueRouteLegRefusesARequestWithoutAUsableTrigger)
{
    // lines lists the complete log output, because an invalid note gives two warnings where a
    // missing trigger gives one.
    struct Case
    {
        const char* name;
        QByteArray body;
        MidiTriggerResult expected;
        QStringList lines;
    };
    // An absent or switched-off trigger gives noMidiNote. A trigger that is on but has a missing
    // or out-of-range note gives invalidMidiNote, and its first warning names the cleaned title,
    // or None without one. The returned title stays unchanged, as " Opener " shows, although the
    // message uses it trimmed.
    const Case cases[] = {
        {.name = "no midi object",
            .body = R"({"songTitle":" Opener "})",
            .expected = midiRefused(
                "No MIDI trigger assigned for \"Opener.\"", RurireErrorCode::noMidiNote, " Opener "),
            .lines = {"WARN No MIDI trigger assigned for \"Opener.\""}},
        {.name = "no title",
            .body = R"({})",
            .expected = midiRefused("No MIDI note assigned for this song.", RurireErrorCode::noMidiNote),
            .lines = {"WARN No MIDI note assigned for this song."}},
        {.name = "switched off",
            .body = R"({"songTitle":"Opener","midi":{"enabled":false,"note":60}})",
            .expected
            = midiRefused("No MIDI trigger assigned for \"Opener.\"", RurireErrorCode::noMidiNote, "Opener"),
            .lines = {"WARN No MIDI trigger assigned for \"Opener.\""}},
        {.name = "note out of range",
            .body = R"({"songTitle":"Opener","midi":{"enabled":true,"note":128}})",
            .expected
            = midiRefused("Invalid MIDI note for this song.", RurireErrorCode::invalidMidiNote, "Opener"),
            .lines = {"WARN Invalid MIDI note for Opener.", "WARN Invalid MIDI note for this song."}},
        {.name = "note missing",
            .body = R"({"midi":{"enabled":true,"channel":2}})",
            .expected = midiRefused("Invalid MIDI note for this song.", RurireErrorCode::invalidMidiNote),
            .lines = {"WARN Invalid MIDI note for None.", "WARN Invalid MIDI note for this song."}},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a known value back before each case; otherwise "MIDI Trigger" left by the previous
        // case would satisfy the check below.
        state().setLastCommand(QStringLiteral("Before"));
        newLogLines();
        EXPECT_EQ(cueLeg(c.body), c.expected);
        EXPECT_EQ(newLogLines(), c.lines);
        EXPECT_EQ(state().lastCommand(), "MIDI Trigger");
        EXPECT_EQ(state().lastError(), c.expected.message);
        EXPECT_EQ(state().lastMIDISongTitle(), rurire::cleanSongTitle(c.expected.songTitle));
    }
    // Checked once for all cases together: none of these refusals may even open the MIDI client.
    EXPECT_TRUE(midiBackend->calls().isEmpty());
}

TEST_F(RurireStateMidi, TheCueRouteLegWithMidiOffChangesNothing)
{
    // Replaces the switches stored in SetUp(). This has to happen before build(), which is when
    // they are read.
    storeSwitches(true, false);
    build();
    const PublishedFields before = PublishedFields::of(state());
    // The caller gets the refusal as a result only. The published fields and the log stay as they
    // were, unlike with the window's senders, which warn and set lastError when MIDI is off.
    EXPECT_EQ(cueLeg(R"({"songTitle":"Opener","midi":{"enabled":true,"note":60}})"),
        midiRefused("MIDI output is disabled.", RurireErrorCode::midiOutputDisabled, "Opener"));
    EXPECT_EQ(PublishedFields::of(state()), before);
    EXPECT_TRUE(newLogLines().isEmpty());
    EXPECT_TRUE(midiBackend->calls().isEmpty());
}

TEST_F(RurireStateMidi, AFailedStartOrNoteOnIsReportedAndTheNextSendTriesAgain)
{
    build();
    state().midiSends().sendTestMIDINote(62, 2, QStringLiteral("First"));
    // Lets the first note end. Its note-off would otherwise still be waiting and would spoil the
    // count of waiting jobs further down.
    midiScheduler->advance(100);
    midiBackend->sendFailure = QStringLiteral("boom");
    newLogLines();
    const MidiTriggerResult failed = cueLeg(R"({"songTitle":"Second","midi":{"enabled":true,"note":60}})");
    // A failed send still reports the title and the values it tried to play, with the absent
    // velocity and duration filled in.
    EXPECT_EQ(failed,
        (MidiTriggerResult{
            false, "Could not send MIDI note.", RurireErrorCode::midiSendFailed, "Second", 60, 1, 127, 100}));
    EXPECT_EQ(newLogLines(), QStringList{"ERROR Could not send MIDI note: MIDI backend error: boom"});
    EXPECT_EQ(state().midiStatus(), MidiRunState::failed);
    EXPECT_EQ(state().lastCommand(), "MIDI Note");
    EXPECT_EQ(state().lastError(), "Could not send MIDI note.");
    // The last-note fields describe what was really sent, so they keep the first note: title
    // First, D3 / 62, channel 2.
    EXPECT_EQ(state().lastMIDISongTitle(), "First");
    EXPECT_EQ(state().lastMIDINote(), "D3 / 62");
    EXPECT_EQ(state().lastMIDIChannel(), "2");
    // A note-on that failed leaves nothing sounding, so no note-off is scheduled for it.
    EXPECT_EQ(midiScheduler->waiting(), 0);

    // The source itself cannot be made: the same failure, and the next send starts it afresh.
    midiBackend->sendFailure.reset();
    // Stopping first makes the next send create its source again, which is the step made to fail
    // here.
    state().stopMidiRurire();
    midiBackend->sourceFailure = QStringLiteral("no source");
    state().midiSends().sendTestMIDINote(60, 1, std::nullopt);
    EXPECT_EQ(state().midiStatus(), MidiRunState::failed);
    EXPECT_EQ(newLogLines().last(), "ERROR Could not send MIDI note: MIDI backend error: no source");
    midiBackend->sourceFailure.reset();
    // No explicit start is needed after a failure; the send itself brings the status from failed
    // back to active.
    state().midiSends().sendTestMIDINote(60, 1, std::nullopt);
    EXPECT_EQ(state().midiStatus(), MidiRunState::active);
    EXPECT_EQ(midiBackend->sent().last(), "90 3C 7F");
}

TEST_F(RurireStateMidi, TheWindowSendersOnlyWarnWhileMidiIsOff)
{
    struct Case
    {
        const char* warning;
        std::function<void(RurireState&)> send;
    };
    CachedSongTrigger song = cachedSong("s", "Song", 1, noteTrigger(60));
    // The song carries a valid trigger of its own and a valid segue, and the cue below has one
    // too. The switch is then the only reason left for skipping them.
    song.segue = CachedSongSegue{true, std::nullopt, noteTrigger(61), std::nullopt, std::nullopt};
    const CachedLibraryCue cue = libraryCue("cue-1", "intro", "Count-in", noteTrigger(62));
    const Case cases[] = {
        {.warning = "Test MIDI note skipped because MIDI output is disabled.",
            .send = [](RurireState& s) { s.midiSends().sendTestMIDINote(60, 1, std::nullopt); }},
        {.warning = "MIDI song send skipped because MIDI output is disabled.",
            .send = [&](RurireState& s) { s.midiSends().sendMIDINote(song); }},
        {.warning = "Segue MIDI send skipped because MIDI output is disabled.",
            .send = [&](RurireState& s) { s.midiSends().sendSegueMIDINote(song); }},
        {.warning = "Cue MIDI send skipped because MIDI output is disabled.",
            .send = [&](RurireState& s) { s.midiSends().sendCueMIDINote(cue); }},
    };
    storeSwitches(true, false);
    build();
    state().setLastCommand(QStringLiteral("Before"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // Clears the error left by the previous case, which has the same text, so that each sender
        // must set it itself.
        state().setLastError(std::nullopt);
        newLogLines();
        c.send(state());
        EXPECT_EQ(newLogLines(), QStringList{QStringLiteral("WARN ") + c.warning});
        EXPECT_EQ(state().lastError(), "MIDI output is disabled.");
        // A skipped send is not a command, so the last command keeps its earlier value.
        EXPECT_EQ(state().lastCommand(), "Before");
    }
    EXPECT_TRUE(midiBackend->calls().isEmpty());
}

TEST_F(RurireStateMidi, ASegueIsSentUnderItsLabelOrSkippedWithItsReason)
{
    build();
    CachedSongTrigger song = cachedSong("s", "Opener");
    struct Skip
    {
        const char* name;
        std::optional<CachedSongSegue> segue;
        QString message;
    };
    // The segue is judged before its trigger: absent or off gives the first reason, and only a
    // segue that is on can be "not configured". An absent trigger and a switched-off one are
    // treated alike.
    const Skip skips[] = {
        {"no segue", std::nullopt, "Segue is off for this song."},
        {"segue off", CachedSongSegue{false, std::nullopt, noteTrigger(62), std::nullopt, std::nullopt},
            "Segue is off for this song."},
        {"no trigger", CachedSongSegue{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
            "Segue MIDI is not configured."},
        {"trigger off",
            CachedSongSegue{
                true, std::nullopt, noteTrigger(62, 1, 100, std::nullopt, false), std::nullopt, std::nullopt},
            "Segue MIDI is not configured."},
    };
    state().setLastCommand(QStringLiteral("Before"));
    for (const Skip& skip : skips) {
        SCOPED_TRACE(skip.name);
        song.segue = skip.segue;
        state().midiSends().sendSegueMIDINote(song);
        EXPECT_EQ(newLogLines(), QStringList{"WARN Segue MIDI send skipped for Opener: " + skip.message});
        EXPECT_EQ(state().lastError(), skip.message);
        EXPECT_EQ(state().lastCommand(), "Before");
    }
    EXPECT_TRUE(midiBackend->calls().isEmpty());

    // The blank segue title counts as missing, so the label is built from the song's title:
    // "Opener" becomes "Opener Segue".
    song.segue = CachedSongSegue{
        true, QStringLiteral("  "), noteTrigger(62, 2, 90, 250), std::nullopt, std::nullopt};
    state().midiSends().sendSegueMIDINote(song);
    const QString sent = "Segue MIDI sent: Opener Segue, D3 / 62 on channel 2.";
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Sent MIDI trigger for Opener Segue: D3 / 62 on channel 2.", "INFO " + sent}));
    // Channel 2 gives 0x91, note 62 is 3E and velocity 90 is 5A.
    EXPECT_EQ(midiBackend->sent(), QStringList{"91 3E 5A"});
    EXPECT_EQ(midiScheduler->requestedDelays(), std::vector<int>{250});
    EXPECT_EQ(state().lastCommand(), "Segue MIDI");
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_EQ(state().lastMIDISongTitle(), "Opener Segue");
    EXPECT_EQ(state().lastTriggerStatus().title, "Opener Segue");
    EXPECT_EQ(state().lastTriggerStatus().midiResult, sent);

    // With a title of its own the segue no longer uses the song's name; the title is trimmed for
    // the message.
    song.segue->title = QStringLiteral(" Into Ballad ");
    state().midiSends().sendSegueMIDINote(song);
    EXPECT_EQ(newLogLines().last(), "INFO Segue MIDI sent: Into Ballad, D3 / 62 on channel 2.");
}

TEST_F(RurireStateMidi, ACueIsSentAsIntroOrCueByItsType)
{
    build();
    struct Case
    {
        QString type;
        QString kind;
    };
    // The type is compared trimmed and without regard to case, so " INTRO " is an intro. Other
    // types, such as "break", count as a plain cue.
    const Case cases[] = {{.type = " INTRO ", .kind = "Intro"}, {.type = "cue", .kind = "Cue"},
        {.type = "break", .kind = "Cue"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        const CachedLibraryCue cue = libraryCue("cue-1", c.type, "Count-in", noteTrigger(38, 10, 80));
        state().midiSends().sendCueMIDINote(cue);
        const QString sent = c.kind + " MIDI sent: Count-in, D1 / 38 on channel 10.";
        EXPECT_EQ(newLogLines().last(), "INFO " + sent);
        EXPECT_EQ(state().lastCommand(), c.kind + " MIDI");
        EXPECT_EQ(state().lastTriggerStatus().title, "Count-in");
        EXPECT_EQ(state().lastTriggerStatus().midiResult, sent);

        // The same cue with its trigger switched off. The warning begins with "Cue" for an intro
        // as well; only the reason after it names the kind.
        state().midiSends().sendCueMIDINote(
            libraryCue("cue-1", c.type, "Count-in", noteTrigger(38, 10, 80, std::nullopt, false)));
        EXPECT_EQ(newLogLines(),
            QStringList{"WARN Cue MIDI send skipped for Count-in: " + c.kind + " MIDI is not configured."});
        EXPECT_EQ(state().lastError(), c.kind + " MIDI is not configured.");
        // Still the command of the successful send above, since the skipped one does not set it.
        EXPECT_EQ(state().lastCommand(), c.kind + " MIDI");
    }
    // Channel 10 is 0x99, note 38 is 26 and velocity 80 is 50. Three matches mean one note-on per
    // type and none from the switched-off cues.
    EXPECT_EQ(midiBackend->sent().filter("99 26 50").size(), 3);
}

TEST_F(RurireStateMidi, AWindowSendThatFailsAddsNothingToTheCoreSendsOutcome)
{
    build();
    CachedSongTrigger song = cachedSong("s", "Opener", std::nullopt, noteTrigger(200));
    song.segue = CachedSongSegue{true, std::nullopt, noteTrigger(62), std::nullopt, std::nullopt};
    // The core send refuses note 200 and records "MIDI Trigger". The song sender must then stop,
    // not overwrite this with "Song MIDI" or log a success.
    state().midiSends().sendMIDINote(song);
    EXPECT_EQ(state().lastCommand(), "MIDI Trigger");
    EXPECT_EQ(state().lastError(), "MIDI note must be between 0 and 127.");

    midiBackend->sendFailure = QStringLiteral("boom");
    state().midiSends().sendSegueMIDINote(song);
    state().midiSends().sendCueMIDINote(libraryCue("cue-1", "intro", "Count-in", noteTrigger(38)));
    // Both sends got past the range checks and failed at the backend, so the core send's "MIDI
    // Note" stands instead of "Segue MIDI" or "Intro MIDI".
    EXPECT_EQ(state().lastCommand(), "MIDI Note");
    EXPECT_EQ(state().lastError(), "Could not send MIDI note.");
    EXPECT_EQ(state().lastTriggerStatus(), LastTriggerStatus::empty());
}

// However the source goes away, a note that is sounding gets its note-off first.
TEST_F(RurireStateMidi, NoNoteIsLeftSoundingWhenTheOutputGoesAway)
{
    // endOutput takes the whole harness and not just the state, because one of the cases destroys
    // the state itself.
    struct Case
    {
        const char* name;
        std::function<void(CoordinatorHarness&)> endOutput;
    };
    const Case cases[] = {
        {.name = "MIDI switched off",
            .endOutput = [](CoordinatorHarness& h) { h.state().setMIDIOutputEnabled(false); }},
        {.name = "source stopped", .endOutput = [](CoordinatorHarness& h) { h.state().stopMidiRurire(); }},
        {.name = "coordinator destroyed", .endOutput = [](CoordinatorHarness& h) { h.destroyState(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.storeSwitches(false, true);
        h.build();
        h.state().midiSends().sendTestMIDINote(60, 1, std::nullopt);
        // Holds a second note on another channel for a minute, so two notes with different end
        // times are sounding when the output goes away.
        const RurireCommandResult held
            = h.state().commands().handleMIDINoteTriggerFromAPI(phoneRequest<RurireMIDINoteTriggerRequest>(
                R"({"note":64,"channel":3,"velocity":90,"durationMs":60000})"));
        ASSERT_TRUE(held.ok) << held.message.toStdString();
        c.endOutput(h);
        // Skips the two calls that create client 1 and source 2. Both note-offs must come before
        // the source is disposed, as nothing can be sent through it afterwards, and the client
        // goes last. Channel 3 shows as 92 for note-on and 82 for note-off.
        EXPECT_EQ(h.midiBackend->calls().mid(2),
            (QStringList{"send 2: 90 3C 7F", "send 2: 92 40 5A", "send 2: 80 3C 00", "send 2: 82 40 00",
                "dispose source 2", "dispose client 1"}));
        // Moves past the end of both notes. The count stays at 8, two creating calls plus the six
        // above, so no pending note-off fires a second time on the disposed source.
        h.midiScheduler->advance(60'000);
        EXPECT_EQ(h.midiBackend->calls().size(), 8);
    }
}

} // namespace
