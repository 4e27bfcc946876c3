#include "UI/Kit/TaviLabels.h"

#include "UI/Kit/TaviPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace rurire {

namespace {

QLabel* prepareLabel(QLabel* label, const QString& text, const QFont& font, const QColor& color)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(font);
    setLabelColor(label, color);
    label->setText(text);
    return label;
}

bool hasTextColor(const QPalette& palette, const QColor& color)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (palette.color(group, QPalette::WindowText) != color
            || palette.color(group, QPalette::Text) != color)
            return false;
    }
    return true;
}

} // namespace

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return prepareLabel(new QLabel(parent), text, font, color);
}

QLabel* makeWrappingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return prepareLabel(new WrappingLabel(parent), text, font, color);
}

void setLabelColor(QLabel* label, const QColor& color)
{
    // Views set every label's colour on each refresh; setting a palette resolves it against the parent's
    // even when nothing changes. Only this function sets a label's palette, both roles in every group.
    if (label->testAttribute(Qt::WA_SetPalette) && hasTextColor(label->palette(), color))
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

} // namespace rurire

WrappingLabel::WrappingLabel(QWidget* parent)
    : QLabel(parent)
{
    setWordWrap(true);
}

int WrappingLabel::heightForWidth(int width) const
{
    return m_heights.height(
        width, text(), font(), contentsMargins(), [this](int w) { return QLabel::heightForWidth(w); });
}

FittedLabel::FittedLabel(
    const QString& text, const QFont& font, const QColor& color, qreal minimumScale, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
    , m_minimumScale(minimumScale)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FittedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void FittedLabel::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void FittedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QFont FittedLabel::shownFont() const
{
    return rurire::fittedFont(m_font, m_text, width(), m_minimumScale);
}

QSize FittedLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 1, int(std::ceil(metrics.height())));
}

QSize FittedLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return QSize(
        int(std::ceil(metrics.horizontalAdvance(QStringLiteral("W…")))), int(std::ceil(metrics.height())));
}

void FittedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    rurire::paintFittedText(painter, QRectF(rect()), m_text, m_font, m_color, m_minimumScale, m_alignment);
}

LineLimitedLabel::LineLimitedLabel(
    const QString& text, const QFont& font, const QColor& color, int maximumLines, QWidget* parent)
    : QLabel(parent)
    , m_fullText(text)
    , m_maximumLines(maximumLines)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFont(font);
    rurire::setLabelColor(this, color);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QLabel::setText(text);
}

void LineLimitedLabel::setFullText(const QString& text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    refit();
    updateGeometry();
}

void LineLimitedLabel::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void LineLimitedLabel::setSingleLine(Qt::TextElideMode elideMode)
{
    m_singleLineElide = elideMode;
    m_heights.clear();
    m_maximumLines = 1;
    setWordWrap(false);
    refit();
    updateGeometry();
}

void LineLimitedLabel::setMinimumScale(qreal scale)
{
    m_fullFont = measuredFont();
    m_minimumScale = scale;
    refit();
    updateGeometry();
}

QFont LineLimitedLabel::measuredFont() const
{
    return m_minimumScale < 1 ? m_fullFont : font();
}

namespace {

// Shaping costs as much as the text is long, while a label shows a line or a few of it. So a long text is
// worked on a piece at a time, from this many characters a line up, the piece doubling until what shows
// cannot reach past its end (a 20,000-character title would otherwise hold the window for a quarter second).
constexpr qsizetype firstPieceCharacters = 256;

// The first `length` characters of `text`, or the last ones, never splitting a surrogate pair.
QString headOf(const QString& text, qsizetype length)
{
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate())
        ++length;
    return text.left(length);
}

QString tailOf(const QString& text, qsizetype length)
{
    if (length < text.size() && length > 0 && text.at(text.size() - length).isLowSurrogate())
        ++length;
    return text.right(length);
}

// The shortest head (or tail) of `text`, in pieces that double, that is wider than `width`; the whole text
// when no shorter one is.
template <typename PieceOf>
QString pieceWiderThan(const QString& text, const QFontMetricsF& metrics, qreal width, PieceOf pieceOf)
{
    for (qsizetype length = firstPieceCharacters; length < text.size(); length *= 2) {
        QString piece = pieceOf(text, length);
        if (metrics.horizontalAdvance(piece) > width)
            return piece;
    }
    return text;
}

} // namespace

QString LineLimitedLabel::shownText(int width, int* lineCount) const
{
    const qreal lineWidth = qMax(1, width);
    if (m_singleLineElide) {
        if (lineCount)
            *lineCount = 1;
        return elidedLine(lineWidth);
    }
    for (qsizetype length = firstPieceCharacters * m_maximumLines;; length *= 2) {
        const bool whole = length >= m_fullText.size();
        if (std::optional<QString> shown
            = wrappedLines(whole ? m_fullText : headOf(m_fullText, length), whole, lineWidth, lineCount))
            return *shown;
    }
}

QString LineLimitedLabel::elidedLine(qreal lineWidth) const
{
    const QFontMetricsF metrics(font());
    const Qt::TextElideMode mode = *m_singleLineElide;
    // Eliding keeps a line's width from the end or ends it keeps: pieces wider than the line there give the
    // same result as the whole text.
    if (mode == Qt::ElideRight || mode == Qt::ElideMiddle) {
        const QString head = pieceWiderThan(m_fullText, metrics, lineWidth, headOf);
        const QString tail
            = mode == Qt::ElideMiddle ? pieceWiderThan(m_fullText, metrics, lineWidth, tailOf) : QString();
        if (head.size() + tail.size() < m_fullText.size())
            return metrics.elidedText(head + tail, mode, lineWidth);
    } else if (mode == Qt::ElideLeft) {
        const QString piece = pieceWiderThan(m_fullText, metrics, lineWidth, tailOf);
        if (piece.size() < m_fullText.size())
            return metrics.elidedText(piece, mode, lineWidth);
    }
    if (metrics.horizontalAdvance(m_fullText) <= lineWidth)
        return m_fullText;
    return metrics.elidedText(m_fullText, mode, lineWidth);
}

std::optional<QString> LineLimitedLabel::wrappedLines(
    const QString& piece, bool whole, qreal lineWidth, int* lineCount) const
{
    QString text = piece;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    // A piece decides what shows once its last shown line is elided with more than a line's width left over:
    // the lines above broke, and the elision cut, before the piece's end.
    bool decided = whole;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        const int end = line.textStart() + line.textLength();
        if (int(lines.size()) + 1 == m_maximumLines && end < text.size()) {
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QFontMetricsF metrics(font());
            decided = decided || metrics.horizontalAdvance(rest) > lineWidth;
            lines << metrics.elidedText(rest, Qt::ElideRight, lineWidth);
            break;
        }
        QString shown = text.mid(line.textStart(), line.textLength());
        while (shown.endsWith(QLatin1Char(' ')) || shown.endsWith(QChar::LineSeparator))
            shown.chop(1);
        lines << shown;
        if (int(lines.size()) == m_maximumLines)
            break;
    }
    layout.endLayout();
    if (!decided)
        return std::nullopt;
    if (lineCount)
        *lineCount = qMax(1, int(lines.size()));
    return lines.join(QLatin1Char('\n'));
}

void LineLimitedLabel::refit()
{
    if (m_minimumScale < 1) {
        const QFont shown = rurire::fittedFont(m_fullFont, m_fullText, qMax(1, width()), m_minimumScale);
        if (shown != font())
            setFont(shown);
    }
    QLabel::setText(shownText(width()));
}

int LineLimitedLabel::heightForWidth(int width) const
{
    return m_heights.height(width, m_fullText, measuredFont(), contentsMargins(), [this](int w) {
        int lines = 1;
        shownText(w, &lines);
        return int(std::ceil(QFontMetricsF(measuredFont()).lineSpacing() * lines)) + 1;
    });
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetricsF metrics(measuredFont());
    const int natural
        = int(std::ceil(metrics.horizontalAdvance(pieceWiderThan(m_fullText, metrics, 480, headOf)))) + 1;
    const int w = qMin(natural, 480);
    return QSize(w, heightForWidth(w));
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(measuredFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("WWW…")))),
        int(std::ceil(metrics.lineSpacing())));
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event)
{
    refit();
    QLabel::resizeEvent(event);
}
