/*
 * Exercises the JSON codecs in both directions, with a small sample type and with dates. The codec
 * defined here for the sample serves both the decoding table and the writing tests, so they check
 * the same field rules. A failed decodeBytes gives an empty optional and an error text, while
 * decode and encode throw.
 */
#include "Doruri/Model/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace rurire::json;

namespace {

// One field of each kind the rules tell apart: required text, an optional integer and an array
// whose elements have a narrow range.
struct Sample
{
    QString name;
    std::optional<qint64> count;
    std::vector<quint8> bytes;
};

} // namespace

// Stands outside the unnamed namespace because a specialisation must be declared in a namespace
// that encloses its template.
template <> struct rurire::json::Codec<Sample>
{
    static Sample read(const QJsonValue& value)
    {
        const ObjectReader r(value);
        // The values fill Sample by position, so their order must follow its fields.
        return {r.required<QString>("name"), r.optional<qint64>("count"),
            r.required<std::vector<quint8>>("bytes")};
    }
    static QJsonValue write(const Sample& value)
    {
        return ObjectWriter().set("name", value.name).set("count", value.count).set("bytes", value.bytes);
    }
};

namespace {

struct DecodeCase
{
    const char* json;
    bool decodes;
    // The start of the expected error text; nullptr leaves the text unchecked.
    const char* failurePath;
};

// GoogleTest finds this by argument-dependent lookup and names a case by its JSON text.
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

// The count cases sit on both edges of qint64: 9223372036854775807 decodes and one more fails.
// Whole numbers may be written as 12.0 or 1e2. Null counts as absent, which is fine for count but
// fails for name. Array errors carry a zero-based index, so [0,256] fails at bytes[1].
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

TEST(JsonWriting, LeavesAbsentOptionalsOutAndNeverWritesNull)
{
    const QByteArray json = compact(encode(Sample{QStringLiteral("a"), std::nullopt, {1, 2}}));
    // Keys come out sorted, so bytes precedes name although the codec sets name first.
    EXPECT_EQ(json, R"({"bytes":[1,2],"name":"a"})");
    EXPECT_FALSE(json.contains("null"));
}

TEST(JsonWriting, WritesLargeIntegersExactly)
{
    // This is 2^53 + 1; a trip through a double would give 9007199254740992.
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

TEST(JsonReading, DatesAreStrictIsoText)
{
    EXPECT_NO_THROW(decode<QDateTime>(QStringLiteral("2024-05-01T12:34:56Z")));
    EXPECT_THROW(decode<QDateTime>(QStringLiteral("2024-05-01")), DecodeError);
    EXPECT_THROW(decode<QDateTime>(QJsonValue(1714566896)), DecodeError);
    // With its offset applied this is 00:59:59 UTC on 1 January 10000, past the last year
    // accepted.
    EXPECT_THROW(decode<QDateTime>(QStringLiteral("9999-12-31T23:59:59-01:00")), DecodeError);
}

TEST(JsonWriting, ADateTheReaderCouldNotReadBackIsNeverWritten)
{
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(encode(last), QJsonValue(QStringLiteral("9999-12-31T23:59:59Z")));
    // One second later is year 10000, which is refused just as an invalid date is.
    EXPECT_THROW(encode(last.addSecs(1)), EncodeError);
    EXPECT_THROW(encode(QDateTime()), EncodeError);
}

} // namespace
