#pragma once

// The outcomes that the coordinator's operations hand to the server's routes. They have no JSON form: a
// route turns them into a RurireCommandResponse or a RurireErrorResponse.

#include "Model/RurireErrorCodes.h"

#include <QString>

#include <optional>

// The outcome of a remote command: a song trigger, a MIDI-note trigger, a transport trigger or a global
// command.
struct RurireCommandResult
{
    bool ok = false;
    QString message;
    std::optional<RurireErrorCode> errorCode; // absent on success
    std::optional<qint64> memoryLocation;
    std::optional<QString> songTitle;

    bool operator==(const RurireCommandResult&) const = default;
};

// The outcome of one MIDI note send. The four note fields are present once a trigger was chosen and passed
// the send's checks.
struct MidiTriggerResult
{
    bool ok = false;
    QString message;
    std::optional<RurireErrorCode> errorCode; // absent on success
    std::optional<QString> songTitle;
    std::optional<qint64> note;
    std::optional<qint64> channel;
    std::optional<qint64> velocity;
    std::optional<qint64> durationMs;

    bool operator==(const MidiTriggerResult&) const = default;
};

// The outcome of a library or set-list sync.
struct SetlistSyncResult
{
    bool ok = false;
    QString message;
    std::optional<RurireErrorCode> errorCode; // absent on success

    bool operator==(const SetlistSyncResult&) const = default;
};
