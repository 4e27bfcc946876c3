// A paired phone's large library through the real server and coordinator, sent in pieces as Wi-Fi brings
// them, and a sync beyond what the bridge accepts, refused and shown; which requests the routes let be large.

#include "Model/PairedDeviceStore.h"
#include "Networking/RurireServer.h"
#include "support/HeadPolicies.h"
#include "support/HeldSongLibraryWrites.h"
#include "support/RecordingRequestHandler.h"
#include "support/RemoteBridge.h"
#include "support/SocketClient.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <thread>

namespace {

// A library as the phone builds it: songs with ids, titles, an artist, a memory location and a MIDI
// trigger, and four cues a song.
QByteArray libraryBody(int songs)
{
    // Each call makes a new id, so no two songs or cues in the body share one.
    const auto id = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8(); };
    const QByteArray midi
        = R"("midi":{"enabled":true,"note":60,"channel":1,"velocity":100,"durationMs":100})";
    QByteArray songsText;
    QByteArray cuesText;
    for (int index = 0; index < songs; ++index) {
        // The index is both part of the title and the memory location, so the first song has
        // location 0.
        const QByteArray number = QByteArray::number(index);
        songsText += (index ? "," : "") + QByteArray(R"({"songId":")") + id()
            + R"(","title":"A song of the)"
              R"( show number )"
            + number + R"(","artist":"The Touring Band","memoryLocation":)" + number + "," + midi + "}";
        // The cues of all songs go into one flat array, so the comma depends on whether the text
        // is still empty, not on the cue's index: cue 0 of song 1 needs one, cue 0 of song 0 does
        // not. 2000 songs give 8000 cues.
        for (int cue = 0; cue < 4; ++cue)
            cuesText += (cuesText.isEmpty() ? "" : ",") + QByteArray(R"({"cueId":")") + id()
                + R"(","cueType":"intro","title":"Cue )" + QByteArray::number(cue) + " of song " + number
                + "\"," + midi + "}";
    }
    return R"({"type":"song_library_sync","libraryId":"L1","cues":[)" + cuesText + R"(],"songs":[)"
        + songsText + "]}";
}

// `request` in pieces of what one Wi-Fi burst brings, and the reply read to the server's close.
HTTPReply sendInPieces(quint16 port, const QByteArray& request)
{
    SocketClient client(port);
    // A large body is sent from its own thread so that reading can start while it is still on its
    // way; a refusal may come before the last piece has gone out. The thread uses the client and
    // the request by reference and is therefore joined before the function returns.
    std::thread sender([&] { client.sendInWifiPieces(request); });
    const QByteArray reply = client.readUntilClosed();
    sender.join();
    return parseReply(reply);
}

// Here the harness keeps its own head policy and limits, so the test fails if the bridge's normal
// setup stops accepting a library of this size, 10,000 songs with 40,000 cues.
TEST(LargeLibrarySync, APairedPhonesTenThousandSongLibraryIsSyncedThroughTheServer)
{
    CoordinatorHarness harness;
    const std::optional<rurire::PairedBridge> bridge = rurire::startPairedMidiBridge(harness);
    ASSERT_TRUE(bridge);
    const QByteArray body = libraryBody(10000);
    // Guards the test's meaning: if the generated library shrank, the sync could pass without
    // being large.
    ASSERT_GT(body.size(), 9'000'000);
    const HTTPReply reply = sendInPieces(
        bridge->port, rurire::phoneRequest("POST", "/api/song-library-sync", body, bridge->token));
    EXPECT_EQ(reply.status, 200) << reply.body.left(300).toStdString();
    EXPECT_TRUE(reply.json().value("ok").toBool());
}

TEST(LargeLibrarySync, ASyncBeyondWhatTheBridgeAcceptsIsRefusedLoggedAndShown)
{
    CoordinatorHarness harness;
    // Lowers the paired limit to 1,048,576 bytes, the number the log line below must name, so that
    // 2000 songs are enough to exceed it. It is set before the bridge starts.
    harness.headPolicy = rurire::routesWithPairedLimit(1 << 20);
    const std::optional<rurire::PairedBridge> bridge = rurire::startPairedMidiBridge(harness);
    ASSERT_TRUE(bridge);
    // The result is dropped on purpose: this takes the lines logged during start-up, so that the
    // exact comparison below sees only what the refusal adds.
    harness.newLogLines();
    const QByteArray body = libraryBody(2000);
    ASSERT_GT(body.size(), 1 << 20);
    const HTTPReply reply = sendInPieces(
        bridge->port, rurire::phoneRequest("POST", "/api/song-library-sync", body, bridge->token));
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json(),
        jsonObject(R"({"ok":false,"error":"BAD_REQUEST","message":"HTTP request is too large."})"));
    const QString size = QString::number(body.size());
    // The reply can reach the client before the refusal is recorded in the state, so the test
    // turns the event loop until the error appears, for at most 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.state().lastError().has_value(); }, 5000));
    EXPECT_EQ(harness.state().lastError(),
        QStringLiteral("A sync from the phone was refused: ") + size
            + QStringLiteral(" bytes is more than the bridge accepts."));
    // Comparing the whole list also shows that the refusal is logged once and that no other line
    // goes with it.
    EXPECT_EQ(harness.newLogLines(),
        QStringList{QStringLiteral("ERROR Refused a sync from the phone: its body of ") + size
            + QStringLiteral(" bytes is more than the 1048576 bytes the bridge accepts.")});
}

// A paired phone's sync that stops arriving halfway is closed, unanswered, once the request limit has passed
// with nothing more for a while; the sync is reported as refused, in the log and in lastError.
TEST(LargeLibrarySync, ASyncThatStopsArrivingIsCutLoggedAndShown)
{
    CoordinatorHarness harness;
    RurireServerLimits limits;
    // The limits are shortened so that the cut comes soon. The silence starts early, as half the
    // body is sent at once, so by the time the 1000 ms for a request are over, the 500 ms allowed
    // without new data have normally passed too.
    limits.request = std::chrono::milliseconds(1000);
    limits.pairedSyncArriving = std::chrono::milliseconds(500);
    limits.sweep = std::chrono::milliseconds(50);
    const std::optional<rurire::PairedBridge> bridge = rurire::startPairedMidiBridge(harness, limits);
    ASSERT_TRUE(bridge);
    harness.newLogLines();
    const QByteArray body = libraryBody(2000);
    const QByteArray request = rurire::phoneRequest("POST", "/api/song-library-sync", body, bridge->token);
    const qsizetype sent = body.size() / 2;
    SocketClient client(bridge->port);
    // The request's size less the body's is the length of the head, so this sends the whole head
    // and exactly half the body. With a body of 1,800,000 bytes, 900,000 of them go out and the
    // messages must say "900000 of 1800000".
    std::thread sender([&] { client.send(request.first(request.size() - body.size() + sent)); });
    EXPECT_EQ(client.readUntilClosed(), QByteArray());
    sender.join();
    // An empty read alone could also mean that the client's own wait ran out; this tells the
    // server's close apart from that.
    EXPECT_TRUE(client.closedByServer());

    const QString counts = QString::number(sent) + QStringLiteral(" of ") + QString::number(body.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.state().lastError().has_value(); }, 5000));
    EXPECT_EQ(harness.state().lastError(),
        QStringLiteral("A sync from the phone was refused: it stopped arriving after ") + counts
            + QStringLiteral(" bytes."));
    const QStringList log = harness.newLogLines();
    ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    // The time without data varies from run to run, so it is captured with its one decimal and
    // checked against a lower bound, while the rest of the line must match exactly.
    const QRegularExpressionMatch line
        = QRegularExpression(QStringLiteral("^ERROR Refused a sync from the phone: its body stopped arriving "
                                            "after %1 bytes; nothing came for (\\d+\\.\\d) s\\.$")
                                 .arg(counts))
              .match(log.front());
    ASSERT_TRUE(line.hasMatch()) << log.front().toStdString();
    // 0.5 s is the pairedSyncArriving limit set above; a smaller number would mean that the sync
    // was cut while it could still count as arriving.
    EXPECT_GE(line.captured(1).toDouble(), 0.5);
    // Half a library must leave nothing behind in the cache.
    EXPECT_FALSE(harness.state().cachedSongLibrary().has_value());
}

// The routes' head policy in the server: a paired device's token raises the size limit of the library sync,
// the set-list sync and the message route, read in pieces as the phone's Wi-Fi sends them; every other
// request, and every request without a paired token, keeps the limit of 262,144 bytes. A sync beyond the
// raised limit is refused and reported.
TEST(LargeLibrarySync, APairedDevicesSyncMayBeLargeAndEveryOtherRequestKeepsTheLimit)
{
    const QByteArray paired = "paired-phone-token";
    struct Case
    {
        const char* name;
        const char* method;
        const char* path;
        QByteArray token;
        qsizetype bodyBytes;
        int status;
        // The report the server must make; null means that no report of a too large sync may
        // appear.
        const char* report;
    };
    // The raised limit below is 4 MiB, or 4,194,304 bytes: 3 MiB passes and 5 MiB, 5,242,880
    // bytes, does not. The refused cases of 1 MiB are four times the ordinary limit yet well under
    // the raised one, so they fail only if the route, method or token does not earn the raise.
    const Case cases[] = {
        {"paired library sync of 3 MB", "POST", "/api/song-library-sync", paired, 3 << 20, 200, nullptr},
        {"paired set-list sync of 1 MB", "POST", "/api/setlist-sync", paired, 1 << 20, 200, nullptr},
        {"paired message of 1 MB", "POST", "/api/message", paired, 1 << 20, 200, nullptr},
        {"paired library sync beyond the raised limit", "POST", "/api/song-library-sync", paired, 5 << 20,
            400, "sync too large 5242880"},
        {"paired token, another route", "POST", "/api/song-trigger", paired, 1 << 20, 400, nullptr},
        {"paired token, a GET of the sync route", "GET", "/api/song-library-sync", paired, 1 << 20, 400,
            nullptr},
        {"no token", "POST", "/api/song-library-sync", {}, 1 << 20, 400, nullptr},
        {"a token no device has", "POST", "/api/song-library-sync", "stranger-token", 1 << 20, 400, nullptr},
    };
    const RurireServerHost::HeadPolicyFor policyFor = rurire::routesWithPairedLimit(4 << 20);
    PairedDevice device;
    // The device holds only the hash, while the request carries the token itself, so the policy
    // has to hash what it receives to find the device.
    device.tokenHash = PairedDeviceStore::hashToken(QString::fromUtf8(paired));
    RecordingRequestHandler handler;
    // Port 0 lets the system choose a free port, which is read back after the start. The handler
    // is declared first so that it outlives the server that calls it.
    RurireServer server(0, handler.handlers());
    server.start();
    server.setHeadPolicy(policyFor({device}));
    const quint16 port = server.port();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one server and one handler, so what an earlier case recorded must go
        // before the counts below mean anything.
        handler.requests.clear();
        handler.reports.clear();
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        // Without a token the header is left out altogether, which is a different case from a
        // token that no device has.
        if (!c.token.isEmpty())
            headers.push_back({"Authorization", "Bearer " + c.token});
        // The body is no JSON, which does not matter here: the recording handler takes the place
        // of the real routes, and only the size counts.
        const QByteArray request = requestBytes(c.method, c.path, QByteArray(c.bodyBytes, 'x'), headers);
        SocketClient client(port);
        std::thread sender([&] { client.sendInWifiPieces(request); });
        const QByteArray reply = client.readUntilClosed();
        sender.join();
        const HTTPReply parsed = parseReply(reply);
        EXPECT_EQ(parsed.status, c.status);
        if (c.status == 200) {
            // Stops before the index below when nothing arrived. The size then shows that the
            // pieces were put together without loss.
            ASSERT_EQ(handler.requests.size(), 1u);
            EXPECT_EQ(handler.requests[0].request.body.size(), c.bodyBytes);
        } else {
            EXPECT_EQ(parsed.json(),
                jsonObject(R"({"ok":false,"error":"BAD_REQUEST","message":"HTTP request is too large."})"));
            // A refused request is answered by the server itself and never reaches the handler.
            EXPECT_TRUE(handler.requests.empty());
        }
        // A report may come after the reply, so an expected one is waited for.
        if (c.report)
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return handler.reports.contains(QString::fromUtf8(c.report)); }));
        else
            EXPECT_TRUE(handler.reports.filter(QStringLiteral("sync too large")).isEmpty());
    }
    // Without the device, its sync is held to the limit again.
    server.setHeadPolicy(policyFor({}));
    handler.requests.clear();
    SocketClient client(port);
    // The same token and a size that passed for other paired syncs above: only the device list has
    // changed.
    const QByteArray request = requestBytes(
        "POST", "/api/song-library-sync", QByteArray(1 << 20, 'x'), {{"Authorization", "Bearer " + paired}});
    std::thread sender([&] { client.send(request); });
    EXPECT_EQ(parseReply(client.readUntilClosed()).status, 400);
    sender.join();
}

// The hook holds the library's write open, so the test can look at the bridge in the middle of a
// sync without depending on how fast the disk is.
TEST(LargeLibrarySync, AMidiNoteIsAnsweredWhileALargeLibraryIsWritten)
{
    // Declared before the harness so that it is destroyed after it, as the harness keeps a hook
    // into it.
    HeldSongLibraryWrites writes;
    CoordinatorHarness harness;
    harness.beforeSongLibraryWrite = writes.hook();
    const std::optional<rurire::PairedBridge> bridge = rurire::startPairedMidiBridge(harness);
    ASSERT_TRUE(bridge);
    SocketClient sync(bridge->port);
    std::thread sender([&] {
        sync.sendInWifiPieces(
            rurire::phoneRequest("POST", "/api/song-library-sync", libraryBody(2000), bridge->token));
    });
    // From here on the sync has arrived in full and its write is held, so the note below really
    // does compete with it.
    ASSERT_TRUE(writes.waitUntilReached(1));
    sender.join();

    SocketClient note(bridge->port);
    ASSERT_TRUE(note.send(rurire::phoneRequest("POST", "/api/midi-note-trigger",
        R"({"note":60,"channel":1,"velocity":100,"durationMs":50})", bridge->token)));
    const HTTPReply noteReply = parseReply(note.readUntilClosed());
    EXPECT_EQ(noteReply.status, 200) << noteReply.body.toStdString();
    // A wait of zero only takes what has already arrived, so the held sync does not block the
    // test.
    EXPECT_EQ(sync.readUntilClosed(std::chrono::milliseconds(0)), QByteArray()) << "answered once written";
    // The new library becomes visible only after its write, not when the sync is received.
    EXPECT_FALSE(harness.state().cachedSongLibrary().has_value());

    writes.release();
    const HTTPReply syncReply = parseReply(sync.readUntilClosed());
    EXPECT_EQ(syncReply.status, 200) << syncReply.body.left(300).toStdString();
    // With no library at all, the empty default gives a size of 0 and a plain failure here.
    EXPECT_EQ(harness.state().cachedSongLibrary().value_or(CachedSongLibrary{}).songs.size(), 2000u);
}

} // namespace
