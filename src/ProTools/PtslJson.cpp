/*
 * Converts between JSON and the records of the scripting client. Outgoing bodies are checked for
 * values JSON can't hold and then written compactly; incoming ones go through decodeReply, which
 * picks the Codec specialization of the record, and each codec reads its members through an
 * ObjectReader. Error texts take their own way through parseNonWarningErrors, which yields
 * messages even when the text can't be decoded. A codec that reads another record must stand after
 * that record's own specialization.
 */
#include "ProTools/PtslJson.h"

#include "Model/Json.h"
#include "ProTools/PtslNames.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

using rurire::json::Codec;
using rurire::json::DecodeError;
using rurire::json::ObjectReader;

namespace PtslJson {

namespace {

// Walks the value recursively and stops at the first part that JSON can't express. Empty arrays
// and objects pass, as do strings, booleans and null.
bool isWritable(const QJsonValue& value)
{
    // NaN and the infinities have no JSON form; one of them anywhere in a body makes the whole
    // body unwritable.
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(
            array.begin(), array.end(), [](const QJsonValue& element) { return isWritable(element); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(
            object.begin(), object.end(), [](const QJsonValue& member) { return isWritable(member); });
    }
    return !value.isUndefined();
}

struct CommandError
{
    std::optional<QString> commandErrorMessage;
    std::optional<bool> isWarning;
    std::optional<QString> commandErrorType;
};

struct ResponseError
{
    std::vector<CommandError> errors;
};

struct FileLocation
{
    std::optional<QString> path;
};

struct PaginationResponse
{
    qint64 total = 0;
};

// A member that proto3 JSON left out holds its default value; one that is there must have its type.
template <typename T> T memberOrDefault(const ObjectReader& reader, const char* key)
{
    // Only an absent member gets the default, so {} gives a number of 0, an empty text or an empty
    // list, while a member of the wrong type still fails in required().
    if (reader.object().value(QLatin1String(key)).isUndefined())
        return T{};
    return reader.required<T>(key);
}

} // namespace

} // namespace PtslJson

using namespace PtslJson;

template <> struct rurire::json::Codec<SDKMemoryLocation>
{
    static SDKMemoryLocation read(const QJsonValue& value)
    {
        const ObjectReader reader(value);
        // A location without a "number" is read as number 0; one without a name stays nameless
        // instead of getting an empty name.
        return {memberOrDefault<qint64>(reader, "number"), reader.optional<QString>("name")};
    }
};

template <> struct rurire::json::Codec<CommandError>
{
    static CommandError read(const QJsonValue& value)
    {
        const ObjectReader reader(value);
        // The type is only looked at: one written as a number names nothing the client acts on, and must
        // not cost the reply its messages.
        const QJsonValue type = reader.object().value(QLatin1String("command_error_type"));
        return {reader.optional<QString>("command_error_message"), reader.optional<bool>("is_warning"),
            type.isString() ? std::optional<QString>(type.toString()) : std::nullopt};
    }
};

template <> struct rurire::json::Codec<RegisterConnectionResponse>
{
    static RegisterConnectionResponse read(const QJsonValue& value)
    {
        // A missing id becomes an empty text here and not a decoding failure;
        // PtslConnection::registerConnection() then reports it as a failed registration.
        return {memberOrDefault<QString>(ObjectReader(value), "session_id")};
    }
};

template <> struct rurire::json::Codec<SessionNameResponse>
{
    static SessionNameResponse read(const QJsonValue& value)
    {
        return {memberOrDefault<QString>(ObjectReader(value), "session_name")};
    }
};

template <> struct rurire::json::Codec<FileLocation>
{
    static FileLocation read(const QJsonValue& value)
    {
        return {ObjectReader(value).optional<QString>("path")};
    }
};

template <> struct rurire::json::Codec<SessionPathResponse>
{
    static SessionPathResponse read(const QJsonValue& value)
    {
        const std::optional<FileLocation> location
            = ObjectReader(value).optional<FileLocation>("session_path");
        // A reply without a location and a location without a path give the same result, no path.
        return {location ? location->path : std::nullopt};
    }
};

template <> struct rurire::json::Codec<PaginationResponse>
{
    static PaginationResponse read(const QJsonValue& value)
    {
        return {memberOrDefault<qint64>(ObjectReader(value), "total")};
    }
};

template <> struct rurire::json::Codec<GetMemoryLocationsResponse>
{
    static GetMemoryLocationsResponse read(const QJsonValue& value)
    {
        const ObjectReader reader(value);
        // Without pagination the total is 0, so MemoryLocationListing::add() takes the page and
        // asks for no more.
        return {memberOrDefault<std::vector<SDKMemoryLocation>>(reader, "memory_locations"),
            memberOrDefault<PaginationResponse>(reader, "pagination_response").total};
    }
};

// "current_setting" is read as a 32-bit number first, then as a name; when neither fits, the failure is the
// name attempt's. Left out, it is the unknown state 0.
template <> struct rurire::json::Codec<TransportStateResponse>
{
    static TransportStateResponse read(const QJsonValue& value)
    {
        const ObjectReader reader(value);
        const QJsonValue setting = reader.object().value(QLatin1String("current_setting"));
        if (setting.isUndefined())
            return {PTSLTransportState::unknown, PTSLTransportState::name(PTSLTransportState::unknown)};
        if (setting.isDouble()) {
            try {
                // Reading 64 bits first lets the range be checked before narrowing: 2147483648 is
                // one above the 32-bit maximum and would otherwise turn into another state's
                // number.
                const qint64 number = Codec<qint64>::read(setting);
                if (number >= std::numeric_limits<qint32>::min()
                    && number <= std::numeric_limits<qint32>::max())
                    return {qint32(number), PTSLTransportState::name(qint32(number))};
            } catch (const DecodeError&) {
            }
        }
        // Reached by a setting that is not a number, and by a number that was refused above. The
        // swallowed DecodeError doesn't matter, since this read fails on a number with its own
        // error.
        const QString spelled = reader.required<QString>("current_setting");
        return {PTSLTransportState::valueForName(spelled), PTSLTransportState::nameForSpelling(spelled)};
    }
};

template <> struct rurire::json::Codec<ResponseError>
{
    static ResponseError read(const QJsonValue& value)
    {
        // The list is required, so an error text that is valid JSON but has no "errors" fails to
        // decode and is then reported whole by parseNonWarningErrors().
        return {ObjectReader(value).required<std::vector<CommandError>>("errors")};
    }
};

namespace PtslJson {

std::optional<QByteArray> requestBodyText(const QJsonObject& body)
{
    // The check comes before writing so that the caller learns of a bad value through the empty
    // result; sendRaw() turns that into a failed command and sends nothing.
    if (!isWritable(body))
        return std::nullopt;
    return rurire::json::compact(body);
}

template <typename Record> std::optional<Record> decodeReply(const QByteArray& body, QString* error)
{
    return rurire::json::decodeBytes<Record>(body, error);
}

// The template's body is visible only in this source file, so each record that other files decode
// needs an instantiation here, or the program won't link.
template std::optional<RegisterConnectionResponse> decodeReply<RegisterConnectionResponse>(
    const QByteArray&, QString*);
template std::optional<SessionNameResponse> decodeReply<SessionNameResponse>(const QByteArray&, QString*);
template std::optional<SessionPathResponse> decodeReply<SessionPathResponse>(const QByteArray&, QString*);
template std::optional<GetMemoryLocationsResponse> decodeReply<GetMemoryLocationsResponse>(
    const QByteArray&, QString*);
template std::optional<TransportStateResponse> decodeReply<TransportStateResponse>(
    const QByteArray&, QString*);

NonWarningErrors parseNonWarningErrors(const QString& errorJson)
{
    const std::optional<ResponseError> decoded = rurire::json::decodeBytes<ResponseError>(errorJson.toUtf8());
    // An undecodable text becomes the one message, without a type, so that the failure still
    // reaches the caller in the service's own words.
    if (!decoded)
        return {{errorJson}, {}};
    NonWarningErrors found;
    for (const CommandError& error : decoded->errors) {
        // An error that doesn't say whether it is a warning counts as a real one. If all are
        // warnings, both lists stay empty and PtslConnection::checkReply() goes on to judge the
        // task status.
        if (error.isWarning.value_or(false))
            continue;
        found.messages.append(
            error.commandErrorMessage.value_or(QStringLiteral("Unknown SDK command error.")));
        // Types are added only where present, so the two lists can differ in length and must not
        // be paired by index: two errors of which only the second has a type give two messages and
        // one type.
        if (error.commandErrorType)
            found.types.append(*error.commandErrorType);
    }
    return found;
}

} // namespace PtslJson
