// The client's lines travel to the log on the main thread.

#include "Model/RurireLogger.h"
#include "ProTools/PtslLog.h"
#include "support/Printers.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Joining the worker before any event is delivered splits the path in two: the calls may only
// post, and the entries appear once this thread handles its posted events.
TEST(PtslLogPoster, LinesArriveOnTheMainThreadInOrderAsInfo)
{
    auto logger = std::make_unique<RurireLogger>();
    std::vector<Qt::HANDLE> threads;
    // Connected without a receiver object, the lambda runs directly in whichever thread emits, so
    // the id it stores is that of the thread that appended the entry.
    QObject::connect(logger.get(), &RurireLogger::appended,
        [&threads](const LogEntry&) { threads.push_back(QThread::currentThreadId()); });
    const PtslLog log(postToMainThreadLog(logger.get()));
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            log(QStringLiteral("line %1").arg(i));
    });
    worker.join();
    EXPECT_TRUE(logger->entries().empty()); // posted, not yet delivered

    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(logger->entries().size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(logger->entries()[i].message, QStringLiteral("[PTSL] line %1").arg(i));
        EXPECT_EQ(logger->entries()[i].level, LogEntry::Level::info);
        EXPECT_EQ(threads[i], QThread::currentThreadId());
    }
}

TEST(PtslLogPoster, LinesForALogThatIsGoneAreDropped)
{
    auto logger = std::make_unique<RurireLogger>();
    const PtslLog log(postToMainThreadLog(logger.get()));
    log(QStringLiteral("before"));
    EXPECT_TRUE(logger->entries().empty()) << "the line is still on its way when the log goes";
    // The two lines meet the deletion on different sides: "before" is already posted and must be
    // discarded undelivered, while "after" goes through a poster that has outlived its logger and
    // must not touch it.
    logger.reset();
    log(QStringLiteral("after"));
    QCoreApplication::sendPostedEvents(); // nothing to deliver to, and no crash

    const PtslLogSink noLog = postToMainThreadLog(nullptr);
    EXPECT_FALSE(noLog) << "without a log there is nothing to post to";
    const PtslLog none(noLog);
    none(QStringLiteral("nowhere"));
}

} // namespace
