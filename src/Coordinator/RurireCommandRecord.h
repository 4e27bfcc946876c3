#pragma once

// How an operation's outcome is recorded: the command in lastCommand, the error through lastError's owner, a
// line in the log. Shared by the coordinator and its parts. Main thread.

#include "Coordinator/RurireLastError.h"
#include "Coordinator/RurirePublished.h"
#include "Model/RurireLogger.h"

#include <QString>

#include <optional>

class RurireCommandRecord
{
public:
    using LogAt = void (RurireLogger::*)(const QString& message);

    RurireCommandRecord(RurirePublished& published, RurireLogger& logger);
    RurireCommandRecord(const RurireCommandRecord&) = delete;
    RurireCommandRecord& operator=(const RurireCommandRecord&) = delete;

    // lastError's owner, for what is not a command's outcome: the conditions and the background work.
    RurireLastError& lastError() { return m_lastError; }

    // An error that stands until a command of the user's goes through (a refused sync, say); none: a
    // command has gone through.
    void setLastError(const std::optional<QString>& error);
    // As setLastError, while the coordinator is built: the views, which have read nothing yet, are not told.
    void setLastErrorAtStart(const QString& error);
    // An operation that went through: names the command in lastCommand and clears the errors a command
    // clears; the second form then logs `logLine` through `logAt` (&RurireLogger::info or
    // &RurireLogger::warning); commandSucceeded leaves lastCommand as it is.
    void recordSuccess(const QString& command);
    void recordSuccess(const QString& command, LogAt logAt, const QString& logLine);
    void commandSucceeded();
    // A refused or failed operation: `error` goes to lastError and `logLine` to the log through `logAt`
    // (&RurireLogger::warning or &RurireLogger::error); recordFailedCommand names the command in lastCommand
    // first, recordError leaves lastCommand as it is.
    void recordFailedCommand(
        const QString& command, const QString& error, LogAt logAt, const QString& logLine);
    void recordError(const QString& error, LogAt logAt, const QString& logLine);

private:
    RurirePublished& m_published;
    RurireLogger& m_logger;
    bool m_isBuilding = false;
    RurireLastError m_lastError;
};
