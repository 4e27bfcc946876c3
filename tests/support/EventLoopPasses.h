#pragma once

// The coordinator tells its views what changed once the event loop's pass is over, and some of its results
// arrive queued. A test that acts on the coordinator and then reads it or a view first lets those passes run;
// main thread only.

#include <QCoreApplication>
#include <QObject>

namespace rurire {

// Runs the passes that the events already posted make, and the ones those post in turn.
inline void finishEventLoopPasses()
{
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents();
}

// Runs passes until one finds no posted event, and says whether that came within a generous number of
// passes. A new size deep in a page reaches the page one layout per pass (a layout that has placed its
// widgets tells the layout around it with a posted request), so a page settles only after as many passes
// as its layouts are deep; a short wait may end half way when the machine is busy.
inline bool finishLayoutPasses()
{
    class Deliveries final : public QObject
    {
    public:
        bool eventFilter(QObject*, QEvent*) override
        {
            any = true;
            return false;
        }
        bool any = false;
    };
    Deliveries deliveries;
    QCoreApplication::instance()->installEventFilter(&deliveries);
    for (int pass = 0; pass < 100; ++pass) {
        deliveries.any = false;
        QCoreApplication::sendPostedEvents();
        if (!deliveries.any)
            return true;
    }
    return false;
}

} // namespace rurire
