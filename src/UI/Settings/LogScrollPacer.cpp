#include "UI/Settings/LogScrollPacer.h"

#include "UI/Kit/VisibleRefresh.h"

#include <QScrollBar>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int scrollMilliseconds = 180;
constexpr int pacedFrameMilliseconds = 33; // 30 frames a second

} // namespace

LogScrollPacer::LogScrollPacer(QScrollBar& bar, QWidget& viewport, QObject* parent)
    : QObject(parent)
    , m_bar(bar)
    , m_viewport(viewport)
{
    m_pacedFrame.setSingleShot(true);
    m_pacedFrame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_pacedFrame, &QTimer::timeout, this, &LogScrollPacer::drawPacedFrame);
}

void LogScrollPacer::scrollToLatest()
{
    if (!rurire::isOnScreen(m_viewport)) {
        m_scrollWhenShown = true;
        return;
    }
    // One step per turn of the event loop, however many entries arrive in it, and none while a scroll runs:
    // it ends at the newest entry as it is then.
    if (isScrolling()) {
        paceScroll();
        return;
    }
    if (m_scrollPosted)
        return;
    m_scrollPosted = true;
    QTimer::singleShot(0, this, &LogScrollPacer::runScrollStep);
}

void LogScrollPacer::listPainted()
{
    if (std::exchange(m_scrollWhenShown, false))
        scrollToLatest();
}

void LogScrollPacer::stop()
{
    if (m_scroll)
        m_scroll->stop();
}

bool LogScrollPacer::isScrolling() const
{
    return m_scroll && m_scroll->state() != QAbstractAnimation::Stopped;
}

void LogScrollPacer::runScrollStep()
{
    m_scrollPosted = false;
    if (!rurire::isOnScreen(m_viewport)) {
        m_scrollWhenShown = true;
        return;
    }
    // A scroll under way already ends at the newest row, wherever that has gone: entries that come while
    // it runs join it, one ease for the whole burst.
    if (isScrolling() || m_bar.value() == m_bar.maximum())
        return;
    m_scrollFrom = m_bar.value();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(scrollMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, &m_bar, [this](const QVariant& progress) {
        m_bar.setValue(
            m_scrollFrom + int(std::lround((m_bar.maximum() - m_scrollFrom) * progress.toDouble())));
    });
    QObject::connect(animation, &QAbstractAnimation::finished, this, [this] { m_sinceScrollEnded.start(); });
    m_scroll = animation;
    m_scrollClock.start();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    if (m_sinceScrollEnded.isValid() && m_sinceScrollEnded.elapsed() < scrollMilliseconds)
        paceScroll();
}

void LogScrollPacer::paceScroll()
{
    // The main thread carries the phone's notes, and a flood of log lines must not take its time from them.
    // While entries come faster than one scroll lasts (they join a running one, or a scroll starts within a
    // scroll's time after the last one ended), the scroll leaves the animation timer's 60 frames a second
    // for 30 of its own, as each frame costs a turn of the event loop, a move of the drawn rows and a paint
    // of the rows it uncovers. It keeps its curve and its length, and its last frame lands on the newest
    // entry at its end.
    if (m_scroll->state() != QAbstractAnimation::Running)
        return;
    m_scroll->pause();
    nextPacedFrame();
}

void LogScrollPacer::nextPacedFrame()
{
    const int at = std::min(m_scroll->currentTime() + pacedFrameMilliseconds, scrollMilliseconds);
    m_pacedFrame.start(std::max(0, at - int(m_scrollClock.elapsed())));
}

void LogScrollPacer::drawPacedFrame()
{
    // The keys may have stopped the scroll since.
    if (!m_scroll || m_scroll->state() != QAbstractAnimation::Paused)
        return;
    m_scroll->setCurrentTime(std::max(
        m_scroll->currentTime(), int(std::min<qint64>(m_scrollClock.elapsed(), scrollMilliseconds))));
    if (m_scroll && m_scroll->state() == QAbstractAnimation::Paused)
        nextPacedFrame();
}
