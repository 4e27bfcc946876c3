#include "UI/Kit/FocusRing.h"

#include "UI/Kit/TaviTheme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

// Remembers the one widget whose focus came from the keyboard, and takes the focus away from wherever a
// mouse click on a button leaves it: Qt moves the focus only to a widget that takes it by click, so a
// click on a button or tab would otherwise leave a field or an earlier button with the focus, and with
// it every later Space.
class KeyboardFocusWatcher final : public QObject
{
public:
    explicit KeyboardFocusWatcher(QApplication& application)
        : QObject(&application)
    {
        application.installEventFilter(this);
    }

    bool shows(const QWidget& widget) const { return m_ringed == &widget && widget.hasFocus(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            focused(widget, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            clicked(widget);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void focused(QWidget* widget, Qt::FocusReason reason)
    {
        // Back in the window, or out of a menu, the focus looks as it did before.
        if ((reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) && widget == m_ringed)
            return;
        const bool fromKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason;
        setRinged(fromKeyboard ? widget : nullptr);
    }

    void clicked(QWidget* widget)
    {
        setRinged(nullptr);
        QWidget* control = widget;
        while (control->focusPolicy() == Qt::NoFocus && !control->isWindow() && control->parentWidget())
            control = control->parentWidget();
        const Qt::FocusPolicy policy = control->focusPolicy();
        const bool byTabOnly = (policy & Qt::TabFocus) && !(policy & Qt::ClickFocus);
        if (!byTabOnly)
            return;
        // Qt has already given the focus to a widget around the control that takes it by click, if any:
        // that one may keep it.
        QWidget* focus = QApplication::focusWidget();
        if (focus && !((focus->focusPolicy() & Qt::ClickFocus) && focus->isAncestorOf(control)))
            focus->clearFocus();
    }

    void setRinged(QWidget* widget)
    {
        if (m_ringed == widget)
            return;
        if (m_ringed)
            m_ringed->update();
        m_ringed = widget;
    }

    QPointer<QWidget> m_ringed;
};

QPointer<KeyboardFocusWatcher>& watcher()
{
    static QPointer<KeyboardFocusWatcher> instance;
    return instance;
}

} // namespace

namespace rurire {

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius)
{
    constexpr qreal width = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(TaviTheme::white(0.92), width));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2;
    const qreal r = qMax<qreal>(0, radius - inset);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), r, r);
    painter.restore();
}

bool hasKeyboardFocus(const QWidget& widget)
{
    return watcher() && watcher()->shows(widget);
}

void watchKeyboardFocus(QApplication& application)
{
    if (!watcher())
        watcher() = new KeyboardFocusWatcher(application);
}

} // namespace rurire
