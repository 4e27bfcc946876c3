#pragma once

// How an operation's outcome is recorded: the command in lastCommand, the error in lastError, a line in the
// log. Shared by the coordinator and its parts. Main thread.

#include "Coordinator/RurirePublished.h"
#include "Model/RurireLogger.h"

#include <QString>

#include <optional>

class RurireCommandRecord
{
public:
    using LogAt = void (RurireLogger::*)(const QString& message);

    RurireCommandRecord(RurirePublished& published, RurireLogger& logger);

    void setLastError(const std::optional<QString>& error);
    // An operation that went through: names the command in lastCommand and clears lastError; the second
    // form then logs `logLine` through `logAt` (&RurireLogger::info or &RurireLogger::warning).
    void recordSuccess(const QString& command);
    void recordSuccess(const QString& command, LogAt logAt, const QString& logLine);
    // A refused or failed operation: `error` goes to lastError and `logLine` to the log through `logAt`
    // (&RurireLogger::warning or &RurireLogger::error); recordFailedCommand names the command in lastCommand
    // first, recordError leaves lastCommand as it is.
    void recordFailedCommand(
        const QString& command, const QString& error, LogAt logAt, const QString& logLine);
    void recordError(const QString& error, LogAt logAt, const QString& logLine);
    // A failed MIDI start's error, which lastError is known to hold until another is set.
    void recordMidiStartFailure(const QString& error, const QString& logLine);
    bool lastErrorIsMidiStartFailure() const { return m_lastErrorIsMidiStartFailure; }

private:
    RurirePublished& m_published;
    RurireLogger& m_logger;
    bool m_lastErrorIsMidiStartFailure = false;
};
