#pragma once

// The log list's scroll to its newest entry: one eased step however many entries arrive in a turn of the
// event loop, paced to fewer frames while entries keep coming, and none while the list is off screen. Main
// thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QScrollBar;
class QVariantAnimation;
class QWidget;

class LogScrollPacer final : public QObject
{
public:
    // `bar` scrolls the list that `viewport` shows; both outlive the pacer.
    LogScrollPacer(QScrollBar& bar, QWidget& viewport, QObject* parent);

    // Posts one animated step to the newest entry; several calls in one turn of the event loop post one, and
    // a scroll that runs already takes the new entries with it. Off screen, the step waits until the list is
    // painted again.
    void scrollToLatest();
    // The list is painted: a step that waited for it runs.
    void listPainted();
    // The user moves the list: a running scroll ends where it is.
    void stop();
    // Rows of this height left the top of the list.
    void rowsDropped(int height) { m_scrollFrom -= height; }

private:
    bool isScrolling() const;
    void runScrollStep();
    void paceScroll();
    void nextPacedFrame();
    void drawPacedFrame();

    QScrollBar& m_bar;
    QWidget& m_viewport;
    QPointer<QVariantAnimation> m_scroll;
    int m_scrollFrom = 0; // where the running scroll started
    QElapsedTimer m_scrollClock; // since the running scroll started
    QTimer m_pacedFrame; // a paced scroll's next frame
    QElapsedTimer m_sinceScrollEnded;
    bool m_scrollPosted = false;
    bool m_scrollWhenShown = false;
};
