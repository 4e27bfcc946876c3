#include "ProTools/PtslLog.h"

#include "Model/QueuedCall.h"
#include "Model/RurireLogger.h"
#include "Model/TextRules.h"

#include <QCoreApplication>
#include <QPointer>

PtslLogSink postToMainThreadLog(RurireLogger* logger)
{
    if (!logger)
        return {};
    // The application object lives as long as any worker may write; the log is resolved on the main thread,
    // where it is deleted, so a line posted just before its deletion is dropped rather than delivered late.
    return [log = QPointer<RurireLogger>(logger)](const QString& line) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        rurire::postTo(application, [log, line] {
            if (log)
                log->info(line);
        });
    };
}

void PtslLog::operator()(const QString& text) const
{
    if (m_sink)
        m_sink(rurire::cutToCharacters(QStringLiteral("[PTSL] ") + text, RurireLogger::maxMessageCharacters));
}
