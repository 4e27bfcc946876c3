#pragma once

// Keeps a view up to date only while it is visible: a change refreshes a visible view at once, while a
// hidden one (its section folded, its window not shown) only notes it and refreshes once when it is shown
// again. Main thread only.

#include <QObject>

#include <functional>

class QWidget;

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
    QWidget& m_view;
    std::function<void()> m_refresh;
    bool m_stale = false;
};
