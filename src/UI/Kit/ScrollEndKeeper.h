#pragma once

// Keeps a scroll area that shows the end of its content at the end when the content above what it shows
// grows or shrinks (a panel appears at the top of the page while the user reads the newest log lines).
// Elsewhere, while the pointer is over the view, the control under it stays where it was when content
// above it grows or shrinks, so a second click on one spot presses the same control. Otherwise growth
// inside what it shows leaves the view where it is. Main thread only.

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

class ScrollEndKeeper final : public QObject
{
public:
    // Belongs to `area` and follows its vertical bar.
    explicit ScrollEndKeeper(QScrollArea& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void noteWhatIsShown();
    void follow();

    QScrollArea& m_area;
    bool m_atEnd = false;
    // At the end, the shown widget nearest below the view's top edge; elsewhere the one under the pointer;
    // and where its top was, in the content.
    QPointer<QWidget> m_anchor;
    int m_anchorTop = 0;
};
