#pragma once

// The JSON inside scripting envelopes: request bodies and the reply records the client reads.
// Reply keys are matched exactly. The service writes its bodies as proto3 JSON, which leaves out a member
// that holds its default value: a missing member of a reply body reads as that default (empty text, empty
// list, 0), while a null or a value of the wrong type fails the decode. Optional members have no value
// when missing or null, and other keys are ignored. Failure descriptions name keys and types but never
// quote a value, since a reply may carry the session id.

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
    qint64 total = 0; // "pagination_response"."total": how many locations there are in all pages
};

struct TransportStateResponse
{
    qint32 currentSetting = 0; // a number, or a name turned into one; 0 (unknown) when missing
    QString name; // the state's name to show; a state the name table lacks keeps the service's name
};

// Each returns the record, or none with a description of the failure in *error.
template <typename Record> std::optional<Record> decodeReply(const QByteArray& body, QString* error);

// The errors of a reply that are not warnings: their messages in order, and the types the service gave
// them ("command_error_type", such as "PT_NoOpenedSession"). Text that is not a list of errors is itself
// the one message, without a type.
struct NonWarningErrors
{
    QStringList messages;
    QStringList types;
};
NonWarningErrors parseNonWarningErrors(const QString& errorJson);

} // namespace PtslJson
