/*
 * Drives the coordinator's phone-facing commands with JSON request bodies and checks four things:
 * the returned result, the log, the published state and what reached the stub Pro Tools client and
 * MIDI backend. A song trigger that has a cue to make leaves work on the harness executor; running
 * it finishes the cue, then the MIDI leg, then the callback. A MIDI note trigger answers in the
 * call itself. Switches and cached songs are stored before build(), and log comparisons depend on
 * newLogLines() handing out just what was added since it was last called.
 */
#include "TriggerTestData.h"
#include "support/CoordinatorFixture.h"
#include "support/Printers.h"
#include "support/PublishedFields.h"

#include "ProTools/ProToolsClient.h"

#include <QRegularExpression>

#include <functional>

namespace {

using Op = ScriptableProToolsClient::Operation;

// Both legs report an uncached song with this same text, so the error code tells them apart:
// noMemoryLocation from the Pro Tools leg, songNotFound from the MIDI leg.
const QString notInCache = QStringLiteral("Song not found in bridge cache. Send songs from Tavi again.");

// The callback may fire after this helper has returned, once the caller runs the executor, so the
// returned object has to pick up a result delivered later. Callers check that result is set before
// dereferencing it.
Received<RurireCommandResult> songTrigger(CoordinatorHarness& h, const QByteArray& body)
{
    Received<RurireCommandResult> received;
    h.state().commands().handleSongTriggerFromAPIAsync(
        phoneRequest<RurireSongTriggerRequest>(body), received.callback());
    return received;
}

// Needs no callback or executor step: validation, sending and the state update are done by the
// time the call returns.
RurireCommandResult midiNote(CoordinatorHarness& h, const QByteArray& body)
{
    return h.state().commands().handleMIDINoteTriggerFromAPI(
        phoneRequest<RurireMIDINoteTriggerRequest>(body));
}

// Adds nothing to the shared fixture except the suite name. Tests pass *this where a harness is
// expected; the table tests that need a clean start per case create their own CoordinatorHarness
// instead.
class RurireStateTriggers : public CoordinatorFixture
{
};

// The cached song wins over the request on both points: location 3 beats 7 and the title "Intro"
// beats "Other". The test stops halfway, between the request and the cue, to pin the order of the
// two outputs.
TEST_F(RurireStateTriggers, ACachedSongCuesItsLocationAndThenSendsItsNote)
{
    cacheSongs(*this, {cachedSong("s1", "Intro", 3, noteTrigger(60))});
    build();
    // Moves the log position forward so that the comparison below covers just the lines of this
    // trigger.
    newLogLines();
    auto received = songTrigger(*this, R"({"songId":"s1","memoryLocation":7,"songTitle":"Other"})");
    EXPECT_FALSE(received.result);
    EXPECT_TRUE(midiBackend->sent().isEmpty()) << "the note waits for the cue";

    // A single queued task is enough for the cue, the MIDI note and the reply; the MIDI leg does
    // not queue a task of its own.
    executor->runNext();
    ASSERT_TRUE(received.result);
    const QString cued = "Stub cue request sent for memory location 3.";
    const QString sent = "Song MIDI sent: Intro, C3 / 60 on channel 1.";
    // The arguments are success, message, error code, memory location and song title. The message
    // joins the legs with Pro Tools first.
    EXPECT_EQ(*received.result,
        commandResult(true, "Pro Tools: " + cued + " MIDI: " + sent, std::nullopt, 3, "Intro"));
    // Comparing the whole list fixes the order as well as the wording: lookup, then the cue and
    // its outcome, then the note and its outcome.
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Received song_trigger request for songId s1.",
            "INFO Cache lookup succeeded for Intro",
            "INFO Sending Pro Tools memory location 3 for song trigger Intro.",
            "INFO API cue request for Intro, memory location 3.", "INFO " + cued,
            "INFO Pro Tools song output sent: " + cued,
            "INFO Sent MIDI trigger for Intro: C3 / 60 on channel 1.", "INFO " + sent,
            "INFO MIDI song output sent: " + sent}));
    ASSERT_EQ(client->calls().size(), 1u);
    EXPECT_EQ(client->calls()[0].memoryLocation, 3);
    // 90 is Note On for channel 1, 3C is note 60 and 64 is velocity 100. No Note Off has been sent
    // at this point.
    EXPECT_EQ(midiBackend->sent(), QStringList{"90 3C 64"});
    // The MIDI leg runs last, so its command name replaces the one the cue left behind.
    EXPECT_EQ(state().lastCommand(), "MIDI Note");
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_EQ(rurire::memoryLocationText(state().lastMemoryLocation()), "3");
    EXPECT_EQ(state().proToolsStatus().title, "Cued (stub)");

    const LastTriggerStatus& status = state().lastTriggerStatus();
    EXPECT_EQ(status.title, "Intro");
    EXPECT_EQ(status.proToolsResult, cued);
    EXPECT_EQ(status.midiResult, sent);
    EXPECT_FALSE(status.transportResult || status.warning);
    EXPECT_TRUE(status.hasTrigger());
}

// Each way the Pro Tools leg can end, against each way the MIDI leg can end. No song is cached here.
TEST_F(RurireStateTriggers, TheJoinedResultOfEveryPairOfLegOutcomes)
{
    // One way a leg can end: how to provoke it, through the request and the fakes, and what it
    // should then contribute to the joined reply. For a leg that is off, the message is not looked
    // at.
    struct Leg
    {
        const char* name;
        bool on;
        // A bare JSON member without braces or commas. Rows that leave out the location or the
        // note supply a harmless member instead, so the joined body stays valid JSON.
        QByteArray requestPart; // joined into the request body
        std::function<void(CoordinatorHarness&)> arrange;
        bool ok;
        QString message;
        // Empty for a success, for a leg that is off, and for a failure that came without a code.
        // The last of these lets the other leg's code through.
        std::optional<RurireErrorCode> code;
    };
    const auto none = [](CoordinatorHarness&) {};
    const Leg proToolsLegs[] = {
        {"Pro Tools off", false, R"("memoryLocation":5)", none, false, {}, {}},
        {"cued", true, R"("memoryLocation":5)", none, true, "Stub cue request sent for memory location 5.",
            {}},
        {"cue failed with a code", true, R"("memoryLocation":5)",
            [](CoordinatorHarness& h) {
                // Queues the outcome for the next cue call, in place of the stub's default
                // success.
                h.client->pushResult(Op::cue,
                    CoordinatorHarness::failure(QStringLiteral("Pro Tools Not Running"),
                        QStringLiteral("Not running."), ProToolsClientErrorCode::proToolsNotRunning));
            },
            false, "Not running.", RurireErrorCode::proToolsNotRunning},
        {"cue failed without a code", true, R"("memoryLocation":5)",
            [](CoordinatorHarness& h) {
                // Same failure path but with no client code, which leaves the Pro Tools leg with a
                // message and nothing to offer as the reply's code.
                h.client->pushResult(Op::cue,
                    CoordinatorHarness::failure(
                        QStringLiteral("Failed"), QStringLiteral("Refused."), std::nullopt));
            },
            false, "Refused.", {}},
        {"no memory location", true, R"("setlistId":"set-1")", none, false, notInCache,
            RurireErrorCode::noMemoryLocation},
    };
    // Two rows fail before anything is sent: note 200 is above the MIDI maximum of 127, and "not
    // found" has neither a cached trigger nor one in the request. "send failed" passes those
    // checks and fails in the backend.
    const Leg midiLegs[] = {
        {"MIDI off", false, R"("midi":{"enabled":true,"note":60})", none, false, {}, {}},
        {"sent", true, R"("midi":{"enabled":true,"note":60})", none, true,
            "Song MIDI sent: Walk, C3 / 60 on channel 1.", {}},
        {"refused", true, R"("midi":{"enabled":true,"note":200})", none, false,
            "Invalid MIDI note for this song.", RurireErrorCode::invalidMidiNote},
        {"not found", true, R"("type":"song_trigger")", none, false, notInCache,
            RurireErrorCode::songNotFound},
        {"send failed", true, R"("midi":{"enabled":true,"note":60})",
            [](CoordinatorHarness& h) { h.midiBackend->sendFailure = QStringLiteral("boom"); }, false,
            "Could not send MIDI note.", RurireErrorCode::midiSendFailed},
    };
    // Five legs against five give 25 pairs; the pair with both outputs off is skipped, leaving 24.
    for (const Leg& proTools : proToolsLegs) {
        for (const Leg& midi : midiLegs) {
            if (!proTools.on && !midi.on)
                continue; // refused before the legs, see below
            SCOPED_TRACE(std::string(proTools.name) + " / " + midi.name);
            // A new harness per pair keeps a queued cue result or a set sendFailure from leaking
            // into the next pair.
            CoordinatorHarness h;
            h.storeSwitches(proTools.on, midi.on);
            h.build();
            proTools.arrange(h);
            midi.arrange(h);
            // For "cued" with "sent" this gives
            // {"songId":"new-song","songTitle":"Walk","memoryLocation":5,"midi":{"enabled":true,"note":60}}.
            const QByteArray body = R"({"songId":"new-song","songTitle":"Walk",)" + proTools.requestPart + ","
                + midi.requestPart + "}";
            auto received = songTrigger(h, body);
            h.executor->runAll();
            ASSERT_TRUE(received.result);

            // A leg that is switched off leaves no trace in the message, not even its prefix.
            QStringList parts;
            if (proTools.on)
                parts << "Pro Tools: " + proTools.message;
            if (midi.on)
                parts << "MIDI: " + midi.message;
            // One successful leg makes the whole trigger a success, even if the other one failed.
            const bool ok = (proTools.on && proTools.ok) || (midi.on && midi.ok);
            std::optional<RurireErrorCode> code;
            // A success carries no code, even with one failed leg. When nothing succeeded, the Pro
            // Tools code comes first and the MIDI code fills in if there is none: "Not running."
            // with a refused note gives proToolsNotRunning, while "Refused." with the same note
            // gives invalidMidiNote.
            if (!ok)
                code = proTools.on && proTools.code ? proTools.code : midi.code;
            // The reply names the requested location whether or not Pro Tools is on or the cue
            // worked, so the expectation follows the body and not the leg's outcome.
            const std::optional<qint64> location
                = body.contains("memoryLocation") ? std::optional<qint64>(5) : std::nullopt;
            EXPECT_EQ(*received.result, commandResult(ok, parts.join(' '), code, location, "Walk"));

            const LastTriggerStatus& status = h.state().lastTriggerStatus();
            EXPECT_EQ(status.title, "Walk");
            // A leg that failed still records its message; an empty value means that the leg was
            // off.
            EXPECT_EQ(status.proToolsResult, proTools.on ? std::optional(proTools.message) : std::nullopt);
            EXPECT_EQ(status.midiResult, midi.on ? std::optional(midi.message) : std::nullopt);
            // The warning is for a trigger that achieved nothing. A partial failure shows up in
            // the leg's own result text alone.
            EXPECT_EQ(status.warning,
                ok ? std::nullopt : std::optional<QString>("No enabled output completed the song trigger."));
            EXPECT_FALSE(status.transportResult);
        }
    }

    // Both outputs off: refused before either leg.
    CoordinatorHarness h;
    h.storeSwitches(false, false);
    h.build();
    h.newLogLines();
    // The executor is not run here: with no output to drive, the reply arrives within the call.
    auto received = songTrigger(h, R"({"songId":"new-song","memoryLocation":5,"songTitle":"Walk"})");
    ASSERT_TRUE(received.result);
    EXPECT_EQ(*received.result,
        commandResult(false, "No outputs enabled.", RurireErrorCode::noOutputsEnabled, 5, "Walk"));
    EXPECT_EQ(h.state().lastCommand(), "Song Trigger");
    EXPECT_EQ(h.state().lastError(), "No outputs enabled.");
    EXPECT_EQ(h.state().lastTriggerStatus().title, "Walk");
    EXPECT_EQ(h.state().lastTriggerStatus().warning, "No outputs enabled.");
    EXPECT_EQ(h.newLogLines(),
        (QStringList{"INFO Received song_trigger request for songId new-song.",
            "WARN Cache lookup failed for songId new-song",
            "WARN song_trigger skipped because no outputs are enabled."}));
    // Confirms that the refusal left no cue waiting to run later.
    EXPECT_EQ(h.executor->pending(), 0u);
}

// With no cached song and neither a location nor a note in the request, both legs fail without
// queueing anything, so the reply is there at once. Both legs are still tried: the first failure
// does not stop the second.
TEST_F(RurireStateTriggers, AnUnknownSongIdFailsOnEachOutputWithItsOwnReason)
{
    build();
    newLogLines();
    auto received = songTrigger(*this, R"({"songId":" ghost "})");
    ASSERT_TRUE(received.result);
    EXPECT_EQ(*received.result,
        commandResult(
            false, "Pro Tools: " + notInCache + " MIDI: " + notInCache, RurireErrorCode::noMemoryLocation));
    // The first line shows the id as received, with its spaces. From the lookup on, the trimmed
    // "ghost" is used, and it also serves as the title in the trigger status.
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO Received song_trigger request for songId  ghost .",
            "WARN Cache lookup failed for songId ghost", "WARN Pro Tools song output skipped: " + notInCache,
            "WARN MIDI song output skipped: " + notInCache}));
    EXPECT_EQ(state().lastCommand(), "Song Trigger");
    EXPECT_EQ(state().lastError(), notInCache);
    EXPECT_EQ(state().lastTriggerStatus().title, "ghost");
    EXPECT_EQ(executor->pending(), 0u);
    EXPECT_TRUE(midiBackend->calls().isEmpty());
}

// A songId made of whitespace and a missing one get the same refusal. The reply hands back
// location 4 and the title " T " untrimmed, since the request is turned down before any title is
// worked out.
TEST_F(RurireStateTriggers, ABlankSongIdIsRefusedWithTheRequestsOwnValues)
{
    build();
    for (const QByteArray& body : {QByteArray(R"({"songId":"  \n","memoryLocation":4,"songTitle":" T "})"),
             QByteArray(R"({"memoryLocation":4,"songTitle":" T "})")}) {
        SCOPED_TRACE(body.constData());
        newLogLines();
        auto received = songTrigger(*this, body);
        ASSERT_TRUE(received.result);
        EXPECT_EQ(*received.result,
            commandResult(false, "Missing songId.", RurireErrorCode::missingSongId, 4, " T "));
        EXPECT_EQ(newLogLines().last(), "ERROR Missing songId.");
        EXPECT_EQ(state().lastCommand(), "Song Trigger");
        EXPECT_EQ(state().lastError(), "Missing songId.");
        // This refusal sets the last command and error but leaves the trigger status alone, unlike
        // the refusal for having no outputs enabled.
        EXPECT_EQ(state().lastTriggerStatus(), LastTriggerStatus::empty());
    }
    // Of the two bodies, just one is logged with "unknown" in place of an id. logLines() is used
    // because the loop has already consumed the new lines.
    EXPECT_EQ(logLines().filter("songId unknown.").size(), 1);
}

// The MIDI leg goes by the switch as it stands when the cue finishes, not when the request came
// in. Both directions are checked by flipping the switch while the cue is still queued.
TEST_F(RurireStateTriggers, TheMidiSwitchIsReadAgainAfterTheCue)
{
    cacheSongs(*this, {cachedSong("s1", "Intro", 3, noteTrigger(60))});
    build();
    auto offMeanwhile = songTrigger(*this, R"({"songId":"s1"})");
    // The cue is pending here, so the request was accepted with MIDI on. Reading the switch just
    // once, at the start, would still send the note.
    state().setMIDIOutputEnabled(false);
    executor->runAll();
    ASSERT_TRUE(offMeanwhile.result);
    EXPECT_EQ(offMeanwhile.result->message, "Pro Tools: Stub cue request sent for memory location 3.");
    EXPECT_FALSE(state().lastTriggerStatus().midiResult);
    EXPECT_TRUE(midiBackend->sent().isEmpty());

    auto onMeanwhile = songTrigger(*this, R"({"songId":"s1"})");
    state().setMIDIOutputEnabled(true);
    executor->runAll();
    ASSERT_TRUE(onMeanwhile.result);
    EXPECT_TRUE(onMeanwhile.result->message.endsWith("MIDI: Song MIDI sent: Intro, C3 / 60 on channel 1."));
    // The list covers both triggers: the first sent nothing, the second sent its one note.
    EXPECT_EQ(midiBackend->sent(), QStringList{"90 3C 64"});
}

// Location, title and MIDI trigger are settled when the request arrives and travel with the queued
// cue. Looking the song up again after the cue would fail here, because the cache is emptied while
// both cues wait.
TEST_F(RurireStateTriggers, WhatWasWorkedOutBeforeTheCueStandsAfterIt)
{
    cacheSongs(*this,
        {cachedSong("s1", "Intro", 3, noteTrigger(60)), cachedSong("s2", "Ballad", 8, noteTrigger(72))});
    build();
    auto first = songTrigger(*this, R"({"songId":"s1"})");
    auto second = songTrigger(*this, R"({"songId":"s2"})");
    rurire::clearCachedSongsAndWait(state());
    // Guards the premise: with songs still cached, the checks below would pass without proving
    // anything.
    ASSERT_FALSE(state().cachedSongLibrary());
    executor->runAll();

    ASSERT_TRUE(first.result && second.result);
    EXPECT_EQ(first.result->memoryLocation, 3);
    EXPECT_EQ(first.result->songTitle, "Intro");
    EXPECT_EQ(second.result->memoryLocation, 8);
    EXPECT_EQ(second.result->songTitle, "Ballad");
    // The queued triggers finish in the order they were made: 3C is note 60 for "Intro", 48 is
    // note 72 for "Ballad". The published state therefore ends on the second song.
    EXPECT_EQ(midiBackend->sent(), (QStringList{"90 3C 64", "90 48 64"}));
    EXPECT_EQ(state().lastTriggerStatus().title, "Ballad");
    EXPECT_EQ(rurire::memoryLocationText(state().lastMemoryLocation()), "8");
}

TEST_F(RurireStateTriggers, TheCachedSongDecidesTheLocationTitleAndTrigger)
{
    // Pairs a cached song with a request that may contradict it. The expected last command shows
    // how far the trigger got: "Cue" or "MIDI Note" after a successful output, "MIDI Trigger" when
    // the MIDI leg declined the trigger, "Song Trigger" when no cue could be made.
    struct Case
    {
        const char* name;
        RurireOutputSettings outputs;
        CachedSongTrigger cached;
        QByteArray request;
        RurireCommandResult expected;
        QString lastCommand;
    };
    // A cached location or trigger takes precedence, and the request fills in what the cache
    // lacks. A disabled cached trigger still counts as the song's own: the request's valid note 61
    // does not replace it. Yet a request note of 200 is reported as invalidMidiNote even beside
    // that disabled trigger. A stored note of 200 gets a different code, invalidMidiTrigger, and
    // another message.
    const Case cases[] = {
        {.name = "cached without a location, Pro Tools only",
            .outputs = {.proToolsEnabled = true, .midiEnabled = false},
            .cached = cachedSong("s", "Intro"),
            .request = R"({"songId":"s"})",
            .expected = commandResult(false, "Pro Tools: No Pro Tools memory location found for this song.",
                RurireErrorCode::noMemoryLocation, std::nullopt, "Intro"),
            .lastCommand = "Song Trigger"},
        {.name = "cached without a location takes the request's",
            .outputs = {.proToolsEnabled = true, .midiEnabled = false},
            .cached = cachedSong("s", "Intro"),
            .request = R"({"songId":"s","memoryLocation":7,"songTitle":"Other"})",
            .expected = commandResult(
                true, "Pro Tools: Stub cue request sent for memory location 7.", std::nullopt, 7, "Intro"),
            .lastCommand = "Cue"},
        {.name = "a disabled trigger while the cue succeeds",
            .outputs = {.proToolsEnabled = true, .midiEnabled = true},
            .cached = cachedSong("s", "Intro", 3, noteTrigger(60, 1, 100, std::nullopt, false)),
            .request = R"({"songId":"s","midi":{"enabled":true,"note":61}})",
            .expected = commandResult(true,
                "Pro Tools: Stub cue request sent for memory location 3. MIDI: No MIDI trigger assigned for "
                "\"Intro.\"",
                std::nullopt, 3, "Intro"),
            .lastCommand = "MIDI Trigger"},
        {.name = "a disabled trigger beside a request note out of range",
            .outputs = {.proToolsEnabled = false, .midiEnabled = true},
            .cached = cachedSong("s", "Intro", 3, noteTrigger(60, 1, 100, std::nullopt, false)),
            .request = R"({"songId":"s","midi":{"enabled":true,"note":200}})",
            .expected = commandResult(false, "MIDI: Invalid MIDI note for this song.",
                RurireErrorCode::invalidMidiNote, 3, "Intro"),
            .lastCommand = "MIDI Trigger"},
        {.name = "no trigger of its own: the request's",
            .outputs = {.proToolsEnabled = false, .midiEnabled = true},
            .cached = cachedSong("s", "Intro", 3),
            .request = R"({"songId":"s","midi":{"enabled":true,"note":61,"channel":2,"velocity":90}})",
            .expected = commandResult(
                true, "MIDI: Song MIDI sent: Intro, C#3 / 61 on channel 2.", std::nullopt, 3, "Intro"),
            .lastCommand = "MIDI Note"},
        {.name = "a stored note MIDI cannot carry",
            .outputs = {.proToolsEnabled = false, .midiEnabled = true},
            .cached = cachedSong("s", "Intro", 3, noteTrigger(200)),
            .request = R"({"songId":"s"})",
            .expected = commandResult(false, "MIDI: MIDI note must be between 0 and 127.",
                RurireErrorCode::invalidMidiTrigger, 3, "Intro"),
            .lastCommand = "MIDI Trigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.storeSwitches(c.outputs.proToolsEnabled, c.outputs.midiEnabled);
        cacheSongs(h, {c.cached});
        h.build();
        auto received = songTrigger(h, c.request);
        h.executor->runAll();
        ASSERT_TRUE(received.result);
        EXPECT_EQ(*received.result, c.expected);
        EXPECT_EQ(h.state().lastCommand(), c.lastCommand);
        // Keeps the Note On messages of whatever channel, whose status byte starts with 9, and
        // ignores anything else the backend was sent.
        const QStringList notes = h.midiBackend->sent().filter(QRegularExpression("^9"));
        // The one case that sends takes everything from the request: 91 is Note On for channel 2,
        // 3D is note 61 and 5A is velocity 90.
        EXPECT_EQ(
            notes, c.expected.message.contains("Song MIDI sent") ? QStringList{"91 3D 5A"} : QStringList{});
    }
}

// The id stands in for the title in the log and the trigger status, but not in the reply, where
// songTitle stays empty so that the phone is not handed an id as a title.
TEST_F(RurireStateTriggers, ASongWithoutATitleGoesByItsId)
{
    storeSwitches(true, false);
    build();
    newLogLines();
    auto received = songTrigger(*this, R"({"songId":"song-17","memoryLocation":4})");
    executor->runAll();
    ASSERT_TRUE(received.result);
    EXPECT_FALSE(received.result->songTitle);
    EXPECT_EQ(received.result->memoryLocation, 4);
    EXPECT_TRUE(newLogLines().contains("INFO Sending Pro Tools memory location 4 for song trigger song-17."));
    EXPECT_TRUE(logLines().contains("INFO API cue request for memory location 4."));
    EXPECT_EQ(state().lastTriggerStatus().title, "song-17");
}

// A song that is not cached goes by the phone's title trimmed, or by its id when that title is blank; the
// reply echoes the title as it was sent.
TEST_F(RurireStateTriggers, ABlankTitleFromThePhoneCountsAsNone)
{
    struct Case
    {
        const char* name;
        // Ends with a comma because it is placed in front of memoryLocation in the body. The \n
        // and \t inside these raw strings are JSON escapes, which become real whitespace when the
        // request is parsed.
        QByteArray titleMember;
        QString shownTitle;
        std::optional<QString> echoedTitle;
    };
    const Case cases[] = {
        {"empty", R"("songTitle":"",)", "zz", ""},
        {"blanks and a line break", R"("songTitle":" \n\t ",)", "zz", " \n\t "},
        {"padded", R"("songTitle":"  Walk \n",)", "Walk", "  Walk \n"},
    };
    // All cases share this one coordinator, so each pass moves the log position first and runs the
    // executor dry before the next begins.
    storeSwitches(true, false);
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newLogLines();
        auto received = songTrigger(*this, R"({"songId":"zz",)" + c.titleMember + R"("memoryLocation":4})");
        executor->runAll();
        ASSERT_TRUE(received.result);
        EXPECT_EQ(received.result->songTitle, c.echoedTitle);
        EXPECT_TRUE(newLogLines().contains(
            "INFO Sending Pro Tools memory location 4 for song trigger " + c.shownTitle + "."));
        EXPECT_EQ(state().lastTriggerStatus().title, c.shownTitle);
    }
}

// A value that is absent is refused just like one out of range, and the first bad value decides
// the message: note 128 together with channel 0 is reported as an invalid note. A refusal reaches
// neither the backend nor the trigger status.
TEST_F(RurireStateTriggers, AMidiNoteTriggerChecksEveryValueBeforeSending)
{
    struct Case
    {
        QByteArray body;
        QString message;
        RurireErrorCode code;
    };
    const Case cases[] = {
        {.body = R"({"note":60,"channel":1,"velocity":100,"durationMs":0})",
            .message = "Invalid MIDI duration.",
            .code = RurireErrorCode::invalidMidiDuration},
        {.body = R"({"note":60,"channel":1,"velocity":100})",
            .message = "Invalid MIDI duration.",
            .code = RurireErrorCode::invalidMidiDuration},
        {.body = R"({"note":128,"channel":0,"velocity":100,"durationMs":100})",
            .message = "Invalid MIDI note.",
            .code = RurireErrorCode::invalidMidiNote},
        {.body = R"({"note":-1,"channel":1,"velocity":100,"durationMs":100})",
            .message = "Invalid MIDI note.",
            .code = RurireErrorCode::invalidMidiNote},
        {.body = R"({"channel":1,"velocity":100,"durationMs":100})",
            .message = "Invalid MIDI note.",
            .code = RurireErrorCode::invalidMidiNote},
        {.body = R"({"note":60,"velocity":100,"durationMs":100})",
            .message = "Invalid MIDI channel.",
            .code = RurireErrorCode::invalidMidiChannel},
        {.body = R"({"note":60,"channel":17,"velocity":100,"durationMs":100})",
            .message = "Invalid MIDI channel.",
            .code = RurireErrorCode::invalidMidiChannel},
        {.body = R"({"note":60,"channel":1,"velocity":128,"durationMs":100})",
            .message = "Invalid MIDI velocity.",
            .code = RurireErrorCode::invalidMidiVelocity},
        {.body = R"({"note":60,"channel":1,"durationMs":100})",
            .message = "Invalid MIDI velocity.",
            .code = RurireErrorCode::invalidMidiVelocity},
    };
    build();
    // Taken before the first request, so the comparison in the loop shows that no refusal touched
    // the status.
    const LastTriggerStatus status = state().lastTriggerStatus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.constData());
        QByteArray body = c.body;
        // Position 1 is just after the opening brace, so {"note":60,...} becomes {"label":" Hit
        // ","note":60,...}. The trailing comma relies on each body having at least one member.
        body.insert(1, R"("label":" Hit ",)");
        newLogLines();
        // On a refusal the label comes back as it was sent, spaces included; it is trimmed once
        // the note is actually attempted.
        EXPECT_EQ(midiNote(*this, body), commandResult(false, c.message, c.code, std::nullopt, " Hit "));
        EXPECT_EQ(newLogLines(),
            (QStringList{"INFO midi_note_trigger received for  Hit .",
                "WARN midi_note_trigger validation failed: " + c.message}));
        EXPECT_EQ(state().lastCommand(), "MIDI Note Trigger");
        EXPECT_EQ(state().lastError(), c.message);
        EXPECT_EQ(state().lastTriggerStatus(), status);
    }
    EXPECT_TRUE(midiBackend->calls().isEmpty());
}

// Covers the three ways a note can be named: by label, by noteName, or by neither. Only the label
// acts as a title.
TEST_F(RurireStateTriggers, AMidiNoteTriggerSendsItsNoteUnderItsLabel)
{
    build();
    const RurireCommandResult labelled
        = midiNote(*this, R"({"label":"  Hit  ","note":38,"channel":10,"velocity":90,"durationMs":250})");
    // Note names count 60 as C3, so 36 is C1 and 38 is D1. The label is trimmed in the reply and
    // the status, while the "received" line keeps its spaces.
    EXPECT_EQ(labelled,
        commandResult(
            true, "MIDI note sent: Hit, D1 / 38 on channel 10.", std::nullopt, std::nullopt, "Hit"));
    // 99 is Note On for channel 10, 26 is note 38 and 5A is velocity 90.
    EXPECT_EQ(midiBackend->sent(), QStringList{"99 26 5A"});
    // durationMs goes to the scheduler unchanged as the one delay requested.
    EXPECT_EQ(midiScheduler->requestedDelays(), std::vector<int>{250});
    EXPECT_EQ(state().lastCommand(), "MIDI Note Trigger");
    EXPECT_EQ(state().lastError(), std::nullopt);
    EXPECT_EQ(state().lastMIDISongTitle(), "Hit");
    EXPECT_EQ(state().lastTriggerStatus().title, "Hit");
    EXPECT_EQ(state().lastTriggerStatus().midiResult, labelled.message);
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO midi_note_trigger received for   Hit  .",
            "INFO Sent MIDI trigger for Hit: D1 / 38 on channel 10.",
            "INFO MIDI note sent: Hit, D1 / 38 on channel 10."}));

    // A noteName replaces the computed "D1" in the message, spaces and all. It is not a title: the
    // reply has none, and the status falls back to "MIDI Note".
    const RurireCommandResult named
        = midiNote(*this, R"({"noteName":" Snare ","note":38,"channel":10,"velocity":90,"durationMs":250})");
    EXPECT_EQ(named.message, "MIDI note sent:  Snare  / 38 on channel 10.");
    EXPECT_FALSE(named.songTitle);
    EXPECT_EQ(state().lastTriggerStatus().title, "MIDI Note");
    EXPECT_EQ(newLogLines().first(), "INFO midi_note_trigger received for  Snare .");

    // With no name at all the computed D1 appears in the message and "unnamed note" in the log. A
    // duration of 1 is accepted, right above the refused 0.
    const RurireCommandResult bare
        = midiNote(*this, R"({"note":38,"channel":10,"velocity":90,"durationMs":1})");
    EXPECT_EQ(bare.message, "MIDI note sent: D1 / 38 on channel 10.");
    EXPECT_EQ(newLogLines().first(), "INFO midi_note_trigger received for unnamed note.");
}

// The two failures happen at different depths, and the state shows it. The switch refusal echoes "
// Hit " untrimmed and records "MIDI Note Trigger"; the failed send has got past validation, so it
// returns "Hit" and records "MIDI Note".
TEST_F(RurireStateTriggers, AMidiNoteTriggerIsRefusedWhileMidiIsOffAndReportsAFailedSend)
{
    storeSwitches(true, false);
    build();
    newLogLines();
    EXPECT_EQ(midiNote(*this, R"({"label":" Hit ","note":38,"channel":10,"velocity":90,"durationMs":250})"),
        commandResult(
            false, "MIDI output is disabled.", RurireErrorCode::midiOutputDisabled, std::nullopt, " Hit "));
    EXPECT_EQ(newLogLines(),
        (QStringList{"INFO midi_note_trigger received for  Hit .",
            "WARN midi_note_trigger skipped because MIDI output is disabled."}));
    EXPECT_EQ(state().lastCommand(), "MIDI Note Trigger");
    EXPECT_EQ(state().lastError(), "MIDI output is disabled.");

    state().setMIDIOutputEnabled(true);
    midiBackend->sendFailure = QStringLiteral("boom");
    EXPECT_EQ(midiNote(*this, R"({"label":" Hit ","note":38,"channel":10,"velocity":90,"durationMs":250})"),
        commandResult(
            false, "Could not send MIDI note.", RurireErrorCode::midiSendFailed, std::nullopt, "Hit"));
    EXPECT_EQ(state().midiStatus(), MidiRunState::failed);
    EXPECT_EQ(state().lastCommand(), "MIDI Note");
    // Neither the refusal nor the failed send writes the trigger status. A song trigger differs
    // here: it records the message of a failed MIDI leg.
    EXPECT_EQ(state().lastTriggerStatus(), LastTriggerStatus::empty());
}

// Calls the logging command directly, so nothing needs to be disarmed first. The wording depends
// on what is known: with a location it speaks of a blocked cue, without one of a blocked trigger,
// and a title that is blank after trimming is left out.
TEST_F(RurireStateTriggers, ARefusalWhileDisarmedIsRecorded)
{
    struct Case
    {
        std::optional<qint64> location;
        std::optional<QString> title;
        QString warning;
        QString lastMemoryLocation;
    };
    const Case cases[] = {
        {.location = 2,
            .title = " Intro ",
            .warning = "API cue blocked while disarmed for Intro, memory location 2.",
            .lastMemoryLocation = "2"},
        {.location = std::nullopt,
            .title = "Intro",
            .warning = "API trigger blocked while disarmed for Intro.",
            .lastMemoryLocation = "None"},
        {.location = 2,
            .title = "   ",
            .warning = "API cue blocked while disarmed for memory location 2.",
            .lastMemoryLocation = "2"},
        {.location = std::nullopt,
            .title = std::nullopt,
            .warning = "API trigger blocked while disarmed.",
            .lastMemoryLocation = "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning.toStdString());
        // A new harness per case matters for the rows expecting "None": a location of 2 left by an
        // earlier row could otherwise hide whether this call cleared it or never set it.
        CoordinatorHarness h;
        h.build();
        h.state().commands().logCueBlockedFromAPI(c.location, c.title);
        EXPECT_EQ(h.newLogLines(), QStringList{"WARN " + c.warning});
        EXPECT_EQ(h.state().lastError(), "Doruri must be armed before cueing playback.");
        EXPECT_EQ(h.state().lastCommand(), "Cue Blocked");
        EXPECT_EQ(rurire::memoryLocationText(h.state().lastMemoryLocation()), c.lastMemoryLocation);
    }
}

} // namespace
