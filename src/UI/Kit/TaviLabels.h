#pragma once

// Text widgets of the kit. Every one shows plain text only, so outside text (titles, names, errors) can
// never turn into markup or links. Main thread only.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <optional>

namespace rurire {

// A plain-text label in the given font and colour, not interactive.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// Changes a label's text colour.
void setLabelColor(QLabel* label, const QColor& color);

} // namespace rurire

// One line of text that shrinks its font down to a floor and then elides at the right.
class FittedLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    FittedLabel(const QString& text, const QFont& font, const QColor& color, qreal minimumScale,
        QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    const QColor& color() const { return m_color; }
    void setAlignment(Qt::Alignment alignment);
    // The font as it is drawn at the current width.
    QFont shownFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    qreal m_minimumScale;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// Wrapping plain text cut at a number of lines, the last one elided; optionally selectable. A text that
// must never break (an address) can be kept on one line instead, elided where the caller chooses.
class LineLimitedLabel : public QLabel
{
    Q_OBJECT

public:
    LineLimitedLabel(const QString& text, const QFont& font, const QColor& color, int maximumLines,
        QWidget* parent = nullptr);

    // The whole text; text() holds what fits.
    const QString& fullText() const { return m_fullText; }
    void setFullText(const QString& text);
    void setSelectable(bool selectable);
    void setSingleLine(Qt::TextElideMode elideMode);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString shownText(int width, int* lines = nullptr) const;
    void refit();

    QString m_fullText;
    int m_maximumLines;
    std::optional<Qt::TextElideMode> m_singleLineElide;
};
