#include "UI/Settings/LogStream.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Settings/LogListModel.h"
#include "UI/Settings/LogScrollBar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int framePadding = 12;
constexpr int frameRadius = 12;

} // namespace

LogListView::LogListView(LogListModel& model, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_font(TaviTheme::font(TaviTextStyle::caption, QFont::Normal, TaviFontDesign::monospaced))
    , m_layout(m_font)
    , m_bar(new LogScrollBar(this))
    , m_pacer(new LogScrollPacer(*m_bar, *viewport(), this))
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBar(m_bar);
    // Both scroll bar policies are fixed, so the area's relayout of its bars on every change of the range,
    // a queued call that wakes the event loop once more for each appended entry, has nothing to do.
    QObject::disconnect(m_bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The list and its viewport paint all of themselves in one opaque colour, so Qt takes them as opaque: a
    // scroll moves the rows already drawn and paints only the strip it uncovers, and neither it nor the
    // moving scroll bar repaints anything behind the list.
    setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The frame around the list takes the focus and hands it the keys.
    setFocusPolicy(Qt::NoFocus);

    QObject::connect(&m_model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { appendRows(first, last); });
    QObject::connect(
        &m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
            if (first == 0)
                dropFirstRows(last + 1);
            else
                layoutAllRows();
        });
    QObject::connect(&m_model, &QAbstractItemModel::modelReset, this, &LogListView::layoutAllRows);
    layoutAllRows();
    // The list starts at its newest entry and keeps to it as it takes its size, instead of scrolling there
    // from its oldest once shown.
    m_bar->setValue(m_bar->maximum());
}

void LogListView::setGround(const QColor& ground)
{
    if (ground == m_ground)
        return;
    m_ground = ground;
    m_bar->setGround(ground);
    update();
    viewport()->update();
}

void LogListView::layoutAllRows()
{
    m_layout.restart(viewport()->width());
    m_rowTexts.clear();
    const int rows = m_model.rowCount();
    for (int row = 0; row < rows; ++row)
        m_layout.append(m_model.entry(row));
    m_anchorRow = m_currentRow = -1;
    updateScrollRange();
    viewport()->update();
}

void LogListView::appendRows(int first, int last)
{
    if (first != m_layout.rowCount()) {
        layoutAllRows();
        return;
    }
    const int firstTop = m_layout.rowTop(first);
    for (int row = first; row <= last; ++row)
        m_layout.append(m_model.entry(row));
    updateScrollRange();
    // Off screen the new rows are drawn when the list comes into view; on screen, rows below the visible
    // part need no paint until the list scrolls to them.
    if (!rurire::isOnScreen(*viewport()))
        return;
    const int shownTop = firstTop - verticalScrollBar()->value();
    if (shownTop < viewport()->height())
        viewport()->update(QRect(0, shownTop, viewport()->width(), viewport()->height() - shownTop));
}

void LogListView::dropFirstRows(int count)
{
    // Rows that leave the top keep what the user is reading in place.
    const int removed = m_layout.rowTop(count);
    const int value = verticalScrollBar()->value();
    m_layout.dropFirst(count);
    m_pacer->rowsDropped(removed);
    auto shift = [count](int& row) { row = row >= count ? row - count : (row >= 0 ? 0 : -1); };
    shift(m_anchorRow);
    shift(m_currentRow);
    updateScrollRange();
    verticalScrollBar()->setValue(std::max(0, value - removed));
}

void LogListView::updateScrollRange()
{
    const int content = m_layout.contentHeight();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_layout.lineHeight());
    if (content != m_shownContentHeight) {
        m_shownContentHeight = content;
        Q_EMIT contentHeightChanged();
    }
}

void LogListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool atNewest = isAtNewest();
    if (viewport()->width() != m_layout.width())
        layoutAllRows();
    else
        updateScrollRange();
    if (atNewest)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogListView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
}

bool LogListView::isAtNewest() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

const LogListView::RowText& LogListView::rowText(int row) const
{
    const LogEntry& entry = m_model.entry(row);
    if (const RowText* cached = m_rowTexts.object(entry.id))
        return *cached;
    auto* text = new RowText;
    const std::vector<LogRowLayout::Line> pieces = m_layout.lines(entry);
    // The entries of one second and level have the same prefix, so their rows share it, formatted and laid
    // out once: a second of UTC is one second of local time, as zones change offset on a whole second.
    const std::pair<qint64, LogEntry::Level> prefixKey{entry.timestamp.toSecsSinceEpoch(), entry.level};
    if (!m_prefix || m_prefix->first != prefixKey)
        m_prefix.emplace(prefixKey, laidOut(RurireLogger::linePrefix(entry)));
    text->lines.emplace_back(pieces.front().at, m_prefix->second);
    // A tab is drawn as the one space the layout measured it as, never out to a tab stop past the edge.
    for (auto piece = pieces.begin() + 1; piece != pieces.end(); ++piece) {
        text->lines.emplace_back(piece->at,
            laidOut(
                entry.message.mid(piece->start - pieces.front().length, piece->length).replace(u'\t', u' ')));
    }
    m_rowTexts.insert(entry.id, text);
    return *m_rowTexts.object(entry.id);
}

QStaticText LogListView::laidOut(const QString& text) const
{
    if (const QStaticText* known = m_laidOut.object(text))
        return *known;
    QStaticText shown(text);
    shown.setTextFormat(Qt::PlainText);
    shown.setPerformanceHint(QStaticText::AggressiveCaching);
    shown.prepare(QTransform(), m_font);
    m_laidOut.insert(text, new QStaticText(shown));
    return shown;
}

bool LogListView::event(QEvent* event)
{
    // The list's own paint: its ground, under the scroll bar (the viewport paints the rest).
    if (event->type() == QEvent::Paint) {
        QPainter(this).fillRect(static_cast<QPaintEvent*>(event)->rect(), m_ground);
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void LogListView::paintEvent(QPaintEvent* event)
{
    m_pacer->listPainted();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_ground);
    painter.setFont(m_font);
    // Only the rows under the damaged strip, each from its laid-out text: a scroll step repaints what it
    // uncovered, and a row already drawn is never laid out again.
    const int offset = verticalScrollBar()->value();
    const int scroll = offset + event->rect().top();
    const int height = event->rect().bottom() + 1;
    const int rows = m_layout.rowCount();
    const int selectedFirst = std::min(m_anchorRow, m_currentRow);
    const int selectedLast = std::max(m_anchorRow, m_currentRow);
    for (int row = std::max(0, m_layout.rowAt(scroll)); row >= 0 && row < rows; ++row) {
        const int top = m_layout.rowTop(row) - offset;
        if (top >= height)
            break;
        if (selectedFirst >= 0 && row >= selectedFirst && row <= selectedLast)
            painter.fillRect(
                QRect(0, top, viewport()->width(), m_layout.rowHeight(row)), TaviTheme::white(0.14));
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
    const int row = m_layout.rowAt(int(event->position().y()) + verticalScrollBar()->value());
    if (event->modifiers() & Qt::ShiftModifier && m_anchorRow >= 0)
        selectRows(m_anchorRow, row);
    else
        selectRows(row, row);
}

void LogListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchorRow < 0)
        return;
    const int row = m_layout.rowAt(int(event->position().y()) + verticalScrollBar()->value());
    selectRows(m_anchorRow, row < 0 ? lastRow() : row);
}

bool LogListView::handleKey(const QKeyEvent& event)
{
    if (event.matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    if (event.matches(QKeySequence::SelectAll)) {
        selectRows(0, lastRow());
        return true;
    }
    const Qt::KeyboardModifiers others
        = event.modifiers() & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier);
    if (others || lastRow() < 0)
        return false;
    // Without a selection the first step selects the newest row in view, where the list usually rests.
    const bool moving = m_currentRow >= 0;
    const int from = moving ? m_currentRow : rowShownAtBottom();
    const int page = viewport()->height();
    int to = from;
    switch (event.key()) {
    case Qt::Key_Up:
        to = moving ? from - 1 : from;
        break;
    case Qt::Key_Down:
        to = moving ? from + 1 : from;
        break;
    case Qt::Key_PageUp:
        if (moving)
            to = std::min(from - 1, m_layout.rowAt(m_layout.rowTop(from) - page));
        break;
    case Qt::Key_PageDown:
        if (moving) {
            const int below = m_layout.rowAt(m_layout.rowTop(from) + page);
            to = below < 0 ? lastRow() : std::max(from + 1, below);
        }
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = lastRow();
        break;
    default:
        return false;
    }
    to = std::clamp(to, 0, lastRow());
    if (event.modifiers() & Qt::ShiftModifier && m_anchorRow >= 0)
        selectRows(m_anchorRow, to);
    else
        selectRows(to, to);
    showRow(to);
    return true;
}

int LogListView::rowShownAtBottom() const
{
    const int row = m_layout.rowAt(verticalScrollBar()->value() + viewport()->height() - 1);
    return row < 0 ? lastRow() : row;
}

void LogListView::showRow(int row)
{
    // The keys take over from a scroll to the newest row.
    m_pacer->stop();
    QScrollBar* bar = verticalScrollBar();
    const int top = m_layout.rowTop(row);
    const int bottom = top + m_layout.rowHeight(row);
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(std::min(top, bottom - viewport()->height()));
}

void LogListView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy"), this, &LogListView::copySelection);
    copy->setEnabled(!selectedText().isEmpty());
    menu.addAction(QStringLiteral("Select All"), this, [this] { selectRows(0, lastRow()); });
    menu.exec(event->globalPos());
}

LogStream::LogStream(const RurireLogger& logger, const QColor& under, QWidget* parent)
    : QWidget(parent)
    , m_model(new LogListModel(logger, this))
    , m_list(new LogListView(*m_model, this))
    , m_ground(TaviTheme::over(TaviTheme::cardStrong(), under))
{
    m_list->setGround(m_ground);
    setMinimumHeight(minimumListHeight);
    setMaximumHeight(maximumListHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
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
    const int height = m_list->rows().contentHeight() + 2 * framePadding;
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
    rurire::paintRoundedBox(painter, rect(), frameRadius, m_ground, TaviTheme::stroke());
    if (rurire::hasKeyboardFocus(*this))
        rurire::paintFocusRing(painter, QRectF(rect()), frameRadius);
}

void LogStream::keyPressEvent(QKeyEvent* event)
{
    if (!m_list->handleKey(*event))
        QWidget::keyPressEvent(event);
}
