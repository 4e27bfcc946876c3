#pragma once

// The coordinator tells its views what changed once the event loop's pass is over, and some of its results
// arrive queued. A test that acts on the coordinator and then reads it or a view first lets those passes run;
// main thread only.

#include <QCoreApplication>

namespace rurire {

// Runs the passes that the events already posted make, and the ones those post in turn.
inline void finishEventLoopPasses()
{
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents();
}

} // namespace rurire
