// Timings of the window's panels on the offscreen platform: each figure is printed beside its target.

#include "UI/Panels/LogStream.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The median of `runs` timings of `step`, in milliseconds; `prepare` runs untimed before each.
double medianMilliseconds(int runs, const std::function<void()>& prepare, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double milliseconds, double target)
{
    std::printf("%-58s %9.3f ms   (target <= %g ms)%s\n", what, milliseconds, target,
        milliseconds <= target ? "" : "   OVER TARGET");
}

void benchLog()
{
    RurireLogger logger;
    for (std::size_t i = 0; i < RurireLogger::maxEntries; ++i) {
        if (i % 20 == 0)
            logger.warning(QStringLiteral("Entry %1 with a second line\nthat continues here.").arg(i));
        else
            logger.info(QStringLiteral("[PTSL] GetTransportState answered in %1 ms for request %2")
                            .arg(i % 7)
                            .arg(i));
    }
    std::unique_ptr<LogStream> stream;
    const double open = medianMilliseconds(
        5, [&] { stream.reset(); },
        [&] {
            stream = std::make_unique<LogStream>(logger);
            stream->resize(860, 340);
            stream->show();
            QCoreApplication::processEvents();
        });
    report("Open the log with 50,000 entries", open, 100);

    int counter = 0;
    const double append = medianMilliseconds(
        201, [] {},
        [&] {
            logger.info(QStringLiteral("Appended while shown %1").arg(++counter));
            QCoreApplication::processEvents();
        });
    report("Append one entry while the log is shown", append, 1);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchLog();
    return 0;
}
