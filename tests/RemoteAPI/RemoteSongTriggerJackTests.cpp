// A song trigger from a socket through the real server and coordinator, to the real scripting client on the
// fake scripting service and the real RtMidi backend on JACK.

#include "Coordinator/ProToolsExecutor.h"
#include "Coordinator/RurireState.h"
#include "Model/GlobalMidiCommandStore.h"
#include "Model/PairedDeviceStore.h"
#include "Model/SongLibraryCacheStore.h"
#include "ProTools/AvidProToolsClient.h"
#include "ProTools/PtslNames.h"
#include "RemoteAPI/RurireRoutes.h"
#include "support/FakeScriptingServer.h"
#include "support/InMemorySettings.h"
#include "support/JackReader.h"
#include "support/Printers.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

// The steps build on one another: pairing yields the token, the token authorizes the sync, and the
// sync stores the song that the trigger names by id. Each ASSERT ends the test early, because
// later steps would have nothing valid to work with.
TEST(RemoteSongTrigger, CuesProToolsAndPlaysTheSongsNote)
{
    JackReader reader;
    ASSERT_TRUE(reader.reachesServer())
        << "No JACK server is reachable under the name \"" << serverName() << "\".";
    FakeScriptingServer fake;
    ASSERT_TRUE(fake.start());
    fake.setSessionName(QStringLiteral("Show"));
    fake.setMemoryLocations({{3, QStringLiteral("Intro")}});

    // Declared before the state, so it is destroyed after it and the stores' files keep their
    // directory for as long as the state lives.
    QTemporaryDir folder;
    RurireStateDependencies dependencies;
    dependencies.requestHandler = &RurireRoutes::route;
    AvidProToolsClient::Configuration configuration;
    configuration.port = fake.port();
    configuration.registerTimeout = std::chrono::seconds(10);
    configuration.commandTimeout = std::chrono::seconds(10);
    dependencies.proToolsClient = std::make_shared<AvidProToolsClient>(configuration, [](const QString&) {});
    dependencies.pairedDeviceStore = std::make_unique<PairedDeviceStore>(folder.path());
    auto manager
        = std::make_unique<MidiRurireManager>(jackBackend(), std::make_shared<PreciseTimerMidiScheduler>());
    // The reference is taken before ownership moves into the dependencies. Moving the unique_ptr
    // leaves the manager at the same address, so the reference holds while its new owner keeps it
    // alive.
    MidiRurireManager& midi = *manager;
    dependencies.midiRurireManager = std::move(manager);
    dependencies.songLibraryCacheStore = std::make_unique<SongLibraryCacheStore>(
        folder.filePath("song-library.json"), folder.filePath("latest-setlist.json"));
    dependencies.globalMidiCommandStore
        = std::make_unique<GlobalMidiCommandStore>(folder.filePath("global-midi-commands.json"));
    dependencies.localIPAddressProvider = [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); };
    dependencies.settings = std::make_unique<InMemorySettings>();
    // Port 0 lets the system pick a free port, so the real number has to be read back once the
    // server is running.
    dependencies.httpPort = 0;
    RurireState state(std::move(dependencies));

    state.serverHost().startHTTPServer();
    // qWaitFor keeps processing Qt events while it polls, for up to 5000 ms, so startup work
    // queued on this thread can finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.httpServerStatus().startsWith("Running"); }, 5000));
    const quint16 port = state.rurireServer()->port();
    state.startMidiRurire();
    // The reader is connected after MIDI starts and before the trigger, so the note cannot go out
    // before anyone listens.
    ASSERT_TRUE(reader.connectTo(midi));

    state.pairing().enablePairing();
    const HTTPReply paired = exchange(port,
        requestBytes("POST", "/api/pair",
            R"j({"pairingCode":")j" + state.pairing().pairingCode().toUtf8() + R"j("})j"));
    ASSERT_EQ(paired.status, 200);
    const QByteArray authorization = "Bearer " + paired.json().value("token").toString().toUtf8();

    // Memory location 3 matches the one given to the fake session, and the 20 ms duration keeps
    // the wait for the note's end short.
    const HTTPReply synced = exchange(port,
        requestBytes("POST", "/api/song-library-sync",
            R"j({"songs":[{"songId":"s1","title":"Intro","memoryLocation":3,)j"
            R"j("midi":{"enabled":true,"note":60,"channel":2,"velocity":100,"durationMs":20}}]})j",
            {{"Authorization", authorization}}));
    ASSERT_EQ(synced.status, 200) << synced.body.toStdString();

    const HTTPReply triggered = exchange(port,
        requestBytes(
            "POST", "/api/song-trigger", R"j({"songId":"s1"})j", {{"Authorization", authorization}}));
    EXPECT_EQ(triggered.status, 200) << triggered.body.toStdString();
    EXPECT_EQ(triggered.json().value("memoryLocation").toInteger(), 3);
    EXPECT_EQ(triggered.json().value("songTitle").toString(), "Intro");
    // One selection and no play toggle: the trigger moves to the song's location without starting
    // the transport.
    EXPECT_EQ(fake.count(PTSLCommandID::selectMemoryLocation), 1);
    EXPECT_EQ(fake.count(PTSLCommandID::togglePlayState), 0);

    // Two messages are expected, note-on and note-off; asserting here keeps the indexing below
    // within range.
    ASSERT_TRUE(reader.waitFor(2));
    const std::vector<JackReader::Received> received = reader.received();
    // Channels count from 1 in the JSON but from 0 in the status byte, so channel 2 gives 0x90 + 1
    // = 0x91, and 0x81 for the note-off.
    EXPECT_EQ(received[0].bytes, (Bytes{0x91, 60, 100}));
    EXPECT_EQ(received[1].bytes, (Bytes{0x81, 60, 0}));

    state.serverHost().stopHTTPServer();
    state.stopMidiRurire();
    // Let JACK's notifications about the source's departure pass before the reader closes its port.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace
