#pragma once

// The JSON inside scripting envelopes: request bodies and the reply records the client reads.
// Reply keys are matched exactly; a required key that is missing, null or of the wrong type fails the
// decode, an optional one that is missing or null has no value, and other keys are ignored. Failure
// descriptions name keys and types but never quote a value, since a reply may carry the session id.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace PtslJson {

// The compact text of a request body; none when the object holds a value JSON cannot carry (a NaN or an
// infinity).
std::optional<QByteArray> requestBodyText(const QJsonObject& body);

struct RegisterConnectionResponse
{
    QString sessionId;
};

struct SessionNameResponse
{
    QString sessionName;
};

struct SessionPathResponse
{
    std::optional<QString> path; // "session_path"."path"
};

struct SDKMemoryLocation
{
    qint64 number = 0;
    std::optional<QString> name;
};

struct GetMemoryLocationsResponse
{
    std::vector<SDKMemoryLocation> memoryLocations;
};

struct TransportStateResponse
{
    qint32 currentSetting = 0; // a number, or a name turned into one
};

// Each returns the record, or none with a description of the failure in *error.
template <typename Record> std::optional<Record> decodeReply(const QByteArray& body, QString* error);

// The messages of the errors that are not warnings, in order. Text that is not a list of errors is
// itself the one message.
QStringList parseNonWarningErrors(const QString& errorJson);

} // namespace PtslJson
