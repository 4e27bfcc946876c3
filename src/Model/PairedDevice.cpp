/*
 * Maps a paired device to and from a JSON object of five members.
 */
#include "Model/PairedDevice.h"

using rurire::json::Codec;
using rurire::json::ObjectReader;
using rurire::json::ObjectWriter;

PairedDevice Codec<PairedDevice>::read(const QJsonValue& value)
{
    const ObjectReader r(value);
    // These keys must stay equal to those in write: one renamed on a single side leaves read
    // asking for a member that write never made.
    return {.deviceId = r.required<QString>("deviceId"),
        .deviceName = r.required<QString>("deviceName"),
        .tokenHash = r.required<QString>("tokenHash"),
        .pairedAt = r.required<QDateTime>("pairedAt"),
        .lastSeenAt = r.required<QDateTime>("lastSeenAt")};
}

QJsonValue Codec<PairedDevice>::write(const PairedDevice& value)
{
    return ObjectWriter()
        .set("deviceId", value.deviceId)
        .set("deviceName", value.deviceName)
        .set("tokenHash", value.tokenHash)
        .set("pairedAt", value.pairedAt)
        .set("lastSeenAt", value.lastSeenAt);
}
