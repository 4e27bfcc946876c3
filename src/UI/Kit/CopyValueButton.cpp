/*
 * Draws a small copy button and runs its short copied state. The painter works from its arguments
 * alone and keeps nothing, so it needs no widget. In the widget a click leads to copy(), which
 * fills the clipboard, turns the copied state on and starts a timer that turns it off; setCopied()
 * is the one place where that state changes, and it keeps the tooltip and the picture in step with
 * it.
 */
#include "UI/Kit/CopyValueButton.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

void CopyValueButtonPainter::paint(
    QPainter& painter, const QRectF& rect, bool copied, bool enabled, bool focused)
{
    // The painter may belong to the caller, so the opacity set here must not leak into what is
    // drawn next.
    painter.save();
    if (!enabled)
        painter.setOpacity(0.45);
    const QColor green = TaviTheme::green();
    rurire::paintRoundedBox(painter, rect, 8, copied ? TaviTheme::activeFill() : TaviTheme::white(0.08),
        copied ? TaviTheme::withAlpha(green, 0.45) : TaviTheme::stroke());
    const QFont font = TaviTheme::font(TaviTextStyle::caption, QFont::Bold);
    // The symbol scales with the caption font. This needs a font sized in pixels, as pixelSize()
    // is -1 for one sized in points.
    TaviIcons::paintSymbol(
        painter, rect, symbol(copied), font.pixelSize() * 1.2, copied ? green : TaviTheme::muted());
    if (focused)
        rurire::paintFocusRing(painter, rect, 8);
    painter.restore();
}

QString CopyValueButtonPainter::symbol(bool copied)
{
    return copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

QString CopyValueButtonPainter::toolTip(const QString& label, bool copied)
{
    return (copied ? QStringLiteral("Copied ") : QStringLiteral("Copy ")) + label + QLatin1Char('.');
}

// Unlike the tooltip, the name stays the same while the copied look is on.
QString CopyValueButtonPainter::accessibleName(const QString& label)
{
    return QStringLiteral("Copy ") + label;
}

CopyValueButton::CopyValueButton(const QString& value, const QString& label, QWidget* parent)
    : KitButton(parent)
    , m_value(value)
    , m_label(label)
{
    setFixedSize(CopyValueButtonPainter::side, CopyValueButtonPainter::side);
    // Reached by Tab only; a click does not move the focus here.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(CopyValueButtonPainter::toolTip(m_label, false));
    setAccessibleName(CopyValueButtonPainter::accessibleName(m_label));
    QObject::connect(this, &QAbstractButton::clicked, this, &CopyValueButton::copy);
}

void CopyValueButton::setValue(const QString& value)
{
    // Nothing drawn depends on the value, so no repaint is needed; the next click copies the new
    // text.
    m_value = value;
}

void CopyValueButton::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    // Passes the current state, so a label changed during the copied look still reads "Copied".
    setToolTip(CopyValueButtonPainter::toolTip(m_label, m_copied));
    setAccessibleName(CopyValueButtonPainter::accessibleName(m_label));
}

void CopyValueButton::copy()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_value);
    setCopied(true);
    // Each click ends its own copied look; a later click does not move an earlier end. With this button
    // as the context, a reset after the button is gone never runs.
    QTimer::singleShot(copiedLookMs, Qt::PreciseTimer, this, [this] { setCopied(false); });
}

void CopyValueButton::setCopied(bool copied)
{
    // Makes overlapping timers harmless: with clicks at 0 and 500 ms, the first timer ends the
    // look at 1200 ms and the second, at 1700 ms, finds nothing to change.
    if (copied == m_copied)
        return;
    m_copied = copied;
    setToolTip(CopyValueButtonPainter::toolTip(m_label, m_copied));
    update();
}

void CopyValueButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CopyValueButtonPainter::paint(
        painter, QRectF(rect()), m_copied, isEnabled(), rurire::hasKeyboardFocus(*this));
}
