#include "Coordinator/RurireCommandRecord.h"

using Field = RurirePublished::Field;

RurireCommandRecord::RurireCommandRecord(RurirePublished& published, RurireLogger& logger)
    : m_published(published)
    , m_logger(logger)
{
}

void RurireCommandRecord::setLastError(const std::optional<QString>& error)
{
    m_lastErrorIsMidiStartFailure = false;
    m_published.assign<Field::lastError>(error);
}

void RurireCommandRecord::recordSuccess(const QString& command)
{
    m_published.assign<Field::lastCommand>(command);
    setLastError(std::nullopt);
}

void RurireCommandRecord::recordSuccess(const QString& command, LogAt logAt, const QString& logLine)
{
    recordSuccess(command);
    (m_logger.*logAt)(logLine);
}

void RurireCommandRecord::recordFailedCommand(
    const QString& command, const QString& error, LogAt logAt, const QString& logLine)
{
    m_published.assign<Field::lastCommand>(command);
    recordError(error, logAt, logLine);
}

void RurireCommandRecord::recordError(const QString& error, LogAt logAt, const QString& logLine)
{
    setLastError(error);
    (m_logger.*logAt)(logLine);
}

void RurireCommandRecord::recordMidiStartFailure(const QString& error, const QString& logLine)
{
    recordError(error, &RurireLogger::error, logLine);
    m_lastErrorIsMidiStartFailure = true;
}
