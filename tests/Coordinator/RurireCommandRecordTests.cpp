// The command record alone, on its own published fields and log: what each outcome writes to lastCommand,
// lastError and the log, and how a command's outcome meets the errors that background work and the
// conditions raise through the same owner.

#include "Coordinator/RurireCommandRecord.h"
#include "support/EventLoopPasses.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Source = RurireLastError::Source;
using Condition = RurireLastError::Condition;

// A record wired to published fields and a log of its own, so that a test can read back all three
// places where an outcome shows.
class RecordHarness
{
public:
    RurirePublished published{[] { return false; }};
    RurireLogger logger;
    // Declared after the two members it is built from, since members are initialized in the order
    // of declaration.
    RurireCommandRecord record{published, logger};

    // Every log line as "INFO text", "WARN text" or "ERROR text", oldest first.
    QStringList logLines() const
    {
        QStringList lines;
        for (const LogEntry& entry : logger.entries())
            lines << rurire::rawValueOf(entry.level) + QLatin1Char(' ') + entry.message;
        return lines;
    }
};

// One row: the calls made on a fresh record, then what must stand in each place once they are all
// done. Only the end state is compared, not the steps between.
struct RecordCase
{
    std::string name;
    std::function<void(RurireCommandRecord&)> calls;
    // "None" is what stands here until a command has been named.
    QString lastCommand;
    std::optional<QString> lastError;
    // The whole log in order, so a line too many fails the row as much as a missing one.
    QStringList logLines;
};

const QString refusedSync = QStringLiteral("A sync from the phone was refused.");
const QString notRunning = QStringLiteral("Pro Tools is not running.");
const QString midiDown = QStringLiteral("Could not start Tavi Doruri MIDI.");

TEST(RurireCommandRecord, WritesEachOutcomeToLastCommandLastErrorAndTheLog)
{
    using Record = RurireCommandRecord;
    const std::vector<RecordCase> cases = {
        {"a success names the command and logs nothing",
            [](Record& r) { r.recordSuccess(QStringLiteral("Play")); }, QStringLiteral("Play"), std::nullopt,
            {}},
        {"a success with a line logs it at the level given",
            [](Record& r) {
                // The level is chosen by passing the logger's own method, which the record calls
                // with the line.
                r.recordSuccess(QStringLiteral("Reset Global MIDI Defaults"), &RurireLogger::warning,
                    QStringLiteral("Global MIDI commands reset."));
            },
            QStringLiteral("Reset Global MIDI Defaults"), std::nullopt,
            {QStringLiteral("WARN Global MIDI commands reset.")}},
        {"a failed command names the command, shows its error and logs its own line",
            [](Record& r) {
                // The shown error and the log line are separate texts: the log adds the cause, ":
                // gone", which the published error leaves out.
                r.recordFailedCommand(QStringLiteral("MIDI Note"),
                    QStringLiteral("Could not send MIDI note."), &RurireLogger::error,
                    QStringLiteral("Could not send MIDI note: gone"));
            },
            QStringLiteral("MIDI Note"), QStringLiteral("Could not send MIDI note."),
            {QStringLiteral("ERROR Could not send MIDI note: gone")}},
        {"an error leaves lastCommand as it was",
            [](Record& r) {
                r.recordSuccess(QStringLiteral("Play"));
                // recordError takes no command name, so "Play" from the call before stays.
                r.recordError(refusedSync, &RurireLogger::warning, QStringLiteral("Sync refused: too large"));
            },
            QStringLiteral("Play"), refusedSync, {QStringLiteral("WARN Sync refused: too large")}},
        {"a success clears a failed command's error",
            [](Record& r) {
                r.recordFailedCommand(
                    QStringLiteral("Cue"), notRunning, &RurireLogger::error, QStringLiteral("Cue failed"));
                r.recordSuccess(QStringLiteral("Stop"));
            },
            QStringLiteral("Stop"), std::nullopt, {QStringLiteral("ERROR Cue failed")}},
        {"a command that goes through without a name clears the error and keeps lastCommand",
            [](Record& r) {
                r.recordFailedCommand(
                    QStringLiteral("Cue"), notRunning, &RurireLogger::error, QStringLiteral("Cue failed"));
                // Clears the error as recordSuccess does but has no name to write, so the failed
                // "Cue" remains the last command.
                r.commandSucceeded();
            },
            QStringLiteral("Cue"), std::nullopt, {QStringLiteral("ERROR Cue failed")}},
        {"an error set by hand stands until cleared, and logs nothing",
            [](Record& r) {
                r.setLastError(refusedSync);
                r.recordSuccess(QStringLiteral("Health"));
                // Set again after the success, so the error standing at the end is the one from
                // this call.
                r.setLastError(refusedSync);
            },
            QStringLiteral("Health"), refusedSync, {}},
        {"clearing by hand clears",
            [](Record& r) {
                r.setLastError(refusedSync);
                r.setLastError(std::nullopt);
            },
            QStringLiteral("None"), std::nullopt, {}},
        {"a command's success clears background work's error too",
            [](Record& r) {
                // Raised straight on the owner of the last error, without going through a command
                // and without a log line.
                r.lastError().raiseEvent(notRunning, Source::background);
                r.recordSuccess(QStringLiteral("Play"));
            },
            QStringLiteral("Play"), std::nullopt, {}},
        {"background work that goes through leaves a failed command's error",
            [](Record& r) {
                r.recordFailedCommand(
                    QStringLiteral("Cue"), notRunning, &RurireLogger::error, QStringLiteral("Cue failed"));
                // The clearing goes one way only: a command's success also removes background
                // errors, as in the row above, but background success removes just those of its
                // own source.
                r.lastError().clearEventsOnSuccess(Source::background);
            },
            QStringLiteral("Cue"), notRunning, {QStringLiteral("ERROR Cue failed")}},
        {"a failed command shows over a condition, which shows again once a command goes through",
            [](Record& r) {
                // A condition lasts until it is ended, while an event lasts until a success clears
                // it. Here midiDown is shown first, then notRunning over it; the success removes
                // only the event, and midiDown shows again.
                r.lastError().raiseCondition(Condition::midiSourceDown, midiDown);
                r.recordFailedCommand(
                    QStringLiteral("Cue"), notRunning, &RurireLogger::error, QStringLiteral("Cue failed"));
                r.recordSuccess(QStringLiteral("Play"));
            },
            QStringLiteral("Play"), midiDown, {QStringLiteral("ERROR Cue failed")}},
        {"a condition that ends under a failed command leaves the command's error",
            [](Record& r) {
                r.lastError().raiseCondition(Condition::midiSourceDown, midiDown);
                r.recordError(notRunning, &RurireLogger::warning, QStringLiteral("Refresh failed"));
                // Ends the condition while it is hidden under the event. The error shown must not
                // change, and lastCommand is still "None" because no call in this row named a
                // command.
                r.lastError().endCondition(Condition::midiSourceDown);
            },
            QStringLiteral("None"), notRunning, {QStringLiteral("WARN Refresh failed")}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row, so no error, command or log line carries over.
        RecordHarness h;
        c.calls(h.record);
        EXPECT_EQ(h.published.lastCommand(), c.lastCommand);
        EXPECT_EQ(h.published.lastError(), c.lastError);
        // The owner and the published field each hold the error; a change that updates one and not
        // the other fails here.
        EXPECT_EQ(h.record.lastError().shown(), c.lastError) << "the owner shows what was published";
        EXPECT_EQ(h.logLines(), c.logLines);
    }
}

// An error set while the coordinator is built is there for the views' first read, without telling them;
// the first outcome after that tells them.
TEST(RurireCommandRecord, AnErrorAtStartTellsNoViewAndTheNextOutcomeDoes)
{
    RecordHarness h;
    // Starts watching before the error is set, so that a signal sent for it would be counted.
    QSignalSpy changed(&h.published, &RurirePublished::changed);
    h.record.setLastErrorAtStart(refusedSync);
    // Changes are told from the event loop, so a count is only worth checking once the passes are
    // finished. Without this the zero below would prove nothing.
    rurire::finishEventLoopPasses();
    EXPECT_EQ(h.published.lastError(), refusedSync);
    EXPECT_EQ(changed.count(), 0);

    // This changes two fields, lastCommand from "None" to "Play" and lastError from refusedSync to
    // nothing, yet the views are told once: the count goes from 0 to 1.
    h.record.recordSuccess(QStringLiteral("Play"));
    rurire::finishEventLoopPasses();
    EXPECT_EQ(h.published.lastError(), std::nullopt);
    EXPECT_EQ(changed.count(), 1);

    // The same kind of error as at the start, but by the ordinary way, which does tell the views:
    // the count goes from 1 to 2.
    h.record.recordError(notRunning, &RurireLogger::error, QStringLiteral("Play failed"));
    rurire::finishEventLoopPasses();
    EXPECT_EQ(h.published.lastError(), notRunning);
    EXPECT_EQ(changed.count(), 2) << "an error after the start is told";
}

} // namespace
