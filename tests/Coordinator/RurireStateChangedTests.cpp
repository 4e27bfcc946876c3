// Every view re-reads the coordinator on changed() and nothing else: whatever an operation leaves in a
// published field must have been announced, once the event loop has run, by one notification, and a
// notification comes only when some field differs from what the views saw before. One row per operation; a
// new operation is one more row.

#include "TriggerTestData.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"
#include "support/FixedRandomSource.h"
#include "support/Printers.h"
#include "support/PublishedFields.h"

#include "Model/PairedDeviceStore.h"
#include "ProTools/ProToolsClient.h"
#include "ProTools/StubProToolsClient.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

namespace {

using Op = ScriptableProToolsClient::Operation;

// A row names the operation under test and the two optional set-up stages around the building of
// the coordinator. The order of a row's run is prepare, build, arrange, watch, operation. Put
// set-up in the right stage: what the coordinator must find when it is built goes in prepare, and
// what needs a live coordinator goes in arrange.
struct OperationRow
{
    const char* name;
    std::function<void(CoordinatorHarness&)> operation;
    // Runs before the coordinator is built (settings, files, fakes); may be empty.
    std::function<void(CoordinatorHarness&)> prepare = {};
    // Runs after it is built and before it is watched; may be empty.
    std::function<void(CoordinatorHarness&)> arrange = {};
};

// Stands in for the phone's reply callback. These rows look only at the published fields, so the
// result itself is dropped.
void ignore(const ProToolsClientResult&) { }
void ignoreCommand(const RurireCommandResult&) { }

// Used as a prepare step, so that the file is there before the coordinator is built. Its one song
// has the id "a", which the lookupCachedSong row asks for; change both together.
void writeLibraryFile(CoordinatorHarness& h)
{
    QFile file(h.dataPath("song-library.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"songs":[{"songId":"a","title":"A"}],"syncedAt":"2024-05-01T12:00:00Z"})");
}

// Must run before pairPhone, which reads the code of the session opened here. It needs a built
// coordinator, so it belongs in arrange and not in prepare.
void openPairing(CoordinatorHarness& h)
{
    h.state().pairing().enablePairing();
}

// Pairs a phone with the open session's code.
void pairPhone(CoordinatorHarness& h)
{
    // A failed expectation is reported under the row's name but does not stop the row. The row
    // with a failing save calls this too, so pairing has to succeed even when the device file
    // cannot be written.
    EXPECT_TRUE(h.state().pairing().pairDevice(QStringLiteral("10.0.0.9"), h.state().pairing().pairingCode(),
        {}, QStringLiteral("phone"), {}, QStringLiteral("Phone")));
}

// A folder where the paired-devices file belongs makes every save of it fail.
void blockDeviceFile(CoordinatorHarness& h)
{
    // This has to run in prepare: mkdir cannot make the folder once a file of that name exists,
    // and the saves would then go through.
    QDir().mkdir(h.dataPath("paired-devices.json"));
}

RurireSongLibrarySyncRequest oneSongLibrary()
{
    // The request is decoded from JSON text instead of being filled in field by field. The value
    // is taken without a check, so the literal must stay decodable.
    return rurire::json::decodeBytes<RurireSongLibrarySyncRequest>(
        R"({"songs":[{"songId":"s","title":"S","midi":{"enabled":true,"note":60}}],"cues":[{"cueId":"c","title":"C"}]})")
        .value();
}

RurireSetlistSyncRequest oneSongSetlist()
{
    return rurire::json::decodeBytes<RurireSetlistSyncRequest>(R"({"songs":[{"songId":"s","title":"S"}]})")
        .value();
}

// The columns are name, operation, prepare and arrange. A row that needs only arrange writes {}
// for prepare; without it the function would land in the prepare column and run before there is a
// coordinator. The test runs each row on its own harness, so the order of the rows does not
// matter.
const OperationRow rows[] = {
    // Written by the window.
    {"setIsArmed", [](CoordinatorHarness& h) { h.state().setIsArmed(false); }},
    {"setMemoryLocationInput",
        [](CoordinatorHarness& h) { h.state().setMemoryLocationInput(QStringLiteral("7")); }},
    {"setLastCommand", [](CoordinatorHarness& h) { h.state().setLastCommand(QStringLiteral("X")); }},
    {"setLastError", [](CoordinatorHarness& h) { h.state().setLastError(QStringLiteral("X")); }},
    {"setOutputSettings both off",
        [](CoordinatorHarness& h) {
            h.state().setOutputSettings({.proToolsEnabled = false, .midiEnabled = false});
        }},
    {"setOutputSettings with a failing save",
        [](CoordinatorHarness& h) {
            // The write failure is set in arrange, once the coordinator is built, so that it
            // strikes the save made by this operation and not anything done while building.
            h.state().setOutputSettings({.proToolsEnabled = true, .midiEnabled = false});
        },
        {}, [](CoordinatorHarness& h) { h.settings->writeFailure = QStringLiteral("disk full"); }},
    {"setProToolsOutputEnabled", [](CoordinatorHarness& h) { h.state().setProToolsOutputEnabled(false); }},
    {"setMIDIOutputEnabled", [](CoordinatorHarness& h) { h.state().setMIDIOutputEnabled(false); }, {},
        [](CoordinatorHarness& h) { h.state().startMidiRurire(); }},

    // MIDI source.
    {"startMidiRurire", [](CoordinatorHarness& h) { h.state().startMidiRurire(); }},
    {"startMidiRurire failing", [](CoordinatorHarness& h) { h.state().startMidiRurire(); },
        [](CoordinatorHarness& h) { h.midiBackend->sourceFailure = QStringLiteral("no source"); }},
    {"stopMidiRurire", [](CoordinatorHarness& h) { h.state().stopMidiRurire(); }, {},
        [](CoordinatorHarness& h) { h.state().startMidiRurire(); }},
    {"logAPIRequest",
        [](CoordinatorHarness& h) {
            h.state().logAPIRequest(
                QStringLiteral("GET"), QStringLiteral("/health"), QStringLiteral("10.0.0.3"));
        }},

    // Pro Tools from the window.
    {"connect", [](CoordinatorHarness& h) { h.state().connect(); }},
    {"connect with Pro Tools off", [](CoordinatorHarness& h) { h.state().connect(); },
        [](CoordinatorHarness& h) { h.storeSwitches(false, true); }},
    {"connect failing", [](CoordinatorHarness& h) { h.state().connect(); },
        [](CoordinatorHarness& h) {
            // The failure is lined up before the build and reaches the coordinator only when the
            // test runs the queued jobs. This row therefore covers two changes: the one connect
            // makes at once and the one its failed result makes later.
            h.client->pushResult(Op::connect,
                CoordinatorHarness::failure(QStringLiteral("Pro Tools Not Running"),
                    QStringLiteral("Not running."), ProToolsClientErrorCode::proToolsNotRunning));
        }},
    {"proTools().refreshStatusFromTimer",
        [](CoordinatorHarness& h) { h.state().proTools().refreshStatusFromTimer(); }},
    {"getHealth", [](CoordinatorHarness& h) { h.state().getHealth(); }},
    {"listMemoryLocations",
        [](CoordinatorHarness& h) { h.state().proTools().listMemoryLocationsFromWindow(); }},
    {"cue", [](CoordinatorHarness& h) { h.state().proTools().cueFromWindow(); }},
    {"cue with an invalid location", [](CoordinatorHarness& h) { h.state().proTools().cueFromWindow(); }, {},
        [](CoordinatorHarness& h) { h.state().setMemoryLocationInput(QStringLiteral("zero")); }},
    {"cue while a command is in flight", [](CoordinatorHarness& h) { h.state().proTools().cueFromWindow(); },
        {}, [](CoordinatorHarness& h) { h.state().proTools().stopFromWindow(); }},
    {"cueAndPlay", [](CoordinatorHarness& h) { h.state().proTools().cueAndPlayFromWindow(); }},
    {"stop", [](CoordinatorHarness& h) { h.state().proTools().stopFromWindow(); }},

    // Pro Tools from the phone.
    {"proTools().stop", [](CoordinatorHarness& h) { h.state().proTools().stop(ignore); }},
    {"proTools().cue",
        [](CoordinatorHarness& h) { h.state().proTools().cue(3, QStringLiteral("Song"), ignore); }},
    {"proTools().cueAndPlay",
        [](CoordinatorHarness& h) { h.state().proTools().cueAndPlay(4, std::nullopt, ignore); }},
    {"proTools().listMemoryLocations",
        [](CoordinatorHarness& h) { h.state().proTools().listMemoryLocations(ignore); }},
    {"proTools().listMemoryLocations with Pro Tools off",
        [](CoordinatorHarness& h) { h.state().proTools().listMemoryLocations(ignore); },
        [](CoordinatorHarness& h) { h.storeSwitches(false, true); }},

    // Library and set-list sync.
    {"syncSongLibraryFromAPI",
        [](CoordinatorHarness& h) { rurire::syncLibraryAndWait(h.state(), oneSongLibrary()); }},
    {"syncSongLibraryFromAPI refused",
        [](CoordinatorHarness& h) { rurire::syncLibraryAndWait(h.state(), RurireSongLibrarySyncRequest{}); }},
    {"syncSetlistFromAPI",
        [](CoordinatorHarness& h) { rurire::syncSetlistAndWait(h.state(), oneSongSetlist()); },
        writeLibraryFile},
    {"syncSetlistFromAPI refused",
        [](CoordinatorHarness& h) { rurire::syncSetlistAndWait(h.state(), RurireSetlistSyncRequest{}); }},
    {"clearCachedSongs", [](CoordinatorHarness& h) { rurire::clearCachedSongsAndWait(h.state()); },
        writeLibraryFile},
    {"lookupCachedSong",
        [](CoordinatorHarness& h) { h.state().songCache().lookupCachedSong(QStringLiteral("a")); },
        writeLibraryFile},

    // MIDI sends.
    {"sendTestMIDINote",
        [](CoordinatorHarness& h) { h.state().midiSends().sendTestMIDINote(60, 1, QStringLiteral("T")); }},
    {"sendTestMIDINote refused",
        [](CoordinatorHarness& h) { h.state().midiSends().sendTestMIDINote(60, 17, std::nullopt); }},
    {"sendTestMIDINote failing",
        [](CoordinatorHarness& h) { h.state().midiSends().sendTestMIDINote(60, 1, std::nullopt); },
        [](CoordinatorHarness& h) { h.midiBackend->sendFailure = QStringLiteral("boom"); }},
    {"sendTestMIDINote with MIDI off",
        [](CoordinatorHarness& h) { h.state().midiSends().sendTestMIDINote(60, 1, std::nullopt); },
        [](CoordinatorHarness& h) { h.storeSwitches(true, false); }},
    {"sendMIDINote",
        [](CoordinatorHarness& h) {
            h.state().midiSends().sendMIDINote(cachedSong("s", "S", 2, noteTrigger(60)));
        }},
    {"sendMIDINote without a trigger",
        [](CoordinatorHarness& h) { h.state().midiSends().sendMIDINote(cachedSong("s", "S")); }},
    {"sendSegueMIDINote",
        [](CoordinatorHarness& h) {
            CachedSongTrigger song = cachedSong("s", "S");
            // The segue is filled in by position, so a new or moved member of CachedSongSegue
            // would shift these values. Note 61 differs from the 60 used for the songs' own
            // triggers in the rows around it.
            song.segue = CachedSongSegue{true, std::nullopt, noteTrigger(61), std::nullopt, std::nullopt};
            h.state().midiSends().sendSegueMIDINote(song);
        }},
    {"sendSegueMIDINote without a segue",
        [](CoordinatorHarness& h) { h.state().midiSends().sendSegueMIDINote(cachedSong("s", "S")); }},
    {"sendCueMIDINote",
        [](CoordinatorHarness& h) {
            h.state().midiSends().sendCueMIDINote(libraryCue("cue-1", "intro", "C", noteTrigger(62)));
        }},
    {"sendMidiTrigger for a cue request",
        [](CoordinatorHarness& h) {
            h.state().midiSends().sendMidiTrigger(
                phoneRequest<RurireCueRequest>(R"({"midi":{"enabled":true,"note":60}})"));
        }},

    // Global commands.
    {"updateGlobalMidiCommand",
        [](CoordinatorHarness& h) {
            // Starts from the command as it stands and alters only the note, so the update differs
            // from the stored command in that one value.
            GlobalMidiCommand command
                = h.state().globalCommands().globalMidiCommand(GlobalCommandAction::next);
            command.note = 1;
            h.state().globalCommands().updateGlobalMidiCommand(command);
        }},
    {"resetGlobalMidiCommands",
        [](CoordinatorHarness& h) { h.state().globalCommands().resetGlobalMidiCommands(); }},
    {"sendGlobalMidiCommandFromUI",
        [](CoordinatorHarness& h) {
            h.state().commands().sendGlobalMidiCommandFromUI(GlobalCommandAction::play);
        }},
    {"sendGlobalMidiCommandFromUI with both outputs off",
        [](CoordinatorHarness& h) {
            h.state().commands().sendGlobalMidiCommandFromUI(GlobalCommandAction::panic);
        },
        [](CoordinatorHarness& h) { h.storeSwitches(false, false); }},
    {"handleTransportTriggerFromAPIAsync not for Pro Tools",
        [](CoordinatorHarness& h) {
            h.state().commands().handleTransportTriggerFromAPIAsync(
                phoneRequest<RurireTransportTriggerRequest>(R"({"action":"next"})"), ignoreCommand);
        }},
    {"handleTransportTriggerFromAPIAsync unknown",
        [](CoordinatorHarness& h) {
            // A default-made request carries no action read from a phone, which is what makes it
            // the unknown case; the row above decodes a real one.
            h.state().commands().handleTransportTriggerFromAPIAsync(
                RurireTransportTriggerRequest{}, ignoreCommand);
        }},

    // Triggers from the phone.
    {"handleSongTriggerFromAPIAsync",
        [](CoordinatorHarness& h) {
            // The song "s" is cached in prepare, before the build. The next row asks for "x" with
            // nothing cached, and the one after that sends no id, so the three rows take the
            // found, unknown and missing cases.
            h.state().commands().handleSongTriggerFromAPIAsync(
                phoneRequest<RurireSongTriggerRequest>(R"({"songId":"s"})"), ignoreCommand);
        },
        [](CoordinatorHarness& h) { cacheSongs(h, {cachedSong("s", "S", 3, noteTrigger(60))}); }},
    {"handleSongTriggerFromAPIAsync for an unknown song",
        [](CoordinatorHarness& h) {
            h.state().commands().handleSongTriggerFromAPIAsync(
                phoneRequest<RurireSongTriggerRequest>(R"({"songId":"x"})"), ignoreCommand);
        }},
    {"handleSongTriggerFromAPIAsync without an id",
        [](CoordinatorHarness& h) {
            h.state().commands().handleSongTriggerFromAPIAsync(RurireSongTriggerRequest{}, ignoreCommand);
        }},
    {"handleMIDINoteTriggerFromAPI",
        [](CoordinatorHarness& h) {
            h.state().commands().handleMIDINoteTriggerFromAPI(phoneRequest<RurireMIDINoteTriggerRequest>(
                R"({"label":"L","note":38,"channel":10,"velocity":90,"durationMs":250})"));
        }},
    {"handleMIDINoteTriggerFromAPI refused",
        [](CoordinatorHarness& h) {
            h.state().commands().handleMIDINoteTriggerFromAPI(RurireMIDINoteTriggerRequest{});
        }},
    {"logCueBlockedFromAPI",
        [](CoordinatorHarness& h) { h.state().commands().logCueBlockedFromAPI(2, QStringLiteral("S")); }},

    // Pairing and the health report.
    {"enablePairing", [](CoordinatorHarness& h) { h.state().pairing().enablePairing(); }},
    {"disablePairing", [](CoordinatorHarness& h) { h.state().pairing().disablePairing(); }, {}, openPairing},
    {"expirePairingIfNeeded", [](CoordinatorHarness& h) { h.state().pairing().expirePairingIfNeeded(); }, {},
        [](CoordinatorHarness& h) {
            openPairing(h);
            // The harness's clock is moved after the session is opened. In the other order the
            // session would simply open at the later time and would not have aged at all.
            h.now = h.now.addSecs(300);
        }},
    {"refreshPairingExpiresAtText",
        [](CoordinatorHarness& h) { h.state().pairing().refreshPairingExpiresAtText(); }, {},
        [](CoordinatorHarness& h) {
            openPairing(h);
            // Seven seconds pass on the harness's clock, so the countdown text has something to
            // catch up with. Without this step the refresh could store the text the views already
            // have, and the row would prove little.
            h.now = h.now.addSecs(7);
        }},
    {"pairDevice", [](CoordinatorHarness& h) { pairPhone(h); }, {}, openPairing},
    {"pairDevice refused",
        [](CoordinatorHarness& h) {
            // The session is open, so this refusal comes from the request itself and not from
            // pairing being closed.
            h.state().pairing().pairDevice(QStringLiteral("10.0.0.9"), {}, {}, {}, {}, {});
        },
        {}, openPairing},
    {"pairDevice refused for the fiftieth time",
        [](CoordinatorHarness& h) {
            h.state().pairing().pairDevice(
                QStringLiteral("10.0.0.4"), QStringLiteral("wrong"), {}, {}, {}, {});
        },
        {},
        [](CoordinatorHarness& h) {
            openPairing(h);
            // Forty-nine wrong tries go before the operation's own, which is the fiftieth.
            // Dividing by 10 spreads them over five senders: tries 0 to 9 use the first, and 40 to
            // 48 the last. The operation uses that last one again, so it is the tenth try from its
            // sender as well as the fiftieth in all.
            for (int attempt = 0; attempt < 49; ++attempt)
                h.state().pairing().pairDevice(
                    QStringLiteral("10.0.0.%1").arg(attempt / 10), QStringLiteral("wrong"), {}, {}, {}, {});
        }},
    {"pairDevice with a failing save", [](CoordinatorHarness& h) { pairPhone(h); }, blockDeviceFile,
        openPairing},
    {"authorize",
        [](CoordinatorHarness& h) {
            h.now = h.now.addSecs(5);
            // The token is not handed on from pairPhone, so it is made again here from a second
            // source of the same kind as the one prepare gave the harness. The expectation holds
            // only while both yield the same token, so keep the two sources alike.
            FixedRandomSource sameBytes;
            EXPECT_TRUE(h.state().pairing().authorize(
                PairedDeviceStore::makeToken(sameBytes), QStringLiteral("/api/arm")));
        },
        [](CoordinatorHarness& h) { h.random = std::make_shared<FixedRandomSource>(); },
        [](CoordinatorHarness& h) {
            openPairing(h);
            pairPhone(h);
        }},
    {"authorize refused",
        [](CoordinatorHarness& h) {
            h.state().pairing().authorize(QStringLiteral("nope"), QStringLiteral("/api/arm"));
        }},
    {"revokeAllDevices", [](CoordinatorHarness& h) { h.state().pairing().revokeAllDevices(); }, {},
        [](CoordinatorHarness& h) {
            openPairing(h);
            // Leaves one paired device, so that there is something to revoke. The session must be
            // opened first, since pairing uses its code.
            pairPhone(h);
        }},
    {"revokeAllDevices with a failing save",
        [](CoordinatorHarness& h) { h.state().pairing().revokeAllDevices(); }, blockDeviceFile,
        [](CoordinatorHarness& h) {
            openPairing(h);
            // The device file is already blocked at this point, so the save made by this pairing
            // fails as well as the later one made by the revoke.
            pairPhone(h);
        }},
    {"healthResponse closing a lapsed session", [](CoordinatorHarness& h) { h.state().healthResponse(); }, {},
        [](CoordinatorHarness& h) {
            openPairing(h);
            // Nothing but the test moves this clock, and nothing here closes the session
            // beforehand, so it is healthResponse that finds it lapsed and has to announce the
            // closing.
            h.now = h.now.addSecs(301);
        }},
};

// What the views last saw: the fields as they were at the latest changed(), or before the operation. Every
// notification must come with some field that differs from that.
class ViewOfTheFields
{
public:
    // Takes its first snapshot on construction, so build it only after earlier notifications have
    // been delivered. It keeps a reference to the state through the connection and must not
    // outlive it; the tests declare it after the harness for that reason.
    explicit ViewOfTheFields(const RurireState& state)
        : m_seen(PublishedFields::of(state))
    {
        // Using m_context as the receiver ties the connection to this object: when the view is
        // destroyed the connection goes too, and the lambda can no longer be called with a dead
        // this.
        QObject::connect(&state, &RurireState::changed, &m_context, [this, &state] {
            const PublishedFields now = PublishedFields::of(state);
            m_lastDiffering = PublishedFields::changed(m_seen, now);
            // An empty difference means the views were told for nothing. It is counted here and
            // not reported at once, so the test can judge it at the end under the row's name.
            if (m_lastDiffering.isEmpty())
                ++m_needlessNotifications;
            // The snapshot moves on at each notification. A field that goes from A to B and is
            // announced, then back to A, therefore counts as two changes and needs a second
            // notification.
            m_seen = now;
            ++m_notifications;
        });
    }
    const PublishedFields& seen() const { return m_seen; }
    int notifications() const { return m_notifications; }
    int needlessNotifications() const { return m_needlessNotifications; }
    // The fields that differed at the latest notification, in declaration order.
    const QStringList& lastDiffering() const { return m_lastDiffering; }

private:
    QObject m_context;
    PublishedFields m_seen;
    int m_notifications = 0;
    int m_needlessNotifications = 0;
    QStringList m_lastDiffering;
};

// Checks each row at three moments: right after the operation, when no view may have been told
// yet; after the event loop has run; and after the queued Pro Tools jobs have delivered. At the
// last two, comparing the view's snapshot with the live fields finds a change nobody announced.
TEST(RurireStateChanged, EveryPublishedChangeIsAnnouncedOnceItsPassIsOver)
{
    for (const OperationRow& row : rows) {
        SCOPED_TRACE(row.name);
        CoordinatorHarness harness;
        if (row.prepare)
            row.prepare(harness);
        harness.build();
        if (row.arrange)
            row.arrange(harness);
        // Delivers what build and arrange caused before the view starts, or it would be counted
        // against the operation. The executor is not run here, so a command started in arrange is
        // still in flight, as the row that cues during a stop needs.
        rurire::finishEventLoopPasses();
        const ViewOfTheFields view(harness.state());

        row.operation(harness);
        // Views are told from the event loop and not from inside the operation. A count above 0
        // here would mean that they could read the fields while the operation is only half done.
        EXPECT_EQ(view.notifications(), 0) << "views told before the operation's pass was over";
        rurire::finishEventLoopPasses();
        EXPECT_EQ(PublishedFields::changed(view.seen(), PublishedFields::of(harness.state())), QStringList{})
            << "changed since the last signal, once the operation's pass is over";
        // An upper bound and not an equality, because an operation may leave the fields as they
        // were, and then no notification is due. A change that was missed is caught by the
        // comparison above.
        EXPECT_LE(view.notifications(), 1);

        // And once the Pro Tools jobs it queued have come back.
        harness.executor->runAll();
        // The results write their fields while the jobs run, but the notification for them again
        // needs a pass of the event loop.
        rurire::finishEventLoopPasses();
        EXPECT_EQ(PublishedFields::changed(view.seen(), PublishedFields::of(harness.state())), QStringList{})
            << "changed since the last signal, after the Pro Tools results";
        // The count runs on from before: at most one notification for the operation's own pass and
        // one for all the results together.
        EXPECT_LE(view.notifications(), 2);
        EXPECT_EQ(view.needlessNotifications(), 0) << "told while no field differed";
    }
}

// What the health route does in one pass when the status refresh comes back at once.
void pollHealth(CoordinatorHarness& h)
{
    // This only queues the refresh. Its result arrives at runAll below, after the MIDI start and
    // the last command have been written, and that order is the one the row wants to test.
    h.state().proTools().refreshStatusFromTimer();
    h.state().startMidiRurire(); // a failed start sets lastError
    h.state().setLastCommand(QStringLiteral("Health"));
    h.executor->runAll(); // and the successful refresh, back later, leaves it while the start keeps failing
}

// Writes within one pass that leave a field as the views saw it tell them nothing.
struct NetChangeRow
{
    const char* name;
    std::function<void(CoordinatorHarness&)> arrange;
    std::function<void(CoordinatorHarness&)> operation; // all in one pass
    // Names must stand in the order in which the fields are declared, because the whole list is
    // compared with the view's.
    QStringList named; // the one notification's fields; empty: no notification
};

// Each row states exactly which fields the views may hear of. The rows with an empty list write to
// fields and still expect silence, since what counts is the value at the end of the pass against
// the value last seen.
const NetChangeRow netChangeRows[] = {
    {"a field written with its own value", {},
        [](CoordinatorHarness& h) { h.state().setLastError(std::nullopt); }, {}},
    {"a field written and written back", {},
        [](CoordinatorHarness& h) {
            h.state().setLastError(QStringLiteral("Oops"));
            // The error goes from none to "Oops" and back to none within one pass. The end equals
            // what the views saw, so the step in between must stay unheard.
            h.state().setLastError(std::nullopt);
        },
        {}},
    {"a field written twice", {},
        [](CoordinatorHarness& h) {
            h.state().setLastCommand(QStringLiteral("First"));
            // Two writes to one field give one notification that names the field once; the views
            // never see "First".
            h.state().setLastCommand(QStringLiteral("Second"));
        },
        {"lastCommand"}},
    {"two operations in one pass", {},
        [](CoordinatorHarness& h) {
            h.state().setIsArmed(false);
            h.state().setMemoryLocationInput(QStringLiteral("9"));
        },
        {"isArmed", "memoryLocationInput"}},
    {"the same MIDI-note trigger again",
        [](CoordinatorHarness& h) {
            // The first trigger is sent in arrange, so its changes are already seen when the view
            // starts. The second must be identical to it, since any other label or note could
            // change a field and call for a notification.
            h.state().commands().handleMIDINoteTriggerFromAPI(
                phoneRequest<RurireMIDINoteTriggerRequest>(R"({"label":"L","note":38})"));
        },
        [](CoordinatorHarness& h) {
            h.state().commands().handleMIDINoteTriggerFromAPI(
                phoneRequest<RurireMIDINoteTriggerRequest>(R"({"label":"L","note":38})"));
        },
        {}},
    {"a status refresh and a failed MIDI start, as health polls with the source unable to start",
        [](CoordinatorHarness& h) {
            h.midiBackend->sourceFailure = QStringLiteral("no source");
            // One full poll goes first, so that the watched poll finds the fields just as such a
            // poll leaves them. Without it, the first error and the first status would be real
            // changes.
            pollHealth(h);
        },
        pollHealth, {}},
    {"the countdown stored again while pairing is closed", {},
        [](CoordinatorHarness& h) { h.state().pairing().refreshPairingExpiresAtText(); }, {}},
};

// Stricter than the test above: the number of notifications and the fields named are both fixed
// for each row. The executor is not run here, so a row that needs its Pro Tools results runs the
// jobs itself, as pollHealth does.
TEST(RurireStateChanged, ViewsAreToldOfNetChangesOnly)
{
    for (const NetChangeRow& row : netChangeRows) {
        SCOPED_TRACE(row.name);
        CoordinatorHarness harness;
        harness.build();
        if (row.arrange)
            row.arrange(harness);
        rurire::finishEventLoopPasses();
        const ViewOfTheFields view(harness.state());

        row.operation(harness);
        rurire::finishEventLoopPasses();
        EXPECT_EQ(view.notifications(), row.named.isEmpty() ? 0 : 1);
        // With no notification the view's list is still empty, so this holds for the silent rows
        // as well.
        EXPECT_EQ(view.lastDiffering(), row.named);
    }
}

// The views wait a moment for a status refresh on its way, so that a write made beside it and the
// refresh's write back (here the "Connecting" of a connect, whose status the refresh finds again) meet in one
// notification (none at all).
TEST(RurireStateChanged, ViewsWaitAMomentForAStatusRefreshOnItsWay)
{
    CoordinatorHarness harness;
    // Connect is made to end with the same status that a refresh finds. Only then does
    // "Connecting" give way to the status the views already saw, leaving no net change.
    harness.client->setResult(
        ScriptableProToolsClient::Operation::connect, StubProToolsClient().refreshStatus());
    harness.build();
    // The refresh goes first, so it is already on its way when connect writes its "Connecting"
    // status.
    const auto troubleBesideARefresh = [&harness] {
        harness.state().proTools().refreshStatusFromTimer();
        harness.state().connect();
    };
    harness.state().startMidiRurire();
    harness.state().proTools().refreshStatusFromTimer(); // the statuses the later refreshes find again
    harness.executor->runAll();
    rurire::finishEventLoopPasses();
    // An assertion that stops the test, because everything below counts changes from this settled
    // status. With another starting status the counts would mean nothing.
    ASSERT_EQ(harness.state().proToolsStatus().title, "Session Detected");
    const ViewOfTheFields view(harness.state());

    troubleBesideARefresh();
    rurire::finishEventLoopPasses();
    // The status now differs from what the view saw, and passes of the event loop have run. Only
    // the refresh still under way keeps the notification back.
    EXPECT_EQ(view.notifications(), 0) << "told while the refresh was on its way";
    harness.executor->runAll();
    // No pass has run since the results came in, so this shows only that nothing was told
    // directly. A notification still to come would show up in the count and the field list checked
    // below.
    EXPECT_EQ(view.notifications(), 0);

    // Once the refresh is back, the next change is told on the next pass, not when the wait would have run
    // out.
    harness.state().setMemoryLocationInput(QStringLiteral("7"));
    rurire::finishEventLoopPasses();
    // Exactly one, and it names only the input. Had the connect been announced late, there would
    // be a second notification or proToolsStatus in the list.
    EXPECT_EQ(view.notifications(), 1);
    EXPECT_EQ(view.lastDiffering(), QStringList{"memoryLocationInput"});

    // A refresh that does not come back in time holds nothing up for long.
    troubleBesideARefresh();
    // The executor is left alone, so the refresh stays out and only the end of the wait can
    // release the notification. qWaitFor keeps the event loop running meanwhile and gives up after
    // 2000 ms. The count of 2 is the earlier input change plus this one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.notifications() == 2; }, 2000));
    EXPECT_EQ(view.lastDiffering(), QStringList{"proToolsStatus"});
    // Runs the jobs still queued while the harness is alive; nothing is checked after them.
    harness.executor->runAll();
}

} // namespace
