#pragma once

// Where the scripting client's lines go. The client writes from the Pro Tools worker; the log lives on the
// main thread.

#include <QString>

#include <functional>

class RurireLogger;

// Receives each whole line, "[PTSL] " included, on the thread that writes it.
using PtslLogSink = std::function<void(const QString& line)>;

// Posts each line to the main thread, without waiting, as an info entry of the log; lines keep their order
// and are dropped once the log is gone. An empty sink when there is no log.
PtslLogSink postToMainThreadLog(RurireLogger* logger);

// How much of an exchange the log gets: `quiet` only what the operation reports (a status refresh, which
// runs every second), `full` each command, its request body and its reply as well.
enum class PtslLogDetail { quiet, full };

// Prefixes and forwards the client's lines; writes nothing without a sink. A line is cut as the log would cut
// it before it leaves the calling thread, so an outsized reply never travels to the main thread whole.
class PtslLog
{
public:
    explicit PtslLog(PtslLogSink sink)
        : m_sink(std::move(sink))
    {
    }

    void operator()(const QString& text) const;

private:
    PtslLogSink m_sink;
};
