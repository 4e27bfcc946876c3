/*
 * Exercises pairing from opening a session to authorising requests with the token it hands out,
 * and checks the state, the log and the paired-devices file after each step. A session has a
 * six-digit code and a five-minute life; a phone that sends the code gets a token, of which the
 * device list keeps the hash. Time comes from the fixture's clock and the code from a queued
 * random source, so both are set by the test, and the source has to be in place before build().
 * Saves of last-seen times are delayed and run from the event loop, so tests that wait for them
 * must let it run. Later tests put a folder or a read error in the way of the file to check what
 * is kept, retried and logged.
 */
#include "Model/PairedDeviceStore.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"
#include "support/FixedRandomSource.h"
#include "support/Printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>

namespace {

// Answers each fill with the next queued 32-bit value (little-endian, repeated over the request), then
// with random bytes.
class QueuedRandomSource : public RandomSource
{
public:
    explicit QueuedRandomSource(std::initializer_list<quint32> values)
        : m_values(values)
    {
    }
    // Takes one queued value for a whole request, whatever its length. A value therefore reaches
    // the pairing code only if drawing the code is the fill that meets it.
    bool fill(std::span<unsigned char> bytes) override
    {
        if (m_values.empty())
            return RandomSource::system().fill(bytes);
        const quint32 value = m_values.front();
        m_values.pop_front();
        // The value 42 fills four bytes as 2A 00 00 00, and a longer request repeats them. Taking
        // i modulo 4 keeps the shift at 24 or less, within the 32 bits of the value.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(value >> (8 * (i % 4)));
        return true;
    }

private:
    std::deque<quint32> m_values;
};

class RurireStatePairing : public CoordinatorFixture
{
protected:
    // Gives the code 000042 to tests that say nothing else. A test that needs other values
    // replaces the source before it calls build().
    void SetUp() override
    {
        random = std::make_shared<QueuedRandomSource>(std::initializer_list<quint32>{42});
    }

    // Opens a session and then drops the log lines made so far, so a test's next newLogLines()
    // starts with its own actions.
    void buildAndOpen()
    {
        build();
        state().pairing().enablePairing();
        newLogLines();
    }

    // Pairs without a pairing id and without a client id, so the device is stored under deviceId,
    // or under the session's id when that is nullopt too.
    std::optional<RurirePairResponse> pair(const std::optional<QString>& code,
        const std::optional<QString>& deviceId = QStringLiteral("phone-1"),
        const std::optional<QString>& name = QStringLiteral("Phone"), const QString& host = phoneHost)
    {
        return state().pairing().pairDevice(host, code, std::nullopt, deviceId, std::nullopt, name);
    }

    // Static because a default argument, as in pair(), cannot use a non-static member.
    static inline const QString phoneHost = QStringLiteral("10.0.0.9");

    // Returns an empty array when the file cannot be opened, so a missing file and an empty one
    // look the same to the caller.
    QByteArray deviceFile() const
    {
        QFile file(dataPath("paired-devices.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(RurireStatePairing, OpeningDrawsACodeAnIdAndTheFullCountdown)
{
    buildAndOpen();
    const RurireState& s = state();
    ASSERT_TRUE(s.pairing().isPairingEnabled());
    EXPECT_EQ(s.pairing().pairingCode(), "000042");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                    .match(s.pairingSession()->pairingDeviceId)
                    .hasMatch());
    EXPECT_EQ(s.pairingSession()->expiresAt, now.addSecs(300));
    EXPECT_EQ(s.pairingExpiresAtText(), "5:00");
    EXPECT_EQ(s.lastCommand(), "Enable Pairing");
    EXPECT_EQ(s.lastError(), std::nullopt);
    // logLines() still has the line, although buildAndOpen() has already taken it through
    // newLogLines().
    EXPECT_EQ(logLines().last(), "WARN Pairing enabled. Code expires in 5 minutes.");
}

TEST_F(RurireStatePairing, CodesAreDrawnWithoutBiasAndSurviveAFailingSource)
{
    // 4294967295 lies above the last whole multiple of a million and is drawn again.
    random = std::make_shared<QueuedRandomSource>(std::initializer_list<quint32>{4294967295u, 1999999});
    build();
    state().pairing().enablePairing();
    // The second value is taken modulo a million: 1999999 gives 999999. Had the first value been
    // used, the code would have been 967295.
    EXPECT_EQ(state().pairing().pairingCode(), "999999");

    auto failing = std::make_shared<FixedRandomSource>();
    failing->failing = true;
    random = failing;
    CoordinatorHarness other;
    other.random = failing;
    other.build();
    other.state().pairing().enablePairing();
    // With a failing source the digits cannot be foretold, so the form of the code is checked and
    // not its value.
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(other.state().pairing().pairingCode()).hasMatch());
}

TEST_F(RurireStatePairing, ThePayloadIsCompactWithEscapedSlashesAndAWholeSecondExpiry)
{
    // Puts the end of the session at 20:05:00.7. The payload has to cut this to 20:05:00, where
    // rounding would give 20:05:01.
    now = now.addMSecs(700);
    buildAndOpen();
    const QString payload = state().pairingPayloadJSON();
    // Spacing and escaped slashes are checked in the raw text, because parsing the JSON would
    // remove both.
    EXPECT_FALSE(payload.contains(QLatin1Char('\n')));
    EXPECT_FALSE(payload.contains(QStringLiteral("\": ")));
    EXPECT_TRUE(payload.contains(QStringLiteral(R"("rurireUrl":"http:\/\/10.0.0.2:5055")")))
        << payload.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(payload.toUtf8()).object();
    EXPECT_EQ(object.size(), 6);
    EXPECT_EQ(object.value("type").toString(), "taviRurirePairing");
    EXPECT_EQ(object.value("rurireName").toString(), "Tavi Rera Doruri");
    EXPECT_EQ(object.value("rurireUrl").toString(), "http://10.0.0.2:5055");
    EXPECT_EQ(object.value("pairingCode").toString(), "000042");
    EXPECT_EQ(object.value("pairingDeviceId").toString(), state().pairingSession()->pairingDeviceId);
    EXPECT_EQ(object.value("expiresAt").toString(), "2026-03-14T20:05:00Z");
}

TEST_F(RurireStatePairing, TheCountdownRoundsToWholeSeconds)
{
    build();
    EXPECT_EQ(state().pairing().currentPairingExpiresAtText(), "Not enabled");
    state().pairing().enablePairing();
    const QDateTime opened = now;
    const struct
    {
        qint64 elapsedMs;
        const char* text;
    } cases[] = {
        {0, "5:00"}, {1000, "4:59"}, {240400, "1:00"}, {299500, "0:01"}, {299600, "0:00"}, {301000, "0:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        now = opened.addMSecs(c.elapsedMs);
        EXPECT_EQ(state().pairing().currentPairingExpiresAtText(), c.text);
    }
}

TEST_F(RurireStatePairing, ACountdownRefreshNotifiesOnlyWhenTheTextChanges)
{
    buildAndOpen();
    // Change notifications arrive through the event loop. Those from opening have to be delivered
    // before the counting starts, or they would be counted as the refresh's.
    rurire::finishEventLoopPasses();
    int notifications = 0;
    QObject::connect(&state(), &RurireState::changed, [&] { ++notifications; });
    state().pairing().refreshPairingExpiresAtText();
    rurire::finishEventLoopPasses();
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(state().pairingExpiresAtText(), "5:00");

    // One second is enough to turn 5:00 into 4:59, so the refresh has a new text to announce.
    now = now.addSecs(1);
    state().pairing().refreshPairingExpiresAtText();
    rurire::finishEventLoopPasses();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(state().pairingExpiresAtText(), "4:59");
}

TEST_F(RurireStatePairing, TheSessionExpiresAtItsEnd)
{
    buildAndOpen();
    // At 299 s the session is still open and at exactly 300 s it is closed, so the end itself no
    // longer belongs to the session.
    now = now.addSecs(299);
    state().pairing().expirePairingIfNeeded();
    EXPECT_TRUE(state().pairing().isPairingEnabled());
    EXPECT_TRUE(newLogLines().isEmpty());

    now = now.addSecs(1);
    // A marker that shows whether expiry touches the last command. Expiry is not something the
    // user ordered, so it has to leave the marker alone.
    state().setLastCommand(QStringLiteral("Before"));
    state().pairing().expirePairingIfNeeded();
    EXPECT_FALSE(state().pairing().isPairingEnabled());
    EXPECT_EQ(state().pairing().pairingCode(), "");
    EXPECT_EQ(state().pairingPayloadJSON(), "");
    EXPECT_EQ(state().pairingExpiresAtText(), "Not enabled");
    EXPECT_EQ(state().lastCommand(), "Before");
    EXPECT_EQ(newLogLines(), QStringList{"WARN Pairing expired."});
    // With the session already closed, a second call must do nothing, or a regular tick would log
    // the warning again and again.
    state().pairing().expirePairingIfNeeded();
    EXPECT_TRUE(newLogLines().isEmpty());
}

// The code's five minutes are counted on the steady clock. A step of the wall clock after enabling (an NTP
// correction on joining the venue's network, a clock battery that gave out) neither closes nor prolongs the
// session, and the countdown says so; the payload keeps the expiry it was made with.
TEST_F(RurireStatePairing, TheCodeLivesFiveMinutesOfSteadyTimeWhateverTheWallClockDoes)
{
    using namespace std::chrono_literals;
    const struct
    {
        const char* name;
        QDateTime steppedTo;
    } cases[] = {
        {"an hour ahead", now.addSecs(3600)},
        {"an hour back", now.addSecs(-3600)},
        {"back to 1970", QDateTime::fromSecsSinceEpoch(0, Qt::UTC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.random = std::make_shared<QueuedRandomSource>(std::initializer_list<quint32>{42});
        h.now = now;
        // Giving the harness a steady time of its own separates the two clocks. Tests that leave
        // it unset move both by changing now.
        h.steadyNow = std::chrono::steady_clock::time_point(1h);
        h.build();
        RurirePairing& pairing = h.state().pairing();
        // As the window's tick does it.
        const auto tick = [&] {
            // Expiry goes first, so the refresh after it already sees whether the session is
            // closed.
            pairing.expirePairingIfNeeded();
            pairing.refreshPairingExpiresAtText();
        };
        pairing.enablePairing();
        const QString payload = h.state().pairingPayloadJSON();
        EXPECT_TRUE(payload.contains(QStringLiteral(R"("expiresAt":"2026-03-14T20:05:00Z")")));

        h.now = c.steppedTo;
        tick();
        EXPECT_EQ(h.state().pairingExpiresAtText(), "5:00");
        EXPECT_EQ(h.state().pairingPayloadJSON(), payload);

        *h.steadyNow += 299s;
        tick();
        EXPECT_EQ(h.state().pairingExpiresAtText(), "0:01");
        // The code must pass one second before the end even in the case where the wall clock is an
        // hour past the expiry in the payload.
        EXPECT_TRUE(pairing.pairDevice(phoneHost, QStringLiteral("000042"), std::nullopt,
            QStringLiteral("phone"), std::nullopt, QStringLiteral("Phone")));

        *h.steadyNow += 1s;
        // Drops the lines of the successful pairing, so that the expiry warning is the only line
        // left to compare.
        h.newLogLines();
        tick();
        EXPECT_FALSE(pairing.isPairingEnabled());
        EXPECT_EQ(h.state().pairingExpiresAtText(), "Not enabled");
        EXPECT_EQ(h.newLogLines(), QStringList{"WARN Pairing expired."});
        EXPECT_FALSE(pairing.pairDevice(phoneHost, QStringLiteral("000042"), std::nullopt,
            QStringLiteral("phone"), std::nullopt, QStringLiteral("Phone")));
    }
}

// The address is looked up again when pairing opens, for each pair reply, and when the pairing panel asks: a
// laptop that joined the venue's network after the start, or got a new lease, shows and hands out the address
// that answers. The QR follows it under the same code; nothing else looks it up.
TEST_F(RurireStatePairing, PairingFollowsTheLocalAddress)
{
    localAddress = std::nullopt; // started before the network came
    build();
    EXPECT_EQ(state().localIPAddress(), "Unavailable");
    // Builds and parses the payload anew at each call, so it shows the address in use at that
    // moment.
    const auto payloadURL = [this] {
        return QJsonDocument::fromJson(state().pairingPayloadJSON().toUtf8()).object().value("rurireUrl");
    };

    localAddress = QStringLiteral("192.0.2.20");
    state().pairing().enablePairing();
    EXPECT_EQ(payloadURL(), "http://192.0.2.20:5055");
    EXPECT_EQ(state().rurireURL(), "http://192.0.2.20:5055");
    const QString code = state().pairing().pairingCode();

    localAddress = QStringLiteral("192.0.2.30"); // a new lease while the code shows
    newLogLines();
    const auto paired = pair(code);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->rurireUrl, "http://192.0.2.30:5055");
    EXPECT_EQ(payloadURL(), "http://192.0.2.30:5055");
    EXPECT_TRUE(newLogLines().contains("INFO Local Mac IP address: 192.0.2.30"));

    localAddress = QStringLiteral("192.0.2.40");
    state().pairing().refreshLocalIPAddress();
    EXPECT_EQ(payloadURL(), "http://192.0.2.40:5055");
    EXPECT_EQ(state().pairing().pairingCode(), code);
    EXPECT_EQ(state().localIPAddress(), "192.0.2.40");
    // The address is the same as a moment ago, so this refresh logs nothing, and the check below
    // finds a single line for both calls.
    state().pairing().refreshLocalIPAddress();
    EXPECT_EQ(newLogLines(), QStringList{"INFO Local Mac IP address: 192.0.2.40"});

    localAddress = QStringLiteral("192.0.2.50");
    EXPECT_EQ(state().healthResponse().localIPAddress, "192.0.2.40");
    EXPECT_TRUE(state().pairing().authorize(paired->token, QStringLiteral("/api/arm")));
    state().pairing().disablePairing();
    EXPECT_EQ(state().localIPAddress(), "192.0.2.40");
}

// The device heard last in this run, by pairing or by a request, is the latest whatever its last-seen time
// says; before any is heard there is none.
TEST_F(RurireStatePairing, TheDeviceHeardLastIsThisRunsOwn)
{
    buildAndOpen();
    EXPECT_EQ(state().pairing().tokenHashHeardLast(), std::nullopt);
    const auto first = pair("000042", QStringLiteral("phone-1"), QStringLiteral("First"));
    const auto second = pair("000042", QStringLiteral("phone-2"), QStringLiteral("Second"));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(state().pairedDevices().size(), 2u);
    EXPECT_EQ(state().pairing().tokenHashHeardLast(), PairedDeviceStore::hashToken(second->token));
    now = now.addDays(-1); // the clock goes back; what is heard next is still the latest
    ASSERT_TRUE(state().pairing().authorize(first->token, QStringLiteral("/api/arm")));
    EXPECT_EQ(state().pairing().tokenHashHeardLast(), PairedDeviceStore::hashToken(first->token));
    // A refused token belongs to no device, so the one heard last stays as it was.
    EXPECT_FALSE(state().pairing().authorize(QStringLiteral("stranger"), QStringLiteral("/api/arm")));
    EXPECT_EQ(state().pairing().tokenHashHeardLast(), PairedDeviceStore::hashToken(first->token));
    state().pairing().revokeAllDevices();
    EXPECT_EQ(state().pairing().tokenHashHeardLast(), std::nullopt);
}

TEST_F(RurireStatePairing, DisablingClosesTheSessionAndKeepsTheLastError)
{
    buildAndOpen();
    // Set while the session is open, to show that closing it does not clear an error from
    // something else.
    state().setLastError(QStringLiteral("Earlier"));
    state().pairing().disablePairing();
    EXPECT_FALSE(state().pairing().isPairingEnabled());
    EXPECT_EQ(state().pairingPayloadJSON(), "");
    EXPECT_EQ(state().pairingExpiresAtText(), "Not enabled");
    EXPECT_EQ(state().lastCommand(), "Disable Pairing");
    EXPECT_EQ(state().lastError(), "Earlier");
    EXPECT_EQ(newLogLines(), QStringList{"INFO Pairing disabled."});
    EXPECT_FALSE(pair("000042"));
}

TEST_F(RurireStatePairing, OnlyTheSessionsCodeAndIdPass)
{
    buildAndOpen();
    const QString sessionId = state().pairingSession()->pairingDeviceId;
    // Blanks around the code or the id are trimmed, while anything inside the code must match
    // exactly. A pairing id that is not sent is not checked, but an empty one is compared and
    // fails, and letter case counts. The six refused cases come from one host, which keeps them
    // below its limit of ten; more refusals added here have to stay within that limit.
    const struct
    {
        const char* name;
        std::optional<QString> code;
        std::optional<QString> pairingDeviceId;
        bool accepted;
    } cases[] = {
        {"exact", "000042", std::nullopt, true},
        {"surrounded by blanks", " 000042\n", std::nullopt, true},
        {"with the session id", "000042", sessionId, true},
        {"with the session id padded", "000042", QLatin1Char(' ') + sessionId, true},
        {"inner space", "000 042", std::nullopt, false},
        {"inner hyphen", "000-042", std::nullopt, false},
        {"leading zeros lost", "42", std::nullopt, false},
        {"no code", std::nullopt, std::nullopt, false},
        {"lower-case id", "000042", sessionId.toLower(), false},
        {"empty id", "000042", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so an error left by a refused case cannot show up in the next
        // one.
        state().setLastError(std::nullopt);
        const auto paired = state().pairing().pairDevice(phoneHost, c.code, c.pairingDeviceId,
            QStringLiteral("phone"), std::nullopt, QStringLiteral("Phone"));
        EXPECT_EQ(paired.has_value(), c.accepted);
        EXPECT_EQ(state().lastCommand(), "Pair Device");
        EXPECT_EQ(state().lastError(),
            c.accepted ? std::nullopt : std::optional<QString>("Invalid or expired pairing code."));
        // The count stays at 1 because every accepted case uses the device id "phone" and so
        // replaces the same entry.
        EXPECT_EQ(newLogLines().first(),
            c.accepted ? "INFO Device paired successfully: Phone. 1 paired devices. Doruri armed."
                       : "WARN Invalid pairing attempt.");
    }
}

TEST_F(RurireStatePairing, APairingAtTheMomentOfExpiryClosesTheSessionFirst)
{
    buildAndOpen();
    now = now.addSecs(300);
    EXPECT_FALSE(pair("000042"));
    // The attempt itself notices that the time is up: it closes the session, logs that, and then
    // refuses the code. The second attempt finds no session, so the expiry is not logged again.
    EXPECT_EQ(newLogLines(), (QStringList{"WARN Pairing expired.", "WARN Invalid pairing attempt."}));
    EXPECT_FALSE(pair("000042"));
    EXPECT_EQ(newLogLines(), QStringList{"WARN Invalid pairing attempt."});
}

TEST_F(RurireStatePairing, ReopeningRetiresTheFirstCode)
{
    // Each opening draws one value for its code, so the second opening gets 43. A further draw
    // from this source during opening would shift the codes.
    random = std::make_shared<QueuedRandomSource>(std::initializer_list<quint32>{42, 43});
    build();
    state().pairing().enablePairing();
    state().pairing().enablePairing();
    EXPECT_EQ(state().pairing().pairingCode(), "000043");
    EXPECT_FALSE(pair("000042"));
    EXPECT_TRUE(pair("000043"));
}

TEST_F(RurireStatePairing, ASuccessfulPairingStoresOnlyTheHashAndArms)
{
    // Leaves a fraction of 900 ms on the clock, which the stored dates must drop and not round up.
    now = now.addMSecs(900);
    buildAndOpen();
    // Disarmed first, so that the armed state checked below can only come from the pairing.
    state().setIsArmed(false);
    const auto paired = pair("000042", QStringLiteral("phone-1"), QStringLiteral("  Phone  "));
    ASSERT_TRUE(paired);
    EXPECT_TRUE(paired->ok);
    // 43 characters of URL-safe Base64 without padding are what 32 bytes encode to: 256 bits at 6
    // bits a character make 42.7, rounded up.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(paired->token).hasMatch());
    EXPECT_EQ(paired->rurireName, "Tavi Rera Doruri");
    EXPECT_EQ(paired->rurireUrl, "http://10.0.0.2:5055");

    ASSERT_EQ(state().pairedDevices().size(), 1u);
    const PairedDevice& device = state().pairedDevices().front();
    EXPECT_EQ(device.deviceId, "phone-1");
    EXPECT_EQ(device.deviceName, "Phone");
    EXPECT_EQ(device.tokenHash, PairedDeviceStore::hashToken(paired->token));
    // The published list is the file's, with whole-second dates.
    EXPECT_EQ(device.pairedAt, now.addMSecs(-900));
    EXPECT_EQ(device.lastSeenAt, device.pairedAt);
    // The token exists in the reply alone. The file holds its hash, so a token that is lost cannot
    // be read back from there.
    EXPECT_FALSE(deviceFile().contains(paired->token.toUtf8()));
    EXPECT_TRUE(deviceFile().contains(device.tokenHash.toUtf8()));

    EXPECT_TRUE(state().isArmed());
    // A successful pairing does not use up the code, so another phone can pair in the same
    // session.
    EXPECT_TRUE(state().pairing().isPairingEnabled());
    EXPECT_EQ(state().pairingExpiresAtText(), "5:00");
    EXPECT_EQ(newLogLines(),
        QStringList{"INFO Device paired successfully: Phone. 1 paired devices. Doruri armed."});
    EXPECT_TRUE(state().pairing().authorize(paired->token, QStringLiteral("/api/arm")));
}

TEST_F(RurireStatePairing, TheStoredIdPrefersTheClientIdThenTheDeviceIdThenTheSessionId)
{
    buildAndOpen();
    const QString sessionId = state().pairingSession()->pairingDeviceId;
    const struct
    {
        const char* name;
        std::optional<QString> deviceId;
        std::optional<QString> clientDeviceId;
        // An id that is blank after trimming counts as not sent: " \t" as client id falls through
        // to "device".
        QString stored;
    } cases[] = {
        {"both", "device", "client", "client"},
        {"blank client id", "device", " \t", "device"},
        {"device id padded", " device ", std::nullopt, "device"},
        {"neither", std::nullopt, std::nullopt, sessionId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the list so that front() is the device of this case. Revoking leaves the session
        // open, so the same code works again.
        state().pairing().revokeAllDevices();
        ASSERT_TRUE(state().pairing().pairDevice(phoneHost, QStringLiteral("000042"), std::nullopt,
            c.deviceId, c.clientDeviceId, QStringLiteral("Phone")));
        ASSERT_EQ(state().pairedDevices().size(), 1u);
        EXPECT_EQ(state().pairedDevices().front().deviceId, c.stored);
    }
}

TEST_F(RurireStatePairing, ABlankNameIsStoredAsUnnamed)
{
    buildAndOpen();
    // The name is trimmed before it is tested, so a space and a line break count as no name.
    ASSERT_TRUE(pair("000042", QStringLiteral("phone"), QStringLiteral(" \n")));
    EXPECT_EQ(state().pairedDevices().front().deviceName, "Unnamed Tavi Device");
}

TEST_F(RurireStatePairing, PairingAgainUnderOneIdRetiresTheOldToken)
{
    buildAndOpen();
    // Neither phone sends an id, so both are stored under the session's id.
    const auto first = pair("000042", std::nullopt, QStringLiteral("First"));
    now = now.addSecs(5);
    const auto second = pair("000042", std::nullopt, QStringLiteral("Second"));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(state().pairedDevices().size(), 1u);
    EXPECT_EQ(state().pairedDevices().front().deviceName, "Second");
    // The second pairing replaced the entry, and with it the hash that the first token would have
    // to match.
    EXPECT_FALSE(state().pairing().authorize(first->token, QStringLiteral("/api/arm")));
    EXPECT_TRUE(state().pairing().authorize(second->token, QStringLiteral("/api/arm")));

    // A different id adds an entry instead of replacing one.
    const auto other = pair("000042", QStringLiteral("phone-2"), QStringLiteral("Other"));
    ASSERT_TRUE(other);
    EXPECT_EQ(state().pairedDevices().size(), 2u);
}

TEST_F(RurireStatePairing, AnAuthorisedRequestMovesOnlyItsDevicesLastSeenTime)
{
    buildAndOpen();
    const auto a = pair("000042", QStringLiteral("a"), QStringLiteral("Alpha"));
    now = now.addSecs(10);
    const auto b = pair("000042", QStringLiteral("b"), QStringLiteral("Beta"));
    ASSERT_TRUE(a && b);
    state().setLastCommand(QStringLiteral("Before"));
    newLogLines();

    now = now.addSecs(60);
    EXPECT_TRUE(state().pairing().authorize(a->token, QStringLiteral("/api/arm")));
    const std::vector<PairedDevice>& devices = state().pairedDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].deviceName, "Alpha"); // not re-sorted
    EXPECT_EQ(devices[0].lastSeenAt, now);
    // Beta paired 10 s after Alpha and the clock then moved on by 60 s, so Beta's time is now
    // minus 60 and Alpha's stored time, further down, is now minus 70.
    EXPECT_EQ(devices[1].lastSeenAt, now.addSecs(-60));
    EXPECT_EQ(state().lastCommand(), "Before");
    EXPECT_TRUE(newLogLines().isEmpty());
    // Reads the file through a store of its own, so it shows what has been saved and not what the
    // coordinator holds in memory.
    const auto storedLastSeen
        = [this] { return PairedDeviceStore(dataPath({})).load().value.front().lastSeenAt; };
    EXPECT_EQ(storedLastSeen(), now.addSecs(-70)); // saved a little later, not on the request's path
    QElapsedTimer waited;
    waited.start();
    // The delayed save needs the event loop, so the wait keeps processing events. The limit of ten
    // delays ends the loop if the save does not come.
    while (storedLastSeen() != now && waited.elapsed() < 10 * RurirePairing::lastSeenSaveDelayMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const std::vector<PairedDevice> stored = PairedDeviceStore(dataPath({})).load().value;
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.front().deviceName, "Alpha");
    EXPECT_EQ(stored.front().lastSeenAt, now);
}

// A burst of requests writes the file once; the last-seen time still pending is saved when the coordinator
// goes, so quitting right after a request loses nothing.
TEST_F(RurireStatePairing, APendingLastSeenTimeIsSavedWhenTheCoordinatorGoes)
{
    buildAndOpen();
    const auto paired = pair("000042");
    ASSERT_TRUE(paired);
    const QByteArray afterPairing = deviceFile();
    // The event loop does not run during these requests, so the delayed save cannot fire and the
    // file must stay byte for byte the same.
    for (int i = 1; i <= 50; ++i) {
        now = now.addSecs(1);
        ASSERT_TRUE(state().pairing().authorize(paired->token, QStringLiteral("/api/arm")));
    }
    EXPECT_EQ(deviceFile(), afterPairing);
    // Destroying the coordinator writes what is pending, which is the time of the fiftieth request
    // and not of the first.
    destroyState();
    const std::vector<PairedDevice> stored = PairedDeviceStore(dataPath({})).load().value;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().lastSeenAt, now);
}

// A background last-seen save that fails is logged, once, and stays pending: a tick of its own tries again,
// without waiting for another request, and writes it once the file can be replaced again; so does the next
// request's tick, and so does the coordinator going.
TEST_F(RurireStatePairing, AFailedLastSeenSaveIsLoggedAndWrittenLater)
{
    buildAndOpen();
    const auto paired = pair("000042");
    ASSERT_TRUE(paired);
    const QString file = dataPath("paired-devices.json");
    // Gives an invalid date when no device can be loaded, as when the file is gone or a folder has
    // its place.
    const auto storedLastSeen = [this] {
        const std::vector<PairedDevice> stored = PairedDeviceStore(dataPath({})).load().value;
        return stored.empty() ? QDateTime() : stored.front().lastSeenAt;
    };
    // A folder in the file's place fails the background save of one authorised request; then it goes.
    const auto failOneSave = [&] {
        // A failed ASSERT in here leaves the lambda but not the test, so the steps after the call
        // would still run.
        ASSERT_TRUE(QFile::remove(file) && QDir().mkdir(file));
        newLogLines();
        now = now.addSecs(10);
        ASSERT_TRUE(state().pairing().authorize(paired->token, QStringLiteral("/api/arm")));
        QStringList lines;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                lines += newLogLines();
                return !lines.isEmpty();
            },
            10 * RurirePairing::lastSeenSaveDelayMs));
        // Waits on after the first line to see whether the same failure is logged a second time.
        QTest::qWait(100);
        lines += newLogLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].startsWith("ERROR Could not save paired devices: ")) << lines[0].toStdString();
        // rmdir() removes only an empty folder, so this also shows that the failed save left
        // nothing inside it.
        ASSERT_TRUE(QDir().rmdir(file));
    };

    failOneSave();
    // No request is made between the failure and this wait, so the write has to come from the
    // retry.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return storedLastSeen() == now; }, 10 * RurirePairing::lastSeenSaveDelayMs));
    now = now.addSecs(10);
    ASSERT_TRUE(state().pairing().authorize(paired->token, QStringLiteral("/api/arm")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return storedLastSeen() == now; }, 10 * RurirePairing::lastSeenSaveDelayMs));

    failOneSave();
    // There is no file at this point, so the time read after destroyState() can only come from the
    // save made there.
    EXPECT_FALSE(storedLastSeen().isValid());
    destroyState();
    EXPECT_EQ(storedLastSeen(), now);
}

TEST_F(RurireStatePairing, AMissingOrUnknownTokenIsRefusedAndRecorded)
{
    buildAndOpen();
    ASSERT_TRUE(pair("000042"));
    // No token, an empty one and an unknown one must be refused in the same way, with the same
    // error and the same log line.
    const std::optional<QString> tokens[] = {std::nullopt, QString(), QStringLiteral("not-a-token")};
    for (const auto& token : tokens) {
        SCOPED_TRACE(token.value_or("(none)").toStdString());
        state().setLastCommand(QStringLiteral("Before"));
        newLogLines();
        EXPECT_FALSE(state().pairing().authorize(token, QStringLiteral("/api/song-trigger")));
        EXPECT_EQ(state().lastCommand(), "Unauthorized Request");
        EXPECT_EQ(state().lastError(), "This device is not paired with Tavi Rera Doruri.");
        EXPECT_EQ(newLogLines(), QStringList{"WARN Unauthorized request blocked for /api/song-trigger."});
    }
}

TEST_F(RurireStatePairing, RevokingRefusesEveryTokenAndKeepsTheSessionOpen)
{
    buildAndOpen();
    const auto paired = pair("000042");
    ASSERT_TRUE(paired);
    state().setLastError(QStringLiteral("Earlier"));
    newLogLines();
    state().pairing().revokeAllDevices();
    EXPECT_TRUE(state().pairedDevices().empty());
    EXPECT_EQ(state().lastCommand(), "Revoke All Devices");
    EXPECT_EQ(state().lastError(), "Earlier");
    EXPECT_EQ(newLogLines(), QStringList{"WARN All paired devices revoked."});
    EXPECT_EQ(QJsonDocument::fromJson(deviceFile()).array().size(), 0);
    // QJsonDocument::array() is empty for a document that is no array, too. The size above
    // therefore proves little without this check.
    EXPECT_TRUE(QJsonDocument::fromJson(deviceFile()).isArray());
    EXPECT_FALSE(state().pairing().authorize(paired->token, QStringLiteral("/api/arm")));
    EXPECT_TRUE(state().pairing().isPairingEnabled());
    // The session outlives the revocation, so a revoked phone can pair again with the code still
    // showing.
    EXPECT_TRUE(pair("000042"));
}

// The session's last allowed refusal closes it as its expiry would, with a warning of its own. Five hosts
// share the refusals here, since none may have more than ten.
TEST_F(RurireStatePairing, TheFiftiethRefusedAttemptClosesTheSession)
{
    buildAndOpen();
    // Kept now because the state's own code is empty once the session has closed.
    const QString code = state().pairing().pairingCode();
    for (int attempt = 0; attempt < 49; ++attempt)
        EXPECT_FALSE(pair("wrong", QStringLiteral("phone"), QStringLiteral("Phone"),
            QStringLiteral("10.0.1.%1").arg(attempt / 10)));
    ASSERT_TRUE(state().pairing().isPairingEnabled());
    newLogLines();
    EXPECT_FALSE(pair("wrong", QStringLiteral("phone"), QStringLiteral("Phone"), QStringLiteral("10.0.1.4")));
    EXPECT_EQ(newLogLines(),
        (QStringList{
            "WARN Invalid pairing attempt.", "WARN Pairing closed after too many invalid attempts."}));
    EXPECT_FALSE(state().pairing().isPairingEnabled());
    EXPECT_EQ(state().pairingPayloadJSON(), "");
    EXPECT_EQ(state().pairingExpiresAtText(), "Not enabled");
    EXPECT_EQ(state().lastError(), "Invalid or expired pairing code.");
    // The right code from phoneHost, which has no refusals of its own in this test, so it is the
    // closed session that refuses it.
    EXPECT_FALSE(pair(code));
    EXPECT_EQ(newLogLines(), QStringList{"WARN Invalid pairing attempt."});
}

// The paired-devices file cannot be replaced while a folder stands in its place. It is put there once the
// coordinator has started, since the start keeps whatever it cannot read there as its backup.
class RurireStatePairingUnsaved : public RurireStatePairing
{
protected:
    // Hides the base method and does not override it, so it takes effect for calls made from this
    // fixture's own tests.
    void buildAndOpen()
    {
        RurireStatePairing::buildAndOpen();
        ASSERT_TRUE(QDir().mkdir(dataPath("paired-devices.json")));
    }
};

TEST_F(RurireStatePairingUnsaved, APairingThatCannotBeSavedSaysSoAndStillWorksForThisRun)
{
    now = now.addMSecs(400);
    buildAndOpen();
    const auto paired = pair("000042");
    ASSERT_TRUE(paired);
    EXPECT_EQ(state().lastError(), "Could not save paired devices.");
    const QStringList lines = newLogLines();
    ASSERT_EQ(lines.size(), 2);
    // The save error comes before the success line, and both appear: the phone has its token
    // although the file does not list it.
    EXPECT_TRUE(lines[0].startsWith("ERROR Could not save paired devices: ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "INFO Device paired successfully: Phone. 1 paired devices. Doruri armed.");
    ASSERT_EQ(state().pairedDevices().size(), 1u);
    // The date is cut to a whole second here too, although the list could not be saved.
    EXPECT_EQ(state().pairedDevices().front().pairedAt, now.addMSecs(-400));
    EXPECT_TRUE(state().pairing().authorize(paired->token, QStringLiteral("/api/arm")));
}

TEST_F(RurireStatePairingUnsaved, ARevocationThatCannotBeSavedSaysSo)
{
    buildAndOpen();
    ASSERT_TRUE(pair("000042"));
    newLogLines();
    state().pairing().revokeAllDevices();
    // The list in memory is emptied even though the file could not be replaced.
    EXPECT_TRUE(state().pairedDevices().empty());
    EXPECT_EQ(state().lastError(), "Could not save paired devices.");
    const QStringList lines = newLogLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("ERROR Could not save paired devices: "));
    EXPECT_EQ(lines[1], "WARN All paired devices revoked.");
}

// Read errors put into the paired-devices file only, while `error` holds one.
StoreFileFaults failingDeviceReads(const QString& file, std::shared_ptr<std::atomic<int>> error)
{
    return {.read = [file, error](const QString& path) { return path == file ? error->load() : 0; },
        .keepAside = {}};
}

// An error that passes unpairs nobody: the file stays, and the next request that needs the devices reads it
// again. A phone paired meanwhile works for the run, is not saved over the phones the file holds, and is
// saved with them once it reads.
TEST_F(RurireStatePairing, AFileThatCouldNotBeReadIsReadAtTheNextRequestThatNeedsIt)
{
    buildAndOpen();
    const auto phone = pair("000042");
    ASSERT_TRUE(phone);
    const QString file = dataPath("paired-devices.json");
    const QByteArray stored = deviceFile();
    const auto readError = std::make_shared<std::atomic<int>>(EIO);
    // Put in place before restart(), so that the new coordinator's first read already fails.
    storeFaults = failingDeviceReads(file, readError);
    restart();
    EXPECT_TRUE(state().pairedDevices().empty());
    EXPECT_EQ(state().lastError(), "Could not read paired devices.");
    const QString readFailure = "ERROR Could not read paired devices: Could not read " + file
        + ": Input/output error; it stays where it is, to be read again";

    EXPECT_FALSE(state().pairing().authorize(phone->token, QStringLiteral("/api/arm")));
    // The error names the failed read instead of an unpaired device, since the phone may well be
    // in the file.
    EXPECT_EQ(state().lastError(), "Could not read paired devices.");
    EXPECT_EQ(newLogLines(), (QStringList{"WARN Unauthorized request blocked for /api/arm.", readFailure}));

    // The session did not survive the restart, so a new one is opened and its code is asked for.
    state().pairing().enablePairing();
    const auto tablet
        = pair(state().pairing().pairingCode(), QStringLiteral("tablet-1"), QStringLiteral("Tablet"));
    ASSERT_TRUE(tablet);
    EXPECT_EQ(state().lastError(), "Could not save paired devices.");
    const QStringList lines = newLogLines();
    // The warning logged when pairing opened was not taken beforehand, so it is one of the four.
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[1], readFailure);
    EXPECT_EQ(lines[2],
        "ERROR Could not save paired devices: Could not save " + file
            + ": the file there could not be read (Could not read " + file
            + ": Input/output error), so nothing is saved over it until it has been read");
    // The phone's entry is still in the file, since the tablet's save was held back.
    EXPECT_EQ(deviceFile(), stored);
    EXPECT_TRUE(state().pairing().authorize(tablet->token, QStringLiteral("/api/arm")));

    readError->store(0);
    // This request finds the token unknown and so reads the file again. The devices in the file
    // come first in the merged list and the tablet paired meanwhile follows.
    EXPECT_TRUE(state().pairing().authorize(phone->token, QStringLiteral("/api/arm")));
    ASSERT_EQ(state().pairedDevices().size(), 2u);
    EXPECT_EQ(state().pairedDevices()[0].deviceName, "Phone");
    EXPECT_EQ(state().pairedDevices()[1].deviceName, "Tablet");
    EXPECT_TRUE(state().pairing().authorize(tablet->token, QStringLiteral("/api/arm")));
    // The merged list is written by the delayed save, so the wait has to run the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PairedDeviceStore(dataPath({})).load().value.size() == 2; },
        10 * RurirePairing::lastSeenSaveDelayMs));
    // A backup would mean that the file had been treated as damaged, which a passing read error
    // must not cause.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bak")));
}

// Revoking decides the list whatever an unread file holds: it is replaced, and its phones do not come back.
TEST_F(RurireStatePairing, ARevocationReplacesAFileThatCouldNotBeRead)
{
    buildAndOpen();
    const auto phone = pair("000042");
    ASSERT_TRUE(phone);
    const auto readError = std::make_shared<std::atomic<int>>(EMFILE);
    storeFaults = failingDeviceReads(dataPath("paired-devices.json"), readError);
    restart();
    newLogLines();

    state().pairing().revokeAllDevices();
    // The single line shows that the save went through, unlike the tablet's pairing in the test
    // before, which is held back while the file is unread.
    EXPECT_EQ(newLogLines(), QStringList{"WARN All paired devices revoked."});
    // With reading possible again, the refusal below comes from the emptied list and not from a
    // failed read.
    readError->store(0);
    EXPECT_FALSE(state().pairing().authorize(phone->token, QStringLiteral("/api/arm")));
    EXPECT_TRUE(state().pairedDevices().empty());
    EXPECT_TRUE(QJsonDocument::fromJson(deviceFile()).isArray());
    EXPECT_EQ(QJsonDocument::fromJson(deviceFile()).array().size(), 0);
}

// The file just written is the list the bridge holds: a read-back that fails keeps it, and says so.
TEST_F(RurireStatePairing, AReadBackThatFailsAfterPairingKeepsTheListAndSaysSo)
{
    const QString file = dataPath("paired-devices.json");
    // Starts at 0 so that the coordinator reads normally while it is built.
    const auto readError = std::make_shared<std::atomic<int>>(0);
    storeFaults = failingDeviceReads(file, readError);
    buildAndOpen();
    // Switched on between opening and pairing, so the save itself succeeds and the read-back after
    // it is what fails.
    readError->store(EIO);

    const auto phone = pair("000042");
    ASSERT_TRUE(phone);
    ASSERT_EQ(state().pairedDevices().size(), 1u);
    EXPECT_EQ(state().pairedDevices()[0].deviceName, "Phone");
    EXPECT_EQ(
        state().pairedDevices()[0].pairedAt, QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC));
    EXPECT_EQ(state().lastError(), "Could not read paired devices.");
    EXPECT_EQ(newLogLines(),
        (QStringList{"ERROR Could not read paired devices: Could not read " + file
                + ": Input/output error; it stays where it is, to be read again",
            "INFO Device paired successfully: Phone. 1 paired devices. Doruri armed."}));
    EXPECT_TRUE(state().pairing().authorize(phone->token, QStringLiteral("/api/arm")));
    // deviceFile() opens the file directly and is not subject to the read error, so it shows that
    // the file and the list in memory agree.
    EXPECT_EQ(rurire::json::decodeBytes<std::vector<PairedDevice>>(deviceFile()), state().pairedDevices());
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bak")));

    // What the file holds is the bridge's own, so the next pairing's save goes through.
    state().pairing().enablePairing();
    ASSERT_TRUE(pair(state().pairing().pairingCode(), QStringLiteral("tablet-1"), QStringLiteral("Tablet")));
    // If the file does not decode, value_or() supplies an empty list, and the check fails with 0
    // instead of reading a value that is not there.
    EXPECT_EQ(rurire::json::decodeBytes<std::vector<PairedDevice>>(deviceFile())
                  .value_or(std::vector<PairedDevice>())
                  .size(),
        2u);
}

} // namespace
