/*
 * Shows the log as a scrolling list that draws its own rows, inside a rounded frame whose height
 * follows the content. Model signals drive it: new rows are measured and appended, and rows
 * dropped from the top shift the scroll value. The central state is m_tops, the top of each row
 * plus one closing entry for the end, counted from m_base. Scrolling moves pixels already drawn,
 * and painting fills in the rest from cached row texts over a cached image of what lies behind. A
 * changed content height reaches LogStream by signal and updates its size hint.
 */
#include "UI/Panels/LogStream.h"

#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Panels/LogListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStaticText>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Used for the layout's margins and again in sizeHint, which have to agree.
constexpr int framePadding = 12;
constexpr int scrollMilliseconds = 180;

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
        || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// "HH:mm:ss [LEVEL] " is ASCII: its width follows from its length alone.
qsizetype prefixLength(const LogEntry& entry)
{
    // The time takes 8, then 2 for the space and bracket before the level and 2 for those after
    // it: a four-letter level gives 16.
    return 8 + 2 + entry.level.rawValue().size() + 2;
}

} // namespace

LogListView::LogListView(LogListModel& model, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The viewport paints what lies behind it itself, so Qt takes it as opaque: a scroll moves the rows
    // already drawn and paints only the strip it uncovers, and where the backdrop it moved is wrong.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    m_font = TaviTheme::font(TaviTextStyle::caption, QFont::Normal, TaviFontDesign::monospaced);
    const QFontMetricsF metrics(m_font);
    m_advance = metrics.horizontalAdvance(u'0');
    m_lineHeight = int(std::ceil(metrics.height()));

    QObject::connect(&m_model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { appendRows(first, last); });
    QObject::connect(
        &m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
            // Dropping from the top is the cheap case, which keeps the rest of the layout; any
            // other removal lays everything out again.
            if (first == 0)
                dropFirstRows(last + 1);
            else
                layoutAllRows();
        });
    QObject::connect(&m_model, &QAbstractItemModel::modelReset, this, &LogListView::layoutAllRows);
    // Also puts the closing entry into m_tops, which the other methods count on even when there
    // are no rows.
    layoutAllRows();
}

// Calls `line` with the start and length of each line, at least once even for empty text. With
// room for 8 characters, "abc defgh" overflows at the h: "abc " is reported, and "defg" counts as
// already placed on the new line, where the h joins it.
void LogListView::wrap(QStringView text, qreal startX, qreal width, qreal advance,
    const QFontMetricsF& metrics, const std::function<void(qsizetype, qsizetype)>& line)
{
    // A line breaks after a run of spaces, which hang at its end; only a word wider than a whole line
    // breaks inside. The text follows a prefix that ends in a space, so its first word may move to the
    // next line whole, leaving the prefix alone on the first.
    qsizetype start = 0;
    qreal x = startX;
    qsizetype breakAt = startX > 0 ? 0 : -1;
    qreal xAtBreak = startX;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (isLineBreak(c)) {
            line(start, i - start);
            // A carriage return followed by a line feed is one break, not two.
            i += c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
            start = i;
            x = 0;
            breakAt = -1;
            continue;
        }
        // Both halves of a surrogate pair are taken together, so a line never ends inside a
        // character.
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qreal w
            = c.unicode() < 0x80 ? advance : metrics.horizontalAdvance(text.mid(i, length).toString());
        if (c == u' ') {
            x += w;
            i += length;
            breakAt = i;
            xAtBreak = x;
            continue;
        }
        if (x + w > width && breakAt >= 0) {
            line(start, breakAt - start);
            start = breakAt;
            // What was walked since the break moves to the new line with its width, without
            // measuring it again.
            x -= xAtBreak;
            breakAt = -1;
            continue; // the same character again, now on the new line
        }
        // The test on i lets a line take its first character even when that is wider than the
        // line, so the loop always moves on.
        if (x + w > width && i > start) {
            line(start, i - start);
            start = i;
            x = 0;
        }
        x += w;
        i += length;
    }
    line(start, i - start);
}

// Counts lines with the same wrap and widths that rowText draws with; if the two differed, rows
// would overlap or leave gaps.
int LogListView::measure(int row) const
{
    const LogEntry& entry = m_model.entry(row);
    int lines = 0;
    wrap(entry.message, prefixWidth(entry), wrapWidth(), m_advance, QFontMetricsF(m_font),
        [&](qsizetype, qsizetype) { ++lines; });
    return std::max(1, lines) * m_lineHeight;
}

int LogListView::rowHeight(int row) const
{
    return int(m_tops[std::size_t(row) + 1] - m_tops[std::size_t(row)]) - entrySpacing;
}

int LogListView::lineCount(int row) const
{
    return rowHeight(row) / m_lineHeight;
}

// Takes y in content coordinates, scroll value included. With tops 0, 20, 40 and a base of 0, y 25
// finds row 1, and y 40 is past the end and gives -1. The spacing below a row counts as part of
// it, and a negative y gives the first row.
int LogListView::rowAt(int y) const
{
    const int rows = int(m_tops.size()) - 1;
    if (rows <= 0 || y < 0)
        return rows > 0 ? 0 : -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), qint64(y) + m_base);
    const int row = int(it - m_tops.begin()) - 1;
    return row < rows ? row : -1;
}

void LogListView::layoutAllRows()
{
    m_wrapWidth = viewport()->width();
    // The cached texts are keyed by row top and wrapped to the old width, so neither their keys
    // nor their lines hold any longer.
    m_rowTexts.clear();
    m_tops.clear();
    m_base = 0;
    qint64 top = 0;
    const int rows = m_model.rowCount();
    for (int row = 0; row < rows; ++row) {
        m_tops.push_back(top);
        top += measure(row) + entrySpacing;
    }
    m_tops.push_back(top);
    m_anchorRow = m_currentRow = -1;
    updateScrollRange();
    viewport()->update();
}

void LogListView::appendRows(int first, int last)
{
    // The rows laid out so far number one less than m_tops; an insertion anywhere but at the end
    // needs a full layout.
    if (first != int(m_tops.size()) - 1) {
        layoutAllRows();
        return;
    }
    const int firstTop = rowTop(first);
    for (int row = first; row <= last; ++row)
        m_tops.push_back(m_tops.back() + measure(row) + entrySpacing);
    updateScrollRange();
    // New rows below the visible part need no paint until the list scrolls to them.
    const int shownTop = firstTop - verticalScrollBar()->value();
    if (shownTop < viewport()->height())
        viewport()->update(QRect(0, shownTop, viewport()->width(), viewport()->height() - shownTop));
}

void LogListView::dropFirstRows(int count)
{
    // Rows that leave the top keep what the user is reading in place.
    const qint64 removed = m_tops[std::size_t(count)] - m_base;
    // Read before updateScrollRange, whose smaller range may clamp it.
    const int value = verticalScrollBar()->value();
    // Moving the base instead of rewriting the tops keeps the remaining entries, and the cache
    // keys made from them, valid. With tops 0, 20, 40, 60 and two rows dropped, the base becomes
    // 40 and a scroll value of 50 becomes 10, so the row at the viewport's top stays where it was.
    m_base = m_tops[std::size_t(count)];
    m_tops.erase(m_tops.begin(), m_tops.begin() + count);
    // An end of the selection that was dropped moves to the new first row: with 2 rows gone, 5
    // becomes 3 and 1 becomes 0. No selection, -1, stays as it is.
    auto shift = [count](int& row) { row = row >= count ? row - count : (row >= 0 ? 0 : -1); };
    shift(m_anchorRow);
    shift(m_currentRow);
    updateScrollRange();
    verticalScrollBar()->setValue(int(std::max<qint64>(0, value - removed)));
}

int LogListView::contentHeight() const
{
    // The last row's spacing is left off, and the 64-bit height is capped to what a scroll bar's
    // int can hold.
    const qint64 content = m_tops.size() < 2 ? 0 : m_tops.back() - m_base - entrySpacing;
    return int(std::min<qint64>(content, std::numeric_limits<int>::max()));
}

void LogListView::updateScrollRange()
{
    const int content = contentHeight();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_lineHeight);
    // Announced only on a real change, as the listener may ask for a new layout of the window.
    if (content != m_shownContentHeight) {
        m_shownContentHeight = content;
        Q_EMIT contentHeightChanged();
    }
}

void LogListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Asked before the range changes below, so a list that stood at its end can be put back there.
    const bool atNewest = isAtNewest();
    if (viewport()->width() != m_wrapWidth)
        layoutAllRows();
    else
        updateScrollRange();
    if (atNewest)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogListView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    // Skipped while hidden, where rendering the widgets behind would be wasted work.
    if (viewport()->isVisible())
        viewport()->update(misplacedBackdrop(dy));
}

bool LogListView::isAtNewest() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

qreal LogListView::prefixWidth(const LogEntry& entry) const
{
    return m_advance * qreal(prefixLength(entry));
}

qreal LogListView::wrapWidth() const
{
    // At least 20 characters, so a very narrow viewport does not break rows into slivers; with an
    // advance of 6 that is 120 pixels.
    return std::max<qreal>(m_wrapWidth, m_advance * 20);
}

const LogListView::RowText& LogListView::rowText(int row) const
{
    // A row's top stays the same when rows above it are dropped, unlike its number, so it serves
    // as the key.
    const qint64 key = m_tops[std::size_t(row)];
    if (const RowText* cached = m_rowTexts.object(key))
        return *cached;
    auto* text = new RowText;
    const QString line = m_model.lineText(row);
    const qsizetype prefix = prefixLength(m_model.entry(row));
    auto add = [&](QPointF at, const QString& part) {
        if (part.isEmpty())
            return;
        QStaticText shown(part);
        // Plain text, so that markup in a message is shown and not interpreted.
        shown.setTextFormat(Qt::PlainText);
        shown.setPerformanceHint(QStaticText::AggressiveCaching);
        // Laid out now for m_font; paintEvent sets the same font, as another one would force a new
        // layout at drawing.
        shown.prepare(QTransform(), m_font);
        text->lines.emplace_back(at, std::move(shown));
    };
    add(QPointF(0, 0), line.left(prefix));
    // Relies on lineText being the prefix followed by the message, so that these lines match the
    // count from measure.
    const QStringView message = QStringView(line).mid(prefix);
    int lineIndex = 0;
    wrap(message, prefixWidth(m_model.entry(row)), wrapWidth(), m_advance, QFontMetricsF(m_font),
        [&](qsizetype start, qsizetype length) {
            const qreal x = lineIndex == 0 ? prefixWidth(m_model.entry(row)) : 0;
            add(QPointF(x, lineIndex * m_lineHeight), message.mid(start, length).toString());
            ++lineIndex;
        });
    // The cache owns the text from here on, and the returned reference holds only as long as the
    // entry stays in it.
    m_rowTexts.insert(key, text);
    return *m_rowTexts.object(key);
}

const QImage& LogListView::backdrop()
{
    // The widgets under the viewport, from the nearest one that paints all of itself (or the window) up,
    // each without its children: in the layout no other widget lies under the list.
    std::vector<QWidget*> under;
    for (QWidget* widget = this; widget; widget = widget->parentWidget()) {
        under.push_back(widget);
        if (widget->isWindow() || widget->testAttribute(Qt::WA_OpaquePaintEvent))
            break;
    }
    QWidget* bottom = under.back();
    const QRect place(viewport()->mapTo(bottom, QPoint()), viewport()->size());
    // The image is reused until the bottom widget, its size, the viewport's place in it or the
    // pixel ratio changes.
    const BackdropKey key{bottom, bottom->size(), place, devicePixelRatioF()};
    if (key == m_backdropKey)
        return m_backdrop;
    m_backdropKey = key;
    m_backdrop = QImage((QSizeF(place.size()) * key.ratio).toSize(), QImage::Format_RGB32);
    m_backdrop.setDevicePixelRatio(key.ratio);
    // From the bottom up, so nearer widgets paint over farther ones. Children are left out, or the
    // list would render itself.
    for (auto widget = under.rbegin(); widget != under.rend(); ++widget) {
        const QRect shown(viewport()->mapTo(*widget, QPoint()), place.size());
        (*widget)->render(&m_backdrop, QPoint(), QRegion(shown),
            (*widget)->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    return m_backdrop;
}

QRegion LogListView::misplacedBackdrop(int dy)
{
    // A scroll by `dy` moves the backdrop with the rows, though what lies behind stays put: the moved
    // pixels are wrong wherever the backdrop differs from itself `dy` away.
    const QImage& behind = backdrop();
    const qreal ratio = behind.devicePixelRatio();
    const int shift = int(std::lround(dy * ratio));
    const int width = behind.width();
    QRegion wrong;
    // Visits only lines whose source lies inside the image; the strip left over is the one the
    // scroll uncovers. For a height of 100 and a shift of -10 that is 0 to 89, compared with 10 to
    // 99.
    for (int y = std::max(0, shift); y < std::min(behind.height(), behind.height() + shift); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(behind.constScanLine(y));
        const auto* moved = reinterpret_cast<const QRgb*>(behind.constScanLine(y - shift));
        const int first = int(std::mismatch(row, row + width, moved).first - row);
        if (first == width)
            continue;
        int end = width;
        // Stops at `first` at the latest, where the two lines are known to differ.
        while (row[end - 1] == moved[end - 1])
            --end;
        // Rounded outwards, so a fractional ratio loses no pixel: device columns 4 to 5 at ratio
        // 1.5 become columns 2 to 3. The -1 is there because this QRect constructor takes an
        // inclusive corner.
        wrong += QRect(QPoint(int(first / ratio), int(y / ratio)),
            QPoint(int(std::ceil(end / ratio)) - 1, int(std::ceil((y + 1) / ratio)) - 1));
    }
    return wrong;
}

void LogListView::paintEvent(QPaintEvent* event)
{
    const QImage& behind = backdrop();
    QPainter painter(viewport());
    // Has to cover the damaged area before the rows, since Qt does not clear an opaque viewport.
    painter.drawImage(0, 0, behind);
    painter.setFont(m_font);
    // Only the rows under the damaged strip, each from its laid-out text: a scroll step repaints what it
    // uncovered, and a row already drawn is never laid out again.
    const int scroll = verticalScrollBar()->value() + event->rect().top();
    const int height = event->rect().bottom() + 1;
    const int offset = verticalScrollBar()->value();
    const int rows = int(m_tops.size()) - 1;
    // The anchor may lie above or below the current row. If either is -1, the minimum is negative
    // and nothing is highlighted.
    const int selectedFirst = std::min(m_anchorRow, m_currentRow);
    const int selectedLast = std::max(m_anchorRow, m_currentRow);
    for (int row = std::max(0, rowAt(scroll)); row >= 0 && row < rows; ++row) {
        const int top = rowTop(row) - offset;
        if (top >= height)
            break;
        if (selectedFirst >= 0 && row >= selectedFirst && row <= selectedLast)
            painter.fillRect(QRect(0, top, viewport()->width(), rowHeight(row)), TaviTheme::white(0.14));
        painter.setPen(LogListModel::colorFor(m_model.entry(row).level));
        for (const auto& [at, line] : rowText(row).lines)
            painter.drawStaticText(QPointF(at.x(), top + at.y()), line);
    }
}

void LogListView::selectRows(int first, int last)
{
    m_anchorRow = first;
    m_currentRow = last;
    viewport()->update();
}

QString LogListView::selectedText() const
{
    if (m_anchorRow < 0 || m_currentRow < 0)
        return {};
    QStringList lines;
    for (int row = std::min(m_anchorRow, m_currentRow); row <= std::max(m_anchorRow, m_currentRow); ++row)
        lines << RurireLogger::formatLine(m_model.entry(row));
    return lines.join(u'\n');
}

void LogListView::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void LogListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // A plain click below the last row gives -1 and so clears the selection.
    const int row = rowAt(int(event->position().y()) + verticalScrollBar()->value());
    if (event->modifiers() & Qt::ShiftModifier && m_anchorRow >= 0)
        selectRows(m_anchorRow, row);
    else
        selectRows(row, row);
}

void LogListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchorRow < 0)
        return;
    const int row = rowAt(int(event->position().y()) + verticalScrollBar()->value());
    // Dragging below the rows selects to the last one: 3 rows have 4 tops, and 4 - 2 is row 2.
    selectRows(m_anchorRow, row < 0 ? int(m_tops.size()) - 2 : row);
}

void LogListView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy))
        return copySelection();
    // In an empty list the last row comes out as -1, which counts as no selection.
    if (event->matches(QKeySequence::SelectAll))
        return selectRows(0, int(m_tops.size()) - 2);
    QAbstractScrollArea::keyPressEvent(event);
}

void LogListView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy"), this, &LogListView::copySelection);
    copy->setEnabled(!selectedText().isEmpty());
    menu.addAction(QStringLiteral("Select All"), this, [this] { selectRows(0, int(m_tops.size()) - 2); });
    menu.exec(event->globalPos());
}

void LogListView::scrollToLatest()
{
    // One step per turn of the event loop, however many entries arrive in it.
    if (m_scrollPosted)
        return;
    m_scrollPosted = true;
    QTimer::singleShot(0, this, &LogListView::runScrollStep);
}

void LogListView::runScrollStep()
{
    // Cleared first, so entries that arrive during the animation can post another step.
    m_scrollPosted = false;
    QScrollBar* bar = verticalScrollBar();
    if (m_scroll)
        m_scroll->stop();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(scrollMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->maximum());
    // The range may have grown while the animation ran.
    QObject::connect(animation, &QPropertyAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
    m_scroll = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

LogStream::LogStream(const RurireLogger& logger, QWidget* parent)
    : QWidget(parent)
    , m_model(new LogListModel(logger, this))
    , m_list(new LogListView(*m_model, this))
{
    setMinimumHeight(minimumListHeight);
    setMaximumHeight(maximumListHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(framePadding, framePadding, framePadding, framePadding);
    layout->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("details.log"));
    QObject::connect(m_model, &QAbstractItemModel::rowsInserted, m_list, &LogListView::scrollToLatest);
    QObject::connect(m_list, &LogListView::contentHeightChanged, this, [this] {
        // Past the highest height the frame stays put and the list scrolls.
        if (sizeHint().height() != m_hintedHeight) {
            m_hintedHeight = sizeHint().height();
            updateGeometry();
        }
    });
    m_hintedHeight = sizeHint().height();
}

QSize LogStream::sizeHint() const
{
    // Content 100 high asks for 124 before clamping.
    const int height = m_list->contentHeight() + 2 * framePadding;
    return QSize(QWidget::sizeHint().width(), std::clamp(height, minimumListHeight, maximumListHeight));
}

void LogStream::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_list->scrollToLatest();
}

void LogStream::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // backdrop() renders this box too, which is how it shows behind the rows.
    rurire::paintRoundedBox(painter, rect(), 12, TaviTheme::cardStrong(), TaviTheme::stroke());
}
