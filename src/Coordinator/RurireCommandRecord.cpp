/*
 * Passes command errors and successes to one RurireLastError, whose callback writes the text to
 * show into the published lastError, and writes lastCommand and the log beside it.
 */
#include "Coordinator/RurireCommandRecord.h"

using Field = RurirePublished::Field;
using Source = RurireLastError::Source;

// The callback reads m_published and m_isBuilding; both are declared before m_lastError and so are
// set before it is built.
RurireCommandRecord::RurireCommandRecord(RurirePublished& published, RurireLogger& logger)
    : m_published(published)
    , m_logger(logger)
    , m_lastError([this](const std::optional<QString>& shown) {
        if (m_isBuilding)
            m_published.initialize<Field::lastError>(shown);
        else
            m_published.assign<Field::lastError>(shown);
    })
{
}

void RurireCommandRecord::setLastError(const std::optional<QString>& error)
{
    if (error)
        m_lastError.raiseEvent(*error, Source::command);
    else
        m_lastError.clearEventsOnSuccess(Source::command);
}

void RurireCommandRecord::setLastErrorAtStart(const QString& error)
{
    // The flag is up for this one call, so that the callback initializes the field instead of
    // assigning it. This depends on the callback running inside raiseEvent; a later call would
    // find the flag down again.
    m_isBuilding = true;
    m_lastError.raiseEvent(error, Source::command);
    m_isBuilding = false;
}

void RurireCommandRecord::recordSuccess(const QString& command)
{
    m_published.assign<Field::lastCommand>(command);
    commandSucceeded();
}

void RurireCommandRecord::recordSuccess(const QString& command, LogAt logAt, const QString& logLine)
{
    recordSuccess(command);
    (m_logger.*logAt)(logLine);
}

void RurireCommandRecord::commandSucceeded()
{
    m_lastError.clearEventsOnSuccess(Source::command);
}

void RurireCommandRecord::recordFailedCommand(
    const QString& command, const QString& error, LogAt logAt, const QString& logLine)
{
    m_published.assign<Field::lastCommand>(command);
    recordError(error, logAt, logLine);
}

void RurireCommandRecord::recordError(const QString& error, LogAt logAt, const QString& logLine)
{
    m_lastError.raiseEvent(error, Source::command);
    (m_logger.*logAt)(logLine);
}
