#pragma once

// Keeps a view up to date only while some of it is on screen: a change refreshes such a view at once,
// while one that is hidden (its section folded, its window not shown) or lies wholly outside the part of its
// page in view only notes it and refreshes once when it comes on screen again. Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace rurire {

// Whether some of `widget` is on screen: it is shown and not wholly outside the widgets it lies in, such as
// the part of a scrolling page in view.
bool isOnScreen(const QWidget& widget);

} // namespace rurire

class VisibleRefresh final : public QObject
{
public:
    // Belongs to `view`.
    VisibleRefresh(QWidget& view, std::function<void()> refresh);

    // Follows `signal` of `sender` with `view`'s `refresh`.
    template <typename Sender, typename Signal, typename View>
    static void follow(const Sender& sender, Signal signal, View& view, void (View::*refresh)())
    {
        auto* follower = new VisibleRefresh(view, [&view, refresh] { (view.*refresh)(); });
        QObject::connect(&sender, signal, follower, &VisibleRefresh::changed);
    }

    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The view and every widget it lies in: a page that scrolls moves one of them, and a layout moves or
    // resizes them.
    void watchAncestors();

    QWidget& m_view;
    std::function<void()> m_refresh;
    std::vector<QPointer<QWidget>> m_watched;
    bool m_stale = false;
};
