#include "MIDI/MidiScheduler.h"

#include <QTimer>

void PreciseTimerMidiScheduler::schedule(int delayMs, QObject* context, std::function<void()> job)
{
    QTimer::singleShot(delayMs, Qt::PreciseTimer, context, std::move(job));
}
