#pragma once

// Text widgets of the kit. Every one shows plain text only, so outside text (titles, names, errors) can
// never turn into markup or links. Main thread only.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace rurire {

// A plain-text label in the given font and colour, not interactive.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// The same, wrapped at word boundaries to the width it gets.
QLabel* makeWrappingLabel(
    const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// Changes a label's text colour.
void setLabelColor(QLabel* label, const QColor& color);

} // namespace rurire

// The heights a wrapping text takes at the widths a layout asked about. A layout asks for the same widths
// many times while it settles, and each answer lays out the whole text; the heights hold until the text,
// the font or the margins change.
class HeightsForWidths
{
public:
    // The height at `width`, worked out by `measure` unless known for this text, font and margins.
    template <typename Measure>
    int height(
        int width, const QString& text, const QFont& font, const QMargins& margins, Measure measure) const
    {
        if (m_text != text || m_font != font || m_margins != margins) {
            clear();
            m_text = text;
            m_font = font;
            m_margins = margins;
        }
        for (const auto& [w, h] : m_heights) {
            if (w == width)
                return h;
        }
        const int h = measure(width);
        if (m_heights.size() == capacity)
            m_heights.erase(m_heights.begin());
        m_heights.emplace_back(width, h);
        return h;
    }
    void clear() const { m_heights.clear(); }

private:
    static constexpr std::size_t capacity = 8;

    mutable QString m_text;
    mutable QFont m_font;
    mutable QMargins m_margins;
    mutable std::vector<std::pair<int, int>> m_heights;
};

// A plain-text QLabel wrapped at word boundaries, which answers a width it was asked about before at once.
class WrappingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    int heightForWidth(int width) const override;

private:
    HeightsForWidths m_heights;
};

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
    // A one-line label: the font shrinks down to `scale` of its size before the text is cut. Measured at
    // its full size, so the label asks for the room the whole text needs.
    void setMinimumScale(qreal scale);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString shownText(int width, int* lines = nullptr) const;
    QString elidedLine(qreal lineWidth) const;
    // The lines `piece` shows; none when it is only the text's start and the rest could change them.
    std::optional<QString> wrappedLines(
        const QString& piece, bool whole, qreal lineWidth, int* lineCount) const;
    void refit();
    QFont measuredFont() const;

    HeightsForWidths m_heights;

    QString m_fullText;
    int m_maximumLines;
    qreal m_minimumScale = 1;
    QFont m_fullFont;
    std::optional<Qt::TextElideMode> m_singleLineElide;
};
