// The scripting envelopes on the wire, the name tables and the reply records.

#include "ProTools/PtslEnvelope.h"
#include "ProTools/PtslJson.h"
#include "ProTools/PtslNames.h"
#include "support/Printers.h"

#include <QJsonArray>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Takes unsigned char so that values above 0x7f can be listed without a narrowing error where char
// is signed. The string is built from a range, not a C string, so a zero byte would not end it
// early.
std::string bytes(std::initializer_list<unsigned char> values)
{
    return std::string(values.begin(), values.end());
}

// Writes each byte as two lowercase digits with one blank between bytes, so 0x0a 0xea becomes "0a
// ea" and a failed comparison of wire bytes can be read. Empty data gives empty text.
std::string hex(const std::string& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The loop variable must be unsigned: with a signed char, 0xea would be negative and the shift
    // below would index before the digit table.
    for (unsigned char c : data) {
        if (!text.empty())
            text += ' ';
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

TEST(PtslEnvelope, RequestsCarryTheApiVersionAndOnlyTheFieldsThatAreSet)
{
    // With no field set there is nothing to write, not even an empty header.
    EXPECT_EQ(ptsl::Request().SerializeAsString(), "");
    // Read as tag and value: 0a 07 opens field 1, the header, with 7 bytes; 10 2a is field 2 = 42;
    // 18 ea 0f is field 3 = 0x6a + (0x0f << 7) = 106 + 1920 = 2026; 28 04 is field 5 = 4. The
    // empty second argument and the empty body leave no bytes behind.
    EXPECT_EQ(hex(PtslEnvelope::makeRequest(42, "", "").SerializeAsString()), "0a 07 10 2a 18 ea 0f 28 04");
    // The second argument goes into the header as field 4 (22 03 "abc"), which lengthens the
    // header from 7 to 12 bytes. The body follows outside the header as field 2 (12 02 "{}").
    EXPECT_EQ(hex(PtslEnvelope::makeRequest(42, "abc", "{}").SerializeAsString()),
        "0a 0c 10 2a 18 ea 0f 22 03 61 62 63 28 04 12 02 7b 7d");

    // The empty and zero values checked here are read back as defaults, so these checks alone
    // cannot tell an unset field from one set to its default; the byte strings above show that
    // such fields are not sent.
    const ptsl::Request request = PtslEnvelope::makeRequest(70, "", "{}");
    EXPECT_EQ(request.header().task_id(), "");
    EXPECT_EQ(request.header().version(), 2026);
    EXPECT_EQ(request.header().version_minor(), 4);
    EXPECT_EQ(request.header().version_revision(), 0);
    EXPECT_EQ(request.header().versioned_request_header_json(), "");
}

TEST(PtslEnvelope, AResponseWithoutHeaderReadsAsQueued)
{
    ptsl::Response response;
    // Zero bytes are a valid message, so parsing succeeds and header() returns the default
    // instance. A missing header therefore cannot be told from a queued task by its status alone.
    ASSERT_TRUE(response.ParseFromString(""));
    EXPECT_EQ(response.header().status(), 0);
    EXPECT_EQ(PTSLTaskStatus::name(response.header().status()), "TStatus_Queued");
}

TEST(PtslEnvelope, UnknownFieldsSurviveAndCountForEquality)
{
    ptsl::Response response;
    // 48 01 is field 9 = 1, which the message does not know; 0a 02 18 03 is a header whose field
    // 3, the status, is 3. The unknown field comes first on purpose, to show below that the order
    // changes when the message is written again.
    ASSERT_TRUE(response.ParseFromString(bytes({0x48, 0x01, 0x0a, 0x02, 0x18, 0x03})));
    EXPECT_EQ(response.header().status(), 3);
    EXPECT_EQ(hex(response.SerializeAsString()), "0a 02 18 03 48 01"); // known fields first

    // Here the unknown field sits inside the header: 18 03 is the status and 60 05 is field 12 =
    // 5. It already follows the known field, so the bytes come back unchanged.
    const std::string nested = bytes({0x0a, 0x04, 0x18, 0x03, 0x60, 0x05});
    ptsl::Response withNested;
    ASSERT_TRUE(withNested.ParseFromString(nested));
    EXPECT_EQ(withNested.SerializeAsString(), nested);

    // Has the same status as withNested but lacks field 12, so the unknown field is the one
    // difference between the two messages.
    ptsl::Response plain;
    plain.mutable_header()->set_status(3);
    EXPECT_FALSE(google::protobuf::util::MessageDifferencer::Equals(plain, withNested));
    ptsl::Response same;
    ASSERT_TRUE(same.ParseFromString(nested));
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(same, withNested));
}

TEST(PtslEnvelope, TheLastOccurrenceWinsAndMalformedBytesFail)
{
    ptsl::Response response;
    // Two headers in one message are merged, and a single-valued field takes the later value:
    // status 1 is replaced by 3.
    ASSERT_TRUE(response.ParseFromString(bytes({0x0a, 0x02, 0x18, 0x01, 0x0a, 0x02, 0x18, 0x03})));
    EXPECT_EQ(response.header().status(), 3);
    // The header claims 5 bytes but only 2 follow, so the parse must fail instead of returning a
    // partly read status.
    EXPECT_FALSE(ptsl::Response().ParseFromString(bytes({0x0a, 0x05, 0x18, 0x03})));
}

TEST(PtslNames, NameKnownNumbersAndMarkTheRestUnknown)
{
    // The last two rows are numbers without an entry in the table. Their name carries the number,
    // so it is still visible wherever the name is shown.
    const std::pair<qint32, const char*> commands[] = {
        {42, "CId_GetSessionName"},
        {43, "CId_GetSessionPath"},
        {59, "CId_GetTransportState"},
        {64, "CId_TogglePlayState"},
        {69, "CId_GetMemoryLocations"},
        {70, "CId_RegisterConnection"},
        {84, "CId_SelectMemoryLocation"},
        {1, "UNKNOWN(1)"},
        {0, "UNKNOWN(0)"},
    };
    for (const auto& [number, name] : commands)
        EXPECT_EQ(PTSLCommandID::name(number), QLatin1String(name)) << number;

    // The known states run from 0 to 7 without a gap. The rows for 8, 9 and -1 check both ends,
    // including that a negative number is neither wrapped nor used as an index.
    const std::pair<qint32, const char*> statuses[] = {
        {0, "TStatus_Queued"},
        {1, "TStatus_Pending"},
        {2, "TStatus_InProgress"},
        {3, "TStatus_Completed"},
        {4, "TStatus_Failed"},
        {5, "TStatus_WaitingForUserInput"},
        {6, "TStatus_CompletedWithBadResponse"},
        {7, "TStatus_FailedWithBadErrorResponse"},
        {8, "UNKNOWN(8)"},
        {-1, "UNKNOWN(-1)"},
        {9, "UNKNOWN(9)"},
    };
    for (const auto& [number, name] : statuses)
        EXPECT_EQ(PTSLTaskStatus::name(number), QLatin1String(name)) << number;

    const std::pair<qint32, const char*> states[] = {{0, "TState_Unknown"}, {1, "TState_TransportPlaying"},
        {2, "TState_TransportStopped"}, {3, "UNKNOWN(3)"}};
    for (const auto& [number, name] : states)
        EXPECT_EQ(PTSLTransportState::name(number), QLatin1String(name)) << number;
}

TEST(PtslNames, TransportStateFromTheWaysTheServiceSpellsIt)
{
    // Outer blanks and quotes, even doubled quotes, are ignored, as are case and the prefix: "
    // Playing\n" and "TS_TransportPlaying" mean the same state. Whatever is not recognised,
    // including empty text, gives 0 and not an error.
    const std::pair<const char*, qint32> cases[] = {
        {"TState_TransportPlaying", 1}, {"\"TState_TransportPlaying\"", 1}, {" Playing\n", 1},
        {"\"\"playing\"\"", 1}, {"ts_transportplaying", 1}, {"transportplaying", 1}, {"STOPPED", 2},
        {"tstate_transportstopped", 2}, {"TS_TransportStopped", 2}, {"TState_Unknown", 0}, {"", 0},
        {"paused", 0}, {"\" TState_TransportPlaying\"", 0}, // blanks inside the quotes stay
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(PTSLTransportState::valueForName(QString::fromUtf8(name)), value) << name;

    // The name shown: the table's for its states, the service's own for the rest of its form.
    const std::pair<const char*, const char*> names[] = {
        {"TS_TransportPlaying", "TState_TransportPlaying"},
        {" \"stopped\"\n", "TState_TransportStopped"},
        {"TState_TransportRecording", "TState_TransportRecording"},
        {"\"TState_TransportIsCued\"", "TState_TransportIsCued"},
        {"TState_Unknown", "TState_Unknown"},
        {"", "TState_Unknown"},
        {"\"\"", "TState_Unknown"},
        {"\" TState_TransportPlaying\"", "TState_Unknown"}, // not a name of the service's form
        {"whatever", "TState_Unknown"},
        {"TState_Recording<b>", "TState_Unknown"},
    };
    for (const auto& [spelled, name] : names)
        EXPECT_EQ(PTSLTransportState::nameForSpelling(QString::fromUtf8(spelled)), QLatin1String(name))
            << spelled;
}

TEST(PtslJson, TransportStateIsANumberOrAName)
{
    struct Case
    {
        const char* body;
        std::optional<qint32> expected; // none: the reply is refused
        // Left empty in the refused rows, where it is not compared.
        const char* name;
    };
    // A number is kept even when the table has no name for it, as 7 shows. 4294967296 is 2^32,
    // which cut to 32 bits would read as 0, the unknown state, so it has to be refused; 1.5 is
    // refused rather than rounded.
    const Case cases[] = {
        {.body = R"({"current_setting":1})", .expected = 1, .name = "TState_TransportPlaying"},
        {.body = R"({"current_setting":"TState_TransportPlaying"})",
            .expected = 1,
            .name = "TState_TransportPlaying"},
        {.body = R"({"current_setting":"TState_TransportRecording"})",
            .expected = 0,
            .name = "TState_TransportRecording"},
        {.body = R"({"current_setting":"whatever"})", .expected = 0, .name = "TState_Unknown"},
        {.body = R"({"current_setting":7,"other":true})", .expected = 7, .name = "UNKNOWN(7)"},
        {.body = R"({"current_setting":true})", .expected = std::nullopt, .name = ""},
        {.body = R"({"current_setting":4294967296})", .expected = std::nullopt, .name = ""},
        {.body = R"({"current_setting":1.5})", .expected = std::nullopt, .name = ""},
        {.body = R"({"current_setting":null})", .expected = std::nullopt, .name = ""},
        {.body = R"({})",
            .expected = 0,
            .name = "TState_Unknown"}, // the unknown state, left out as the default
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that the message of an earlier refused row cannot satisfy
        // the check for a later one.
        QString error;
        const auto decoded = PtslJson::decodeReply<PtslJson::TransportStateResponse>(c.body, &error);
        // Stops the test on a mismatch, because the lines below dereference decoded and must not
        // do so when it is empty.
        ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.body;
        if (c.expected) {
            EXPECT_EQ(decoded->currentSetting, *c.expected) << c.body;
            EXPECT_EQ(decoded->name, QLatin1String(c.name)) << c.body;
        } else {
            EXPECT_TRUE(error.contains(QLatin1String("current_setting")))
                << c.body << " " << error.toStdString();
        }
    }
}

// Proto3 JSON leaves out members that hold their default value; a null or a wrong type stays invalid.
TEST(PtslJson, AMissingMemberReadsAsItsDefault)
{
    QString error;
    EXPECT_EQ(PtslJson::decodeReply<PtslJson::RegisterConnectionResponse>("{}", &error)->sessionId, "");
    EXPECT_EQ(PtslJson::decodeReply<PtslJson::SessionNameResponse>("{}", &error)->sessionName, "");
    const auto none = PtslJson::decodeReply<PtslJson::GetMemoryLocationsResponse>("{}", &error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->memoryLocations.empty());
    EXPECT_EQ(none->total, 0);

    // A member that is present must have the right type; only its absence stands for the default.
    for (const char* invalid :
        {R"({"session_name":null})", R"({"session_name":5})", R"({"session_name":[]})"})
        EXPECT_FALSE(PtslJson::decodeReply<PtslJson::SessionNameResponse>(invalid, &error)) << invalid;
    // The check reaches into nested objects too: a total of "5" is a string and is not converted
    // to a number.
    for (const char* invalid : {R"({"memory_locations":null})", R"({"memory_locations":{}})",
             R"({"pagination_response":[]})", R"({"pagination_response":{"total":"5"}})"})
        EXPECT_FALSE(PtslJson::decodeReply<PtslJson::GetMemoryLocationsResponse>(invalid, &error)) << invalid;

    // The total is taken from the pagination object, not counted from the list: one location
    // arrives here while the total is 9.
    const auto paged = PtslJson::decodeReply<PtslJson::GetMemoryLocationsResponse>(
        R"({"memory_locations":[{"number":1}],"pagination_response":{"total":9,"pagination_request":{}}})",
        &error);
    ASSERT_TRUE(paged) << error.toStdString();
    EXPECT_EQ(paged->total, 9);
    EXPECT_EQ(
        PtslJson::decodeReply<PtslJson::GetMemoryLocationsResponse>(R"({"pagination_response":{}})", &error)
            ->total,
        0);
}

TEST(PtslJson, RepliesDecodeStrictlyWithOptionalKeys)
{
    QString error;
    // Unlike the session name, which falls back to empty text, a path that is missing at either
    // level stays nullopt, so callers can tell "no path" from an empty one.
    EXPECT_EQ(PtslJson::decodeReply<PtslJson::SessionPathResponse>(R"({})", &error)->path, std::nullopt);
    EXPECT_EQ(PtslJson::decodeReply<PtslJson::SessionPathResponse>(R"({"session_path":{}})", &error)->path,
        std::nullopt);
    EXPECT_EQ(
        PtslJson::decodeReply<PtslJson::SessionPathResponse>(R"({"session_path":{"path":"/a"}})", &error)
            ->path,
        QStringLiteral("/a"));
    EXPECT_FALSE(PtslJson::decodeReply<PtslJson::SessionPathResponse>(R"({"session_path":"/a"})", &error));

    const auto locations = PtslJson::decodeReply<PtslJson::GetMemoryLocationsResponse>(
        R"({"memory_locations":[{"number":3,"name":null},{"number":9007199254740993,"name":"x"}]})", &error);
    ASSERT_TRUE(locations);
    ASSERT_EQ(locations->memoryLocations.size(), 2u);
    // A null name is accepted and reads as absent, whereas a null session_name makes the whole
    // reply fail.
    EXPECT_EQ(locations->memoryLocations[0].name, std::nullopt);
    // The number is 2^53 + 1. Passing through a double would round it to 9007199254740992, the
    // number of a different location.
    EXPECT_EQ(locations->memoryLocations[1].number, 9007199254740993); // beyond a double's exact range
    // Location 0 arrives without its number.
    const auto zero = PtslJson::decodeReply<PtslJson::GetMemoryLocationsResponse>(
        R"({"memory_locations":[{"name":"x"}]})", &error);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->memoryLocations.at(0).number, 0);
    EXPECT_FALSE(PtslJson::decodeReply<PtslJson::GetMemoryLocationsResponse>(
        R"({"memory_locations":[{"number":"3"}]})", &error));
    EXPECT_FALSE(PtslJson::decodeReply<PtslJson::GetMemoryLocationsResponse>(R"([])", &error));

    // A wrongly typed session id is described without its value.
    EXPECT_FALSE(
        PtslJson::decodeReply<PtslJson::RegisterConnectionResponse>(R"({"session_id":12345})", &error));
    // The message still has to name the member at fault, so leaving out the value does not make it
    // useless.
    EXPECT_TRUE(error.contains(QLatin1String("session_id")));
    EXPECT_FALSE(error.contains(QLatin1String("12345"))) << error.toStdString();
}

TEST(PtslJson, ErrorsThatAreNotWarnings)
{
    struct Case
    {
        const char* text;
        // One entry for each error that is not a warning, in the order of the reply. An error
        // without a message gets a fixed text, so it still counts.
        QStringList messages;
        // Not parallel to messages: an error without a type adds nothing here, so the same index
        // in both lists need not mean the same error.
        QStringList types;
    };
    // An empty errors list means no errors, but text that is not JSON, lacks the list or has a
    // wrongly typed is_warning comes back whole as a single message, so a failure is never lost. A
    // wrongly typed command_error_type, such as 12, is milder: the type is dropped and the message
    // "N" stays.
    const Case cases[] = {
        {.text = R"({"errors":[{"command_error_message":"W","is_warning":true}]})",
            .messages = {},
            .types = {}},
        {.text = R"({"errors":[]})", .messages = {}, .types = {}},
        {.text
            = R"({"errors":[{"command_error_message":"A"},{"is_warning":false},{"command_error_message":"W","is_warning":true},{"command_error_message":"B"}]})",
            .messages = {"A", "Unknown SDK command error.", "B"},
            .types = {}},
        {.text = "oops", .messages = {"oops"}, .types = {}},
        {.text = R"({"foo":1})", .messages = {R"({"foo":1})"}, .types = {}},
        {.text = R"({"errors":[{"is_warning":"yes"}]})",
            .messages = {R"({"errors":[{"is_warning":"yes"}]})"},
            .types = {}},
        // The service's types of error, from the errors that count.
        {.text
            = R"({"errors":[{"command_error_type":"PT_NoOpenedSession","command_error_message":"None open"}]})",
            .messages = {"None open"},
            .types = {"PT_NoOpenedSession"}},
        {.text
            = R"({"errors":[{"command_error_type":"SDK_SessionIdParseError"},{"command_error_type":"PT_Other","is_warning":true}]})",
            .messages = {"Unknown SDK command error."},
            .types = {"SDK_SessionIdParseError"}},
        {.text = R"({"errors":[{"command_error_type":12,"command_error_message":"N"}]})",
            .messages = {"N"},
            .types = {}},
    };
    for (const Case& c : cases) {
        const PtslJson::NonWarningErrors errors = PtslJson::parseNonWarningErrors(QString::fromUtf8(c.text));
        EXPECT_EQ(errors.messages, c.messages) << c.text;
        EXPECT_EQ(errors.types, c.types) << c.text;
    }
}

TEST(PtslJson, RequestBodiesRefuseValuesJsonCannotCarry)
{
    EXPECT_EQ(PtslJson::requestBodyText(QJsonObject{{"number", 7}}), QByteArray(R"({"number":7})"));
    // Whole numbers beyond a double's exact range stay exact, or a cue would select another location.
    EXPECT_EQ(PtslJson::requestBodyText(QJsonObject{{"number", qint64(9007199254740993)}}),
        QByteArray(R"({"number":9007199254740993})"));
    // The lowest 64-bit value must come out digit by digit, with its sign and without an exponent.
    EXPECT_EQ(PtslJson::requestBodyText(QJsonObject{{"number", std::numeric_limits<qint64>::min()}}),
        QByteArray(R"({"number":-9223372036854775808})"));
    // JSON has no way to write NaN or infinity. One such value refuses the whole body, however
    // deep it sits: here inside a nested object, below after a valid array element.
    EXPECT_EQ(PtslJson::requestBodyText(QJsonObject{{"a", QJsonObject{{"b", std::nan("")}}}}), std::nullopt);
    EXPECT_EQ(PtslJson::requestBodyText(QJsonObject{{"a", QJsonArray{1, INFINITY}}}), std::nullopt);
}

} // namespace
