/*
 * Checks JSON request bodies decoded into typed records and response records encoded back to JSON
 * text. Request tests pass raw bytes to decodeBytes, which gives an empty optional when a body is
 * refused, and compare the decoded record member by member. Response tests go the other way,
 * through encode and compact: some parse the text again and compare objects, and the last compares
 * bytes with what QJsonDocument writes for the same members. The tests share no mutable state, so
 * they can run in any order.
 */
#include "Model/RurireMessages.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using rurire::json::decodeBytes;

// Reduces a decode to accepted or refused and drops the record itself. Each instantiation has the
// same signature, so decoders for different record types can sit in one table as plain function
// pointers.
template <typename T> bool decodes(const QByteArray& body)
{
    return decodeBytes<T>(body).has_value();
}

using Decoder = bool (*)(const QByteArray&);

// One row of the strictness table: a body, the decoder to try on it and whether it must be
// accepted. Rows are filled by position, so the RECORD macro depends on record and decode being
// the first two members, in that order.
struct BodyCase
{
    // Used only in the failure message, to tell which record type refused or accepted the body.
    const char* record;
    Decoder decode;
    const char* body;
    // The expected outcome; false means that the whole body is refused, not that one member is
    // dropped.
    bool decodes;
};

// Expands to two initialisers, the type's name as text and its decoder, so the name in a failure
// message cannot drift from the type being decoded. It is undefined again right after the table.
#define RECORD(Type) #Type, decodes < Type>

// The rows fix how members are read. A null member counts as absent, while a wrong JSON type
// refuses the body: the number 3 is a memory location, the string "3" is not. Integers are judged
// by value, so 12.0 passes and 12.5 fails. The 64-bit range is exact: 9223372036854775807 is the
// largest value that fits and passes, one more fails, and so does 1e400. Negative numbers pass,
// because range rules for a particular use are not applied at this stage.
const BodyCase bodyCases[] = {
    // The first look on "/api/message" reads only the type.
    {RECORD(RurireMessageType), R"({"type":"song_trigger","songId":5})", true},
    {RECORD(RurireMessageType), R"({"type":5})", false},
    {RECORD(RurireMessageType), R"({"type":null})", true},

    // The pair body has no type member, so a numeric one is just unknown.
    {RECORD(RurirePairRequest), R"({"type":5,"pairingCode":"123456"})", true},
    {RECORD(RurirePairRequest), R"({"pairingCode":123456})", false},
    {RECORD(RurirePairRequest), R"({"deviceName":null,"name":"x"})", true},
    {RECORD(RurirePairRequest), R"({"userAssignedDeviceName":["x"]})", false},

    {RECORD(RurireSongTriggerRequest), R"({"type":"song_trigger","songId":"a","memoryLocation":3})", true},
    {RECORD(RurireSongTriggerRequest), R"({"type":5,"songId":"a"})", false},
    {RECORD(RurireSongTriggerRequest), R"({"songId":"a","memoryLocation":"12"})", false},
    {RECORD(RurireSongTriggerRequest), R"({"songId":"a","memoryLocation":null})", true},
    {RECORD(RurireSongTriggerRequest), R"({"memoryLocation":12.0})", true},
    {RECORD(RurireSongTriggerRequest), R"({"memoryLocation":12.5})", false},
    {RECORD(RurireSongTriggerRequest), R"({"memoryLocation":9223372036854775807})", true},
    {RECORD(RurireSongTriggerRequest), R"({"memoryLocation":9223372036854775808})", false},
    {RECORD(RurireSongTriggerRequest), R"({"memoryLocation":1e400})", false},
    {RECORD(RurireSongTriggerRequest), R"({"memoryLocation":-5})", true},
    {RECORD(RurireSongTriggerRequest), R"({"songTitle":true})", false},
    {RECORD(RurireSongTriggerRequest), R"({"setlistId":1})", false},
    {RECORD(RurireSongTriggerRequest), R"({"midi":{"enabled":1}})", false},
    {RECORD(RurireSongTriggerRequest), R"({"midi":{"enabled":true,"note":60.5}})", false},
    {RECORD(RurireSongTriggerRequest), R"({"midi":{"note":"60"}})", false},
    {RECORD(RurireSongTriggerRequest), R"({"midi":{"duration":"250"}})", false},
    {RECORD(RurireSongTriggerRequest), R"({"midi":[]})", false},
    {RECORD(RurireSongTriggerRequest), R"({"midi":{"enabled":true,"extra":{"deep":[1]}},"extra":null})",
        true},

    {RECORD(RurireCueRequest), R"({"type":"song_selected","memoryLocation":3,"songTitle":"x"})", true},
    {RECORD(RurireCueRequest), R"({"songId":7})", false},
    {RECORD(RurireCueRequest), R"({"midi":"C3"})", false},
    {RECORD(RurireCueRequest), R"({"midi":{"channel":false}})", false},

    {RECORD(RurireTransportTriggerRequest), R"({"action":"Fade-Out"})", true},
    {RECORD(RurireTransportTriggerRequest), R"({"action":1})", false},
    {RECORD(RurireTransportTriggerRequest), R"({"action":null})", true},

    // Wide integers read here; the MIDI-note operation refuses what MIDI cannot carry.
    {RECORD(RurireMIDINoteTriggerRequest), R"({"note":300,"channel":0,"velocity":-1,"durationMs":0})", true},
    {RECORD(RurireMIDINoteTriggerRequest), R"({"note":true})", false},
    {RECORD(RurireMIDINoteTriggerRequest), R"({"noteName":60})", false},
    {RECORD(RurireMIDINoteTriggerRequest), R"({"label":{}})", false},

    {RECORD(RurireSetlistSyncRequest), R"({"songs":[]})", true},
    {RECORD(RurireSetlistSyncRequest), R"({"songs":{"songId":"a"}})", false},
    {RECORD(RurireSetlistSyncRequest), R"({"songs":[null]})", false},
    {RECORD(RurireSetlistSyncRequest), R"({"songs":[{"songId":"a","position":"1"}]})", false},
    {RECORD(RurireSetlistSyncRequest), R"({"songs":[{"songId":"a","position":1}],"setlistName":2})", false},
    {RECORD(RurireSetlistSyncRequest), R"({"bandName":"B","songs":[{"segue":{"enabled":"yes"}}]})", false},

    // One bad member deep inside one song makes the whole library undecodable.
    {RECORD(RurireSongLibrarySyncRequest),
        R"({"songs":[{"songId":"a"},{"songId":"b"},{"songId":"c","memoryLocation":"3"}]})", false},
    {RECORD(RurireSongLibrarySyncRequest), R"({"songs":[{"songId":"a","position":"1"}]})", true},
    {RECORD(RurireSongLibrarySyncRequest), R"({"cues":[{"cueId":"c","durationSec":"5"}]})", false},
    {RECORD(RurireSongLibrarySyncRequest), R"({"cues":[{"afterDurationGlobalCommand":"Fade-Out"}]})", true},
    {RECORD(RurireSongLibrarySyncRequest), R"({"cues":[{"midi":{"velocity":[]}}]})", false},
    {RECORD(RurireSongLibrarySyncRequest), R"({"songs":[{"segue":{"midi":{"enabled":"true"}}}]})", false},
    {RECORD(RurireSongLibrarySyncRequest), R"({"songs":[{"segue":{"afterDurationGlobalCommand":7}}]})",
        false},
    {RECORD(RurireSongLibrarySyncRequest), R"({"libraryId":"L","bandId":9})", false},
};

#undef RECORD

// Unknown members are ignored whatever they hold, but a known member is checked at any depth the
// rows reach. A string position is therefore refused in a setlist song, whose record has that
// member, and accepted in a library song, whose record lacks it. Null stands for an absent member
// but not for an element of a list, so a songs list holding null is refused.
TEST(RequestBodies, DecodeStrictly)
{
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the record name
    // and body in the message identify the row.
    for (const BodyCase& c : bodyCases)
        EXPECT_EQ(c.decode(QByteArray(c.body)), c.decodes) << c.record << " " << c.body;
}

// Runs every decoder over every body, 8 by 9, because the rule belongs to the top level of a body
// and not to one record. A new request type should be added to the decoder list here as well as to
// the empty-object test.
TEST(RequestBodies, NothingButAnObjectDecodes)
{
    const Decoder decoders[] = {
        decodes<RurireMessageType>,
        decodes<RurirePairRequest>,
        decodes<RurireSongTriggerRequest>,
        decodes<RurireCueRequest>,
        decodes<RurireTransportTriggerRequest>,
        decodes<RurireMIDINoteTriggerRequest>,
        decodes<RurireSetlistSyncRequest>,
        decodes<RurireSongLibrarySyncRequest>,
    };
    // Three kinds of input are mixed: valid JSON that is not an object, such as 42 or null; text
    // that is not JSON, including the empty body; and an object cut off after its opening brace.
    // The array around an empty object shows that a lone element is not unwrapped, although that
    // element would decode by itself.
    for (const char* body : {"", "[]", "[{}]", "\"x\"", "42", "null", "true", "not json", "{"}) {
        for (Decoder decode : decoders)
            EXPECT_FALSE(decode(QByteArray(body))) << body;
    }
}

// Pairs with the refusals above: an object with no members is still a valid body for each record.
// Required members are therefore not enforced by decoding, and code that uses a record has to
// check for those it needs.
template <typename T> void expectEmptyObjectGivesEveryFieldAbsent()
{
    const std::optional<T> record = decodeBytes<T>("{}");
    // ASSERT guards the dereference below. On failure it returns from this helper only, so the
    // calls for the other record types still run.
    ASSERT_TRUE(record);
    // Comparing with a value-initialised record covers all its members at once, including ones
    // added later, as long as the record's equality compares them. It also tells an absent string
    // from an empty one, since an empty optional does not equal an optional holding "".
    EXPECT_TRUE(*record == T{});
}

TEST(RequestBodies, EmptyObjectGivesEveryFieldAbsent)
{
    expectEmptyObjectGivesEveryFieldAbsent<RurireMessageType>();
    expectEmptyObjectGivesEveryFieldAbsent<RurirePairRequest>();
    expectEmptyObjectGivesEveryFieldAbsent<RurireSongTriggerRequest>();
    expectEmptyObjectGivesEveryFieldAbsent<RurireCueRequest>();
    expectEmptyObjectGivesEveryFieldAbsent<RurireTransportTriggerRequest>();
    expectEmptyObjectGivesEveryFieldAbsent<RurireMIDINoteTriggerRequest>();
    expectEmptyObjectGivesEveryFieldAbsent<RurireSetlistSyncRequest>();
    expectEmptyObjectGivesEveryFieldAbsent<RurireSongLibrarySyncRequest>();
}

// Builds the expected instants in UTC, so that the results do not depend on the time zone of the
// machine running the tests.
QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Sends one body with values at each level of nesting and compares the whole record, so that a
// member read from the wrong key or stored in the wrong place shows up. Most values differ from
// each other for that reason; two equal values could be swapped without a failure.
TEST(RequestBodies, LibraryBodyReadsEveryMemberAtEveryDepth)
{
    const std::optional<RurireSongLibrarySyncRequest> request = decodeBytes<RurireSongLibrarySyncRequest>(R"({
        "type": "song_library_sync", "libraryId": "L1", "bandId": "B1", "bandName": "The Band",
        "cues": [{"cueId": "c1", "cueType": "Intro", "title": "Count-in", "durationSec": 8,
                  "afterDurationGlobalCommand": "play", "midi": {"enabled": true, "note": 10, "channel": 2,
                  "velocity": 90, "duration": 250}}],
        "songs": [{"songId": "s1", "title": "Alpha", "artist": "A", "memoryLocation": 4, "position": 1,
                   "updatedAt": "2024-05-01T14:34:56+02:00",
                   "midi": {"enabled": false, "note": 60, "noteName": "C3", "durationMs": 50, "duration": 70},
                   "segue": {"enabled": true, "title": "Into Beta", "durationSec": 12,
                             "afterDurationGlobalCommand": "next", "midi": {"enabled": true, "note": 61}}}]
    })");
    // Stops the test here on a refused body, because the comparison at the end dereferences the
    // optional.
    ASSERT_TRUE(request);

    // The expected records are filled by position, so these initialisers follow the declaration
    // order in the header: enabled, note, noteName, channel, velocity, durationMs, duration.
    // Swapping two members of the same type there would still compile and would change what this
    // test expects.
    RurireMIDITrigger cueMidi{true, 10, std::nullopt, 2, 90, std::nullopt, 250};
    RurireLibraryCue cue{QStringLiteral("c1"), QStringLiteral("Intro"), QStringLiteral("Count-in"), cueMidi,
        8, QStringLiteral("play")};
    // Both durationMs and duration are sent, as 50 and 70, and both are expected back. Decoding
    // keeps them apart and does not let one replace the other.
    RurireMIDITrigger songMidi{false, 60, QStringLiteral("C3"), std::nullopt, std::nullopt, 50, 70};
    RurireSongSegue segue{true, QStringLiteral("Into Beta"), RurireMIDITrigger{true, 61, {}, {}, {}, {}, {}},
        12, QStringLiteral("next")};
    // The sent time 14:34:56 at +02:00 is 12:34:56 in UTC. The position sent with this song does
    // not appear here, because the library song record has no such member and the decoder passes
    // over it.
    RurireSongLibrarySong song{QStringLiteral("s1"), QStringLiteral("Alpha"), QStringLiteral("A"), 4,
        songMidi, segue, utc(2024, 5, 1, 12, 34, 56)};
    const RurireSongLibrarySyncRequest expected{QStringLiteral("song_library_sync"), QStringLiteral("L1"),
        QStringLiteral("B1"), QStringLiteral("The Band"), std::vector{cue}, std::vector{song}};
    EXPECT_TRUE(*request == expected);
}

// Checks the shorter bodies, each against a full record where possible, so that members left out
// of the body are also shown to stay absent.
TEST(RequestBodies, EachRouteBodyReadsItsOwnMembers)
{
    // A body posted to its own route is read as that route's record whatever its type says.
    const std::optional<RurireSongTriggerRequest> song = decodeBytes<RurireSongTriggerRequest>(
        R"({"type":"transport_trigger","setlistId":"S","songId":"a","songTitle":"T","memoryLocation":2,
            "midi":{"enabled":true,"note":64}})");
    ASSERT_TRUE(song);
    // The extra parentheses around the expected record are needed: EXPECT_TRUE is a macro, and the
    // commas inside the braces would otherwise split its argument.
    EXPECT_TRUE(*song
        == (RurireSongTriggerRequest{QStringLiteral("transport_trigger"), QStringLiteral("S"),
            QStringLiteral("a"), QStringLiteral("T"), 2, RurireMIDITrigger{true, 64, {}, {}, {}, {}, {}}}));

    const std::optional<RurireCueRequest> cue = decodeBytes<RurireCueRequest>(
        R"({"type":"song_selected","memoryLocation":7,"songId":"a","songTitle":"T"})");
    ASSERT_TRUE(cue);
    EXPECT_TRUE(*cue
        == (RurireCueRequest{
            QStringLiteral("song_selected"), 7, QStringLiteral("a"), QStringLiteral("T"), std::nullopt}));

    // The blank noteName comes back as a single space. Decoding neither trims text nor turns blank
    // text into an absent member, so that decision is left to the code that uses the record.
    const std::optional<RurireMIDINoteTriggerRequest> note = decodeBytes<RurireMIDINoteTriggerRequest>(
        R"({"note":62,"noteName":" ","channel":3,"velocity":100,"durationMs":20,"label":"Click"})");
    ASSERT_TRUE(note);
    EXPECT_TRUE(*note
        == (RurireMIDINoteTriggerRequest{
            std::nullopt, 62, QStringLiteral(" "), 3, 100, 20, QStringLiteral("Click")}));

    const std::optional<RurireSetlistSyncRequest> setlist = decodeBytes<RurireSetlistSyncRequest>(
        R"({"setlistId":"S","setlistName":"Friday","bandName":"B","songs":[{"songId":"a","title":"T","position":3}]})");
    ASSERT_TRUE(setlist);
    // The list must be present and hold one song before front() is called below; on an empty
    // vector that call would be undefined behaviour.
    ASSERT_TRUE(setlist->songs && setlist->songs->size() == 1);
    const RurireSetlistSong& first = setlist->songs->front();
    EXPECT_EQ(first.songId, QStringLiteral("a"));
    EXPECT_EQ(first.title, QStringLiteral("T"));
    EXPECT_EQ(first.position, 3);
    EXPECT_EQ(setlist->setlistName, QStringLiteral("Friday"));

    // The pairing code is text, so its leading zero survives: "042137" must not become 42137. The
    // three identifiers go to separate members, and the four name members stay absent.
    const std::optional<RurirePairRequest> pair = decodeBytes<RurirePairRequest>(
        R"({"pairingCode":"042137","pairingDeviceId":"P","deviceId":"D","clientDeviceId":"C"})");
    ASSERT_TRUE(pair);
    EXPECT_TRUE(*pair
        == (RurirePairRequest{QStringLiteral("042137"), QStringLiteral("P"), QStringLiteral("D"),
            QStringLiteral("C"), {}, {}, {}, {}}));
}

// Each text goes through a complete library body, so a bad timestamp is seen to refuse the entire
// request and not just to leave the one member empty. Accepted texts need a T separator, whole
// seconds, a real calendar date and either Z or an offset. For example, 09:04:56 at -03:30 becomes
// 12:34:56 in UTC.
TEST(RequestBodies, UpdatedAtTakesOnlyWholeSecondsWithAZone)
{
    const struct
    {
        const char* text;
        // An empty value means that the body must be refused, not that updatedAt is expected to be
        // absent from a decoded song.
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2024-05-01T12:34:56Z", utc(2024, 5, 1, 12, 34, 56)},
        {"2024-05-01T14:34:56+02:00", utc(2024, 5, 1, 12, 34, 56)},
        {"2024-05-01T09:04:56-03:30", utc(2024, 5, 1, 12, 34, 56)},
        {"2024-05-01T12:34:56.5Z", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T12:34:56", std::nullopt},
        {"2024-05-01 12:34:56Z", std::nullopt},
        {"2024-02-30T00:00:00Z", std::nullopt},
        // In UTC these would need a five-digit year, or year 0, which the stores cannot read back.
        {"9999-12-31T23:59:59-01:00", std::nullopt},
        {"0001-01-01T00:30:00+01:00", std::nullopt},
        {"9999-12-31T23:59:59+01:00", utc(9999, 12, 31, 22, 59, 59)},
    };
    // Range is judged after conversion to UTC. The last second of 9999 at -01:00 falls at 00:59:59
    // in year 10000 and is refused, while the same clock time at +01:00 falls at 22:59:59 on the
    // last day of 9999 and is accepted.
    for (const auto& c : cases) {
        const QByteArray body = QByteArray(R"({"songs":[{"songId":"a","updatedAt":")") + c.text + R"("}]})";
        const std::optional<RurireSongLibrarySyncRequest> request
            = decodeBytes<RurireSongLibrarySyncRequest>(body);
        // A refused body leaves no record to look into, so these cases end here. The ASSERT
        // further down then covers only texts that must decode, and it protects the call to
        // front().
        if (!c.expected) {
            EXPECT_FALSE(request) << c.text;
            continue;
        }
        ASSERT_TRUE(request) << c.text;
        EXPECT_EQ(request->songs->front().updatedAt, c.expected) << c.text;
    }
}

// The candidates are tried in the order userAssignedDeviceName, deviceName, displayName, name. An
// earlier one wins even when all are set, and one that is empty or only white space is skipped as
// if absent.
TEST(PairRequest, PreferredDeviceNameIsTheFirstNonBlankCandidateTrimmed)
{
    // White space here goes beyond ASCII: the no-break space, the line separator and the
    // ideographic space count as blank too. Trimming affects the ends only, so the space inside
    // "Bob's Phone" stays. When no candidate has visible text, the result is an empty optional and
    // not an empty string.
    const struct
    {
        // Designated initialisers must follow this declaration order, which is also the order of
        // preference. Members that a case leaves out stay absent.
        std::optional<QString> userAssigned = {};
        std::optional<QString> device = {};
        std::optional<QString> display = {};
        std::optional<QString> name = {};
        std::optional<QString> expected;
    } cases[] = {
        {.userAssigned = QStringLiteral("   "),
            .device = QStringLiteral("  Bob's Phone \t"),
            .expected = QStringLiteral("Bob's Phone")},
        {.userAssigned = QStringLiteral("A"),
            .device = QStringLiteral("B"),
            .display = QStringLiteral("C"),
            .name = QStringLiteral("D"),
            .expected = QStringLiteral("A")},
        {.name = QStringLiteral("\n Last \u2028"), .expected = QStringLiteral("Last")},
        {.device = QStringLiteral("\u00A0"),
            .display = QStringLiteral(" Display"),
            .name = QStringLiteral("Name"),
            .expected = QStringLiteral("Display")},
        {.userAssigned = QStringLiteral(""),
            .device = QStringLiteral(" "),
            .display = QStringLiteral("\t\r\n"),
            .name = QStringLiteral("\u3000"),
            .expected = std::nullopt},
        {.expected = std::nullopt},
    };
    for (const auto& c : cases) {
        RurirePairRequest request;
        request.userAssignedDeviceName = c.userAssigned;
        request.deviceName = c.device;
        request.displayName = c.display;
        request.name = c.name;
        EXPECT_EQ(request.preferredDeviceName(), c.expected)
            << c.expected.value_or(QStringLiteral("<none>")).toStdString();
    }
}

// Parses both the encoded responses and the hand-written expectations, so a typing error in an
// expected text is reported as a parse error as well. Comparing the parsed objects ignores white
// space and member order, which lets the expectations be wrapped and listed in a readable order.
QJsonObject parsed(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // ASSERT cannot be used in a function that returns a value. After a failure the function
    // carries on and returns an empty object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return document.object();
}

// What the server sends: the compact text, read back.
template <typename T> QJsonObject sent(const T& response)
{
    return parsed(rurire::json::compact(rurire::json::encode(response)));
}

// Pairs each full response with one that has its optionals cleared. Object equality counts
// members, so an absent optional written as null would fail the comparison just as a missing
// member would.
TEST(ResponseBodies, WriteTheirMembersAndLeaveAbsentOptionalsOut)
{
    RurireHealthResponse health{.ok = true,
        .rurireName = QStringLiteral("Tavi Rera Doruri"),
        .version = QStringLiteral("1.0"),
        .armed = true,
        .dawMode = DAWMode::midi,
        .localIPAddress = QStringLiteral("192.168.1.20"),
        .httpPort = 5055,
        .proToolsStatus = QStringLiteral("Pro Tools Connected"),
        .midiStatus = QStringLiteral("MIDI Ready"),
        .currentSession = QStringLiteral("Show"),
        .currentSessionPath = QStringLiteral("/Sessions/Show.ptx"),
        .playbackStatus = QStringLiteral("Stopped"),
        .lastCommand = QStringLiteral("Cue"),
        .lastMemoryLocation = 7,
        .lastError = QStringLiteral("Boom"),
        .requiresPairing = true,
        .pairingEnabled = false};
    // Starts from the full record, so the two health cases differ only in the DAW mode and in the
    // optionals cleared here.
    RurireHealthResponse bareHealth = health;
    bareHealth.dawMode = DAWMode::proTools;
    bareHealth.currentSessionPath = bareHealth.playbackStatus = bareHealth.lastCommand = bareHealth.lastError
        = std::nullopt;
    bareHealth.lastMemoryLocation = std::nullopt;

    // Present values that look empty must still be written. An error with memory location 0 keeps
    // that member, and an empty list of memory locations appears as [], while an absent optional
    // leaves no key at all. List order is kept too: location 2 is sent before location 1 and must
    // stay there.
    const struct
    {
        const char* name;
        QJsonObject actual;
        const char* expected;
    } cases[] = {
        {.name = "health",
            .actual = sent(health),
            .expected
            = R"({"ok":true,"rurireName":"Tavi Rera Doruri","version":"1.0","armed":true,"dawMode":"midi",
             "localIPAddress":"192.168.1.20","httpPort":5055,"proToolsStatus":"Pro Tools Connected",
             "midiStatus":"MIDI Ready","currentSession":"Show","currentSessionPath":"/Sessions/Show.ptx",
             "playbackStatus":"Stopped","lastCommand":"Cue","lastMemoryLocation":7,"lastError":"Boom",
             "requiresPairing":true,"pairingEnabled":false})"},
        {.name = "health without optionals",
            .actual = sent(bareHealth),
            .expected
            = R"({"ok":true,"rurireName":"Tavi Rera Doruri","version":"1.0","armed":true,"dawMode":"proTools",
             "localIPAddress":"192.168.1.20","httpPort":5055,"proToolsStatus":"Pro Tools Connected",
             "midiStatus":"MIDI Ready","currentSession":"Show","requiresPairing":true,"pairingEnabled":false})"},
        {.name = "arm",
            .actual = sent(RurireArmResponse{.ok = true,
                .armed = true,
                .message = QStringLiteral("Doruri armed."),
                .proToolsStatus = QStringLiteral("Cued"),
                .playbackStatus = QStringLiteral("Stopped")}),
            .expected
            = R"({"ok":true,"armed":true,"message":"Doruri armed.","proToolsStatus":"Cued","playbackStatus":"Stopped"})"},
        {.name = "arm without statuses",
            .actual = sent(RurireArmResponse{.ok = true,
                .armed = true,
                .message = QStringLiteral("Doruri stays armed."),
                .proToolsStatus = {},
                .playbackStatus = {}}),
            .expected = R"({"ok":true,"armed":true,"message":"Doruri stays armed."})"},
        {.name = "memory locations",
            .actual = sent(RurireMemoryLocationsResponse{.ok = true,
                .message = QStringLiteral("Loaded 2."),
                .memoryLocations = {{2, QStringLiteral("Verse")}, {1, QStringLiteral("Intro")}},
                .proToolsStatus = QStringLiteral("Session Detected"),
                .playbackStatus = {}}),
            .expected = R"({"ok":true,"message":"Loaded 2.","memoryLocations":[{"number":2,"name":"Verse"},
             {"number":1,"name":"Intro"}],"proToolsStatus":"Session Detected"})"},
        {.name = "no memory locations",
            .actual = sent(RurireMemoryLocationsResponse{.ok = true,
                .message = QStringLiteral("Loaded 0."),
                .memoryLocations = {},
                .proToolsStatus = {},
                .playbackStatus = {}}),
            .expected = R"({"ok":true,"message":"Loaded 0.","memoryLocations":[]})"},
        {.name = "command",
            .actual = sent(RurireCommandResponse{.ok = true,
                .message = QStringLiteral("Done."),
                .memoryLocation = 3,
                .songTitle = QStringLiteral("Alpha"),
                .proToolsStatus = QStringLiteral("Cued"),
                .playbackStatus = QStringLiteral("Playing")}),
            .expected
            = R"({"ok":true,"message":"Done.","memoryLocation":3,"songTitle":"Alpha","proToolsStatus":"Cued",
             "playbackStatus":"Playing"})"},
        {.name = "command without a song",
            .actual = sent(RurireCommandResponse{.ok = true,
                .message = QStringLiteral("Synced."),
                .memoryLocation = {},
                .songTitle = {},
                .proToolsStatus = {},
                .playbackStatus = {}}),
            .expected = R"({"ok":true,"message":"Synced."})"},
        {.name = "error",
            .actual = sent(RurireErrorResponse{.ok = false,
                .error = QStringLiteral("SONG_NOT_FOUND"),
                .message = QStringLiteral("No song."),
                .memoryLocation = 0,
                .songTitle = QStringLiteral("Alpha"),
                .proToolsStatus = QStringLiteral("Ready"),
                .playbackStatus = QStringLiteral("Stopped")}),
            .expected
            = R"({"ok":false,"error":"SONG_NOT_FOUND","message":"No song.","memoryLocation":0,"songTitle":"Alpha",
             "proToolsStatus":"Ready","playbackStatus":"Stopped"})"},
        {.name = "bare error",
            .actual = sent(RurireErrorResponse{.ok = false,
                .error = QStringLiteral("UNAUTHORIZED"),
                .message = QStringLiteral("No token."),
                .memoryLocation = {},
                .songTitle = {},
                .proToolsStatus = {},
                .playbackStatus = {}}),
            .expected = R"({"ok":false,"error":"UNAUTHORIZED","message":"No token."})"},
        {.name = "pair",
            .actual = sent(RurirePairResponse{.ok = true,
                .token = QStringLiteral("tok"),
                .rurireName = QStringLiteral("Tavi Rera Doruri"),
                .rurireUrl = QStringLiteral("http://192.168.1.20:5055")}),
            .expected
            = R"({"ok":true,"token":"tok","rurireName":"Tavi Rera Doruri","rurireUrl":"http://192.168.1.20:5055"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, parsed(c.expected)) << c.name;
}

// Guards against numbers written as quoted strings and against loss of precision on the way out.
TEST(ResponseBodies, IntegersAreJsonNumbers)
{
    RurireHealthResponse health;
    health.httpPort = 5055;
    // The largest 64-bit integer has no exact double; the nearest one is 9223372036854775808. A
    // writer that went through double could not give this value back.
    health.lastMemoryLocation = 9223372036854775807LL;
    const QJsonObject body = sent(health);
    // QJsonValue has one type for all numbers, so isDouble is true for integers too. It would be
    // false for a quoted port.
    EXPECT_TRUE(body.value(QLatin1String("httpPort")).isDouble());
    EXPECT_EQ(body.value(QLatin1String("httpPort")).toInteger(), 5055);
    EXPECT_EQ(body.value(QLatin1String("lastMemoryLocation")).toInteger(), 9223372036854775807LL);
}

TEST(ResponseBodies, AnyTitleSurvivesTheTrip)
{
    // Mixes characters that JSON must escape (quote, backslash, newline, U+0001) with ones that
    // may stand as they are: a slash, an accented letter and a character stored as a surrogate
    // pair in QString.
    const QString title = QStringLiteral("a/b \"quoted\" back\\slash\nline \u0001 \u00e9 \U0001F3B8");
    const QJsonObject body = sent(RurireCommandResponse{.ok = true,
        .message = QStringLiteral("ok"),
        .memoryLocation = {},
        .songTitle = title,
        .proToolsStatus = {},
        .playbackStatus = {}});
    EXPECT_EQ(body.value(QLatin1String("songTitle")).toString(), title);
}

// The reference for the compact text: the members put into a QJsonObject and written by QJsonDocument, as
// the bodies were written before they were written straight to bytes.
class ReferenceObject
{
public:
    // Takes the plain values. Bool and QString are inserted as they are, and anything else is
    // treated as an integer and widened to qint64. Without the bool branch, true would be written
    // as 1.
    template <typename T> ReferenceObject& set(const char* key, const T& value)
    {
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, QString>)
            m_object.insert(QLatin1String(key), value);
        else
            m_object.insert(QLatin1String(key), qint64(value));
        return *this;
    }
    // Partial ordering prefers this overload to the general one for optionals. An absent value
    // inserts nothing, so its key is missing from the text, and a present one is unwrapped and
    // passed to the overload above.
    template <typename T> ReferenceObject& set(const char* key, const std::optional<T>& value)
    {
        return value ? set(key, *value) : *this;
    }
    // Being no template, this overload wins over the general one for this vector type. An empty
    // vector still inserts its key, with [] as the value.
    ReferenceObject& set(const char* key, const std::vector<MemoryLocation>& locations)
    {
        QJsonArray array;
        for (const MemoryLocation& location : locations)
            array.append(QJsonObject{
                {QLatin1String("number"), location.number}, {QLatin1String("name"), location.name}});
        m_object.insert(QLatin1String(key), array);
        return *this;
    }
    // Returns the bytes by value, so a chain can start from a temporary ReferenceObject and end
    // here.
    QByteArray text() const { return QJsonDocument(m_object).toJson(QJsonDocument::Compact); }

private:
    // QJsonObject keeps its keys sorted, so the order of the set calls has no effect on the text.
    // An encoder that is to match byte for byte has to write sorted keys as well: for the arm
    // response that is armed, message, ok, playbackStatus, proToolsStatus.
    QJsonObject m_object;
};

// The overloads of reference list the members of each response by hand, independently of the
// encoder. A member added to a response must be added here too, or the byte comparison fails once
// the encoder writes it. A new response type needs its overload before routeBodies, where the
// generic lambda looks the name up.
QByteArray reference(const RurireHealthResponse& v)
{
    return ReferenceObject()
        .set("ok", v.ok)
        .set("rurireName", v.rurireName)
        .set("version", v.version)
        .set("armed", v.armed)
        .set("dawMode", rurire::rawValueOf(v.dawMode))
        .set("localIPAddress", v.localIPAddress)
        .set("httpPort", v.httpPort)
        .set("proToolsStatus", v.proToolsStatus)
        .set("midiStatus", v.midiStatus)
        .set("currentSession", v.currentSession)
        .set("currentSessionPath", v.currentSessionPath)
        .set("playbackStatus", v.playbackStatus)
        .set("lastCommand", v.lastCommand)
        .set("lastMemoryLocation", v.lastMemoryLocation)
        .set("lastError", v.lastError)
        .set("requiresPairing", v.requiresPairing)
        .set("pairingEnabled", v.pairingEnabled)
        .text();
}

QByteArray reference(const RurireArmResponse& v)
{
    return ReferenceObject()
        .set("ok", v.ok)
        .set("armed", v.armed)
        .set("message", v.message)
        .set("proToolsStatus", v.proToolsStatus)
        .set("playbackStatus", v.playbackStatus)
        .text();
}

// Inside the list each location is an object of its own, where the sorted order puts name before
// number.
QByteArray reference(const RurireMemoryLocationsResponse& v)
{
    return ReferenceObject()
        .set("ok", v.ok)
        .set("message", v.message)
        .set("memoryLocations", v.memoryLocations)
        .set("proToolsStatus", v.proToolsStatus)
        .set("playbackStatus", v.playbackStatus)
        .text();
}

QByteArray reference(const RurireCommandResponse& v)
{
    return ReferenceObject()
        .set("ok", v.ok)
        .set("message", v.message)
        .set("memoryLocation", v.memoryLocation)
        .set("songTitle", v.songTitle)
        .set("proToolsStatus", v.proToolsStatus)
        .set("playbackStatus", v.playbackStatus)
        .text();
}

// The three leading members are always written, and the other four only when they hold a value.
QByteArray reference(const RurireErrorResponse& v)
{
    return ReferenceObject()
        .set("ok", v.ok)
        .set("error", v.error)
        .set("message", v.message)
        .set("memoryLocation", v.memoryLocation)
        .set("songTitle", v.songTitle)
        .set("proToolsStatus", v.proToolsStatus)
        .set("playbackStatus", v.playbackStatus)
        .text();
}

QByteArray reference(const RurirePairResponse& v)
{
    return ReferenceObject()
        .set("ok", v.ok)
        .set("token", v.token)
        .set("rurireName", v.rurireName)
        .set("rurireUrl", v.rurireUrl)
        .text();
}

// Every shape of body the routes and the server send, with `text` wherever outside text can stand: titles,
// names, paths and the messages and statuses that the scripting service's replies carry.
std::vector<std::pair<const char*, std::function<bool(QByteArray&, QByteArray&)>>> routeBodies(
    const QString& text, qint64 number)
{
    // Turns a response of any type into a check with one common signature, which lets different
    // types share a vector. Overload resolution picks the encoder and the reference function that
    // fit the type.
    const auto compare = [](const auto& body) {
        // The body is captured by copy, because the checks run after routeBodies has returned and
        // its locals and temporaries are gone. Both texts go out through the parameters so that
        // the caller can print them on a mismatch.
        return [body](QByteArray& ours, QByteArray& expected) {
            ours = rurire::json::compact(rurire::json::encode(body));
            expected = reference(body);
            return ours == expected;
        };
    };
    const QString fixed = QStringLiteral("Pro Tools Connected");
    // The port has 16 bits, so the cast wraps: 5055 and 65535 stay as they are, while -1 becomes
    // 65535. The last memory location carries the same number at its full 64-bit width.
    const RurireHealthResponse health{.ok = true,
        .rurireName = QStringLiteral("Tavi Rera Doruri"),
        .version = QStringLiteral("1.0"),
        .armed = true,
        .dawMode = DAWMode::midi,
        .localIPAddress = QStringLiteral("192.168.1.20"),
        .httpPort = quint16(number),
        .proToolsStatus = fixed,
        .midiStatus = QStringLiteral("Active"),
        .currentSession = text,
        .currentSessionPath = text,
        .playbackStatus = text,
        .lastCommand = text,
        .lastMemoryLocation = number,
        .lastError = text,
        .requiresPairing = true,
        .pairingEnabled = true};
    // Besides clearing the optionals, this copy turns two booleans to false and changes the DAW
    // mode, so both spellings of each are compared.
    RurireHealthResponse bareHealth = health;
    bareHealth.armed = bareHealth.pairingEnabled = false;
    bareHealth.dawMode = DAWMode::proTools;
    bareHealth.currentSessionPath = bareHealth.playbackStatus = bareHealth.lastCommand = bareHealth.lastError
        = std::nullopt;
    bareHealth.lastMemoryLocation = std::nullopt;
    // The list of locations includes one with a null QString as its name, which QJsonValue still
    // treats as a string, so the reference writes "" and not null. It also includes the numbers 0
    // and -1 whatever number was passed in.
    return {
        {"health", compare(health)},
        {"health without its optional members", compare(bareHealth)},
        {"arm",
            compare(RurireArmResponse{.ok = true,
                .armed = true,
                .message = QStringLiteral("Doruri armed."),
                .proToolsStatus = text,
                .playbackStatus = text})},
        {"memory locations",
            compare(RurireMemoryLocationsResponse{.ok = true,
                .message = text,
                .memoryLocations = {{number, text}, {0, QString()}, {-1, text}},
                .proToolsStatus = fixed,
                .playbackStatus = text})},
        {"no memory locations",
            compare(RurireMemoryLocationsResponse{.ok = true,
                .message = text,
                .memoryLocations = {},
                .proToolsStatus = {},
                .playbackStatus = {}})},
        {"command",
            compare(RurireCommandResponse{.ok = true,
                .message = text,
                .memoryLocation = number,
                .songTitle = text,
                .proToolsStatus = fixed,
                .playbackStatus = text})},
        {"command without a song",
            compare(RurireCommandResponse{.ok = true,
                .message = text,
                .memoryLocation = {},
                .songTitle = {},
                .proToolsStatus = fixed,
                .playbackStatus = text})},
        {"error with everything",
            compare(RurireErrorResponse{.ok = false,
                .error = QStringLiteral("SONG_NOT_FOUND"),
                .message = text,
                .memoryLocation = number,
                .songTitle = text,
                .proToolsStatus = text,
                .playbackStatus = text})},
        {"error with statuses",
            compare(RurireErrorResponse{.ok = false,
                .error = QStringLiteral("UNAUTHORIZED"),
                .message = text,
                .memoryLocation = {},
                .songTitle = {},
                .proToolsStatus = fixed,
                .playbackStatus = text})},
        {"bare error",
            compare(RurireErrorResponse{.ok = false,
                .error = QStringLiteral("NOT_FOUND"),
                .message = text,
                .memoryLocation = {},
                .songTitle = {},
                .proToolsStatus = {},
                .playbackStatus = {}})},
        {"pair",
            compare(RurirePairResponse{.ok = true,
                .token = text,
                .rurireName = QStringLiteral("Tavi Rera Doruri"),
                .rurireUrl = text})},
    };
}

// Runs every text with every number through every body shape: 7 texts, 6 numbers and 11 shapes
// make 462 comparisons. Bytes are compared instead of parsed objects, because differences in
// escaping or key order would disappear after parsing.
TEST(ResponseBodies, AreWrittenByteForByteAsQJsonDocumentWritesThem)
{
    // Collects U+0000 to U+001F, which JSON requires to be escaped, and then U+007F, which lies
    // just outside that rule. Appending one QChar at a time keeps the leading U+0000 as an
    // ordinary character of the string.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    controls += QChar(0x7f);
    // The last text holds surrogates with no valid partner: a high one alone, a low one alone, a
    // pair in the wrong order and a high one as the final unit, where there is nothing after it to
    // read. They are added as QChar values because a universal character name in a literal cannot
    // name a surrogate.
    const QString texts[] = {
        QString(),
        QStringLiteral("Alpha"),
        QStringLiteral("say \"hi\" \\ back\\slash / %1 <b>x</b>"),
        controls,
        QStringLiteral("caf\u00e9 \u00fc\u00df \u65e5\u672c \u20ac \u00a0 \u2028 \ufeff \uffff"),
        QStringLiteral("guitar \U0001F3B8 \U00010000 \U0010FFFF"),
        QStringLiteral("lone ") + QChar(0xd83c) + QStringLiteral(" and ") + QChar(0xdfb8)
            + QStringLiteral(" reversed ") + QChar(0xdfb8) + QChar(0xd83c) + QStringLiteral(" at the end ")
            + QChar(0xd800),
    };
    // The limits exercise the longest numbers a writer must produce. The minimum is a special
    // case, as its magnitude does not fit in qint64 and it cannot simply be negated before its
    // digits are written.
    const qint64 numbers[]
        = {0, 5055, 65535, -1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    for (const QString& text : texts) {
        for (const qint64 number : numbers) {
            for (const auto& [name, matches] : routeBodies(text, number)) {
                QByteArray ours, expected;
                // The check fills both arrays before the message is built, since the streamed
                // parts are evaluated only after a failure. The next shape is still tried after a
                // mismatch.
                EXPECT_TRUE(matches(ours, expected))
                    << name << " with " << number << "\n  ours:     " << ours.toStdString()
                    << "\n  expected: " << expected.toStdString();
            }
        }
    }
}

} // namespace
