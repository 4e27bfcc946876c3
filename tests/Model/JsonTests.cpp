/*
 * Checks the JSON layer from both sides: strict decoding into typed values with an error that
 * names the failing path, and compact and indented encoding. A small Sample type with its own
 * Codec drives the reading rules, while the app's library models and hand-built values drive the
 * writers. The writers are held against Qt's own types and its indented output, so key order,
 * escapes and number forms have an independent reference. Integers and dates get extra cases at
 * the edges of their ranges, where a value could be altered or become unreadable.
 */
#include "Model/Json.h"
#include "Model/RurireModels.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>
#include <limits>
#include <string>
#include <utility>

using namespace rurire::json;

namespace {

// Has one member for each rule under test: a required text, an optional 64-bit integer and a
// required list whose numbers must fit in a byte.
struct Sample
{
    QString name;
    std::optional<qint64> count;
    std::vector<quint8> bytes;
};

} // namespace

// A specialisation has to stand outside the unnamed namespace and come before the first encode or
// decode of Sample, hence the break between the two namespace blocks.
template <> struct rurire::json::Codec<Sample>
{
    static Sample read(const QJsonValue& value)
    {
        // Only the keys asked for here are looked at, so an unknown key in the object does no
        // harm. For required() a null counts as missing; for optional() it gives no value.
        const ObjectReader r(value);
        return {r.required<QString>("name"), r.optional<qint64>("count"),
            r.required<std::vector<quint8>>("bytes")};
    }
    static QJsonValue write(const Sample& value)
    {
        // An empty count leaves its key out altogether instead of writing null.
        return ObjectWriter().set("name", value.name).set("count", value.count).set("bytes", value.bytes);
    }
};

namespace {

struct DecodeCase
{
    const char* json;
    bool decodes;
    // The start of the expected error, such as bytes[1] for the second list element. It is null
    // when the case decodes or when only the refusal matters.
    const char* failurePath;
};

// GoogleTest finds this by argument type and shows the JSON text in its output; without it, the
// struct would be printed as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.json;
}

class SampleDecoding : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(SampleDecoding, FollowsTheStrictRules)
{
    QString error;
    const std::optional<Sample> sample = decodeBytes<Sample>(GetParam().json, &error);
    EXPECT_EQ(sample.has_value(), GetParam().decodes) << GetParam().json << " " << error.toStdString();
    if (!GetParam().decodes && GetParam().failurePath) {
        EXPECT_TRUE(error.startsWith(QLatin1String(GetParam().failurePath))) << error.toStdString();
    }
}

// The bounds come in pairs: 9223372036854775807 decodes and one more is refused, and likewise 255
// and 256 for a byte. 12.0 and 1e2 count as whole numbers, but text and booleans are not
// converted.
INSTANTIATE_TEST_SUITE_P(Cases, SampleDecoding,
    testing::Values(DecodeCase{R"({"name":"a","bytes":[]})", true, nullptr},
        DecodeCase{R"({"name":"a","bytes":[],"unknown":{"x":null}})", true, nullptr},
        DecodeCase{R"({"name":"a","count":null,"bytes":[]})", true, nullptr},
        DecodeCase{R"({"name":"a","count":12.0,"bytes":[1e2]})", true, nullptr},
        DecodeCase{R"({"name":"a","count":9223372036854775807,"bytes":[]})", true, nullptr},
        DecodeCase{R"({"name":"a","count":-9223372036854775808,"bytes":[]})", true, nullptr},
        DecodeCase{R"({"name":"a","count":9223372036854775808,"bytes":[]})", false, "count"},
        DecodeCase{R"({"name":"a","count":-9223372036854775809,"bytes":[]})", false, "count"},
        DecodeCase{R"({"name":"a","count":1.5,"bytes":[]})", false, "count"},
        DecodeCase{R"({"name":"a","count":"12","bytes":[]})", false, "count"},
        DecodeCase{R"({"name":"a","count":true,"bytes":[]})", false, "count"},
        DecodeCase{R"({"bytes":[]})", false, "name: missing"},
        DecodeCase{R"({"name":null,"bytes":[]})", false, "name: missing"},
        DecodeCase{R"({"name":5,"bytes":[]})", false, "name"}, DecodeCase{R"({"name":"a"})", false, "bytes"},
        DecodeCase{R"({"name":"a","bytes":{}})", false, "bytes"},
        DecodeCase{R"({"name":"a","bytes":[0,255]})", true, nullptr},
        DecodeCase{R"({"name":"a","bytes":[0,256]})", false, "bytes[1]"},
        DecodeCase{R"({"name":"a","bytes":[-1]})", false, "bytes[0]"},
        DecodeCase{R"({"name":"a","bytes":[null]})", false, "bytes[0]"}, DecodeCase{R"([])", false, nullptr},
        DecodeCase{R"("x")", false, nullptr}, DecodeCase{"{", false, nullptr},
        DecodeCase{"", false, nullptr}));

// A number written with a fraction or an exponent is read from its text: a whole value within the 64-bit
// range exactly, anything else refused as the plain literal of its value is.
TEST(JsonReading, WholeNumbersWithAFractionOrAnExponentAreReadExactly)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    struct Case
    {
        const char* number;
        // No value means that the whole decode must fail, not that count comes back empty.
        std::optional<qint64> read;
    };
    // 9007199254740993 is 2^53 + 1, which a double would round to an even neighbour, so these
    // cases fail if a number passes through one. Moving the point in -92233720368547758.08e2 by
    // two places gives exactly the smallest value, and .09e2 falls one below it. Tiny remainders
    // such as 1e-400 must not be rounded to 0, while a zero stays 0 under a huge exponent.
    const Case cases[] = {
        {"9007199254740993", 9007199254740993},
        {"9007199254740993.0", 9007199254740993},
        {"9007199254740993e0", 9007199254740993},
        {"900719925474099.3e1", 9007199254740993},
        {"90071992547409930E-1", 9007199254740993},
        {"-9007199254740993.000", -9007199254740993},
        {"9223372036854775807.0", largest},
        {"922337203685477580.7e1", largest},
        {"-9223372036854775808.0", smallest},
        {"-92233720368547758.08e2", smallest},
        {"9223372036854775808.0", std::nullopt},
        {"-9223372036854775809.0", std::nullopt},
        {"-92233720368547758.09e2", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"-18446744073709551616", std::nullopt},
        {"12.0", 12},
        {"1e2", 100},
        {"1E+2", 100},
        {"100e-2", 1},
        {"-0.0", 0},
        {"0e99999999999999999999", 0},
        {"1.5", std::nullopt},
        {"-1.5", std::nullopt},
        {"9007199254740993.5", std::nullopt},
        {"-9223372036854775807.5", std::nullopt},
        {"1.0000000000000000001", std::nullopt},
        {"1e-400", std::nullopt},
        {"1e400", std::nullopt},
        {"1e19", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const QByteArray json = QByteArray(R"({"name":"a","count":)") + c.number + R"(,"bytes":[]})";
        const std::optional<Sample> sample = decodeBytes<Sample>(json);
        EXPECT_EQ(sample.has_value(), c.read.has_value());
        if (sample && c.read) {
            EXPECT_EQ(sample->count, c.read);
        }
    }
}

// Text that is not JSON is reported where it goes wrong as sent, before any number is read exactly.
TEST(JsonReading, AParseErrorAfterAnExactNumberKeepsItsOffset)
{
    const QByteArray json = R"({"count":1.000000e0,"bytes":[] x})";
    QString error;
    EXPECT_FALSE(decodeBytes<Sample>(json, &error));
    // Qt parses the same bytes to supply the expected offset. If 1.000000e0 were shortened to 1
    // before the error was found, the reported offset would be 9 too small.
    QJsonParseError qt;
    QJsonDocument::fromJson(json, &qt);
    EXPECT_TRUE(error.endsWith(QStringLiteral("at offset %1").arg(qt.offset))) << error.toStdString();
}

TEST(JsonWriting, LeavesAbsentOptionalsOutAndNeverWritesNull)
{
    // The keys come out sorted, with bytes ahead of name, although the Codec sets name first.
    const QByteArray json = compact(encode(Sample{QStringLiteral("a"), std::nullopt, {1, 2}}));
    EXPECT_EQ(json, R"({"bytes":[1,2],"name":"a"})");
    EXPECT_FALSE(json.contains("null"));
}

TEST(JsonWriting, WritesLargeIntegersExactly)
{
    const qint64 large = 9007199254740993; // not representable as a double
    const QByteArray json = compact(encode(Sample{QStringLiteral("a"), large, {}}));
    EXPECT_TRUE(json.contains("9007199254740993")) << json.toStdString();
    EXPECT_EQ(decodeBytes<Sample>(json)->count, large);
}

TEST(JsonWriting, PrettyFormSortsKeys)
{
    const QByteArray json = pretty(ObjectWriter().set("zeta", 1).set("alpha", 2).object());
    EXPECT_LT(json.indexOf("alpha"), json.indexOf("zeta"));
    EXPECT_TRUE(json.contains('\n'));
}

TEST(JsonWriting, TheCompactWriterPutsMembersInKeyOrderWhateverOrderTheyAreSetIn)
{
    // Each order of the same members, with a text that grows and shrinks the members before it.
    const QString text = QStringLiteral("\"é\" \U0001F3B8");
    const std::vector<MemoryLocation> nested{{2, QStringLiteral("Verse")}};
    using Set = std::function<void(CompactObjectWriter&)>;
    // The lambdas refer to text and nested, which must outlive the loop below. Alpha and alphabet
    // share a prefix, so the order must also hold where one key is the start of another.
    const std::vector<std::pair<const char*, Set>> members{
        {"beta", [&](CompactObjectWriter& w) { w.set("beta", text); }},
        {"alpha", [](CompactObjectWriter& w) { w.set("alpha", qint64(-7)); }},
        {"delta", [&](CompactObjectWriter& w) { w.set("delta", nested); }},
        {"gamma", [](CompactObjectWriter& w) { w.set("gamma", true); }},
        {"alphabet", [](CompactObjectWriter& w) { w.set("alphabet", std::optional<int>(3)); }}};
    // QJsonObject keeps its keys sorted, which makes its compact form the reference for every
    // order.
    const QJsonObject expected{{QStringLiteral("alpha"), -7}, {QStringLiteral("alphabet"), 3},
        {QStringLiteral("beta"), text},
        {QStringLiteral("delta"),
            QJsonArray{QJsonObject{
                {QStringLiteral("name"), QStringLiteral("Verse")}, {QStringLiteral("number"), 2}}}},
        {QStringLiteral("gamma"), true}};
    // Indexes into members. The first row is already key order, alpha, alphabet, beta, delta,
    // gamma; the second is its exact reverse, so that each new member belongs before all the
    // earlier ones.
    const std::vector<std::vector<int>> orders{
        {1, 4, 0, 2, 3}, {3, 2, 0, 4, 1}, {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 0, 3, 1, 4}};
    for (const std::vector<int>& order : orders) {
        std::string named;
        CompactObjectWriter writer;
        for (const int i : order) {
            named += std::string(members[std::size_t(i)].first) + ' ';
            members[std::size_t(i)].second(writer);
        }
        SCOPED_TRACE(named);
        EXPECT_EQ(compact(CompactJson(writer)), compact(expected));
    }
}

QByteArray qtIndented(const QJsonValue& value)
{
    // A QJsonDocument takes only an array or an object as its root. Any other value would turn
    // into an empty object here, so pass only those two kinds.
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
}

// Text that needs every kind of escape, multi-byte UTF-8 and surrogates, paired and lone.
QString awkwardText()
{
    QString text = QStringLiteral("quote \" backslash \\ slash / tab\t DEL \x7f é ü 日本 ");
    // Adds all 32 control characters, NUL included. They are appended singly because fromUtf16()
    // without a length stops at the first NUL.
    for (char16_t c = 0; c < 0x20; ++c)
        text += QChar(c);
    text += QString::fromUtf16(u"\U0001F3B8 lone high \xD83C then low \xDF78 high at end \xD83D");
    return text;
}

TEST(JsonWriting, PrettyFormIsByteForByteWhatQtWrites)
{
    const QString text = awkwardText();
    const MidiTrigger midi{true, 255, text, 16, 0, std::numeric_limits<qint64>::min()};
    // Full gives each member a value, with the largest and smallest 64-bit integers among them,
    // while bare sets only the first two. Together they cover members that are written and members
    // that are left out.
    const CachedSongTrigger full{text, QStringLiteral("Ärger \"live\""), QStringLiteral(""),
        std::numeric_limits<qint64>::max(), midi,
        CachedSongSegue{true, text, midi, -1, GlobalCommandAction::next},
        QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC)};
    const CachedSongTrigger bare{QStringLiteral("s2"), QStringLiteral("Bare"), {}, {}, {}, {}, {}};
    const CachedSongLibrary withCues{text, QStringLiteral("band"), QStringLiteral("Die Ärzte"),
        std::vector<CachedLibraryCue>{{QStringLiteral("c1"), QStringLiteral("intro"), text, midi,
            9007199254740993, GlobalCommandAction::stop}},
        {full, bare}, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)};
    CachedSongLibrary emptyLists = withCues;
    // Makes the cue list present but empty, which is written as an empty array and not left out
    // like an absent one.
    emptyLists.cues.emplace();
    emptyLists.songs.clear();

    QJsonObject nested{{QStringLiteral("null"), QJsonValue::Null},
        {QStringLiteral("empty array"), QJsonArray()}, {QStringLiteral("empty object"), QJsonObject()},
        {text, QJsonArray{QJsonArray(), QJsonObject(), QJsonArray{QJsonObject{{QStringLiteral("a"), 1}}}}}};
    // Some values appear both as a double and as a qint64, such as 1e15 and 1e18, because Qt
    // stores the two differently and may print them differently. JSON has no form for infinity or
    // NaN, for which Qt writes null.
    const QJsonArray numbers{0, -0.0, 0.5, -1.25, 1e-7, 1e15, 1e21, 123456789.125, 1.0 / 3,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(), qQNaN(), qint64(1e15),
        1e18, qint64(1e18), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), -42, true,
        false};
    nested.insert(QStringLiteral("numbers"), numbers);

    const std::vector<QJsonValue> values{encode(withCues), encode(emptyLists),
        encode(std::vector<CachedSongTrigger>{full, bare}), nested, numbers, QJsonArray(), QJsonObject(),
        QJsonArray{nested}};
    for (const QJsonValue& value : values)
        EXPECT_EQ(pretty(value), qtIndented(value)) << qtIndented(value).toStdString();
    // Matching Qt's bytes does not show that the models can be read back, so one full library also
    // makes the round trip.
    EXPECT_EQ(decodeBytes<CachedSongLibrary>(pretty(encode(withCues))), withCues);
}

TEST(JsonReading, DatesAreStrictIsoText)
{
    EXPECT_NO_THROW(decode<QDateTime>(QStringLiteral("2024-05-01T12:34:56Z")));
    EXPECT_THROW(decode<QDateTime>(QStringLiteral("2024-05-01")), DecodeError);
    EXPECT_THROW(decode<QDateTime>(QJsonValue(1714566896)), DecodeError);
    // Valid as text, but an hour behind UTC puts it in year 10000, which the written form cannot
    // hold.
    EXPECT_THROW(decode<QDateTime>(QStringLiteral("9999-12-31T23:59:59-01:00")), DecodeError);
}

TEST(JsonWriting, ADateTheReaderCouldNotReadBackIsNeverWritten)
{
    // The last second that can be written; one more reaches year 10000, and encoding raises an
    // error instead of storing text that a later load would refuse.
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(encode(last), QJsonValue(QStringLiteral("9999-12-31T23:59:59Z")));
    EXPECT_THROW(encode(last.addSecs(1)), EncodeError);
    EXPECT_THROW(encode(QDateTime()), EncodeError);
}

} // namespace
