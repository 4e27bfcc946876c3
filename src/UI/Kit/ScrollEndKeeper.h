#pragma once

// Keeps a scroll area that shows the end of its content at the end when the content above what it shows
// grows or shrinks (a panel appears at the top of the page while the user reads the newest log lines).
// Growth inside what it shows leaves the view where it is. Main thread only.

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

class ScrollEndKeeper final : public QObject
{
public:
    // Belongs to `area` and follows its vertical bar.
    explicit ScrollEndKeeper(QScrollArea& area);

private:
    void noteWhatIsShown();
    void follow();

    QScrollArea& m_area;
    bool m_atEnd = false;
    // The shown widget nearest below the view's top edge, and where its top was, in the content.
    QPointer<QWidget> m_anchor;
    int m_anchorTop = 0;
};
